/*
 * Checks the table that maps automation methods to dispatch ids: finding a method by name or by
 * '#' and its number, the order entries are kept in, what Add refuses, and how JoinHandlers pairs
 * method shapes with named handlers. The Find, Entries and Add tests each start from a fresh
 * three-entry table, so nothing passes from one to another. No test calls a handler; what counts
 * is whether an entry has one.
 */
#include "platform/automation/DispatchTable.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

DispatchEntry Entry(std::string name, DISPID dispid, std::vector<AutomationType> params = {},
                    AutomationType result = AutomationType::Void) {
    return DispatchEntry{std::move(name), dispid, std::move(params), result,
                         [](AutomationCall&) { return AutomationValue(); }};
}

// The ids go in as 14, 1, 3, out of order on purpose: the order test could not tell a sorted table
// from one that keeps the order of adding if they went in ascending.
DispatchTable SmallTable() {
    DispatchTable table;
    table.Add(Entry("GetIndexField", 14, {AutomationType::Short}, AutomationType::Short));
    table.Add(Entry("OpenRefForm", 1, {AutomationType::String}, AutomationType::Bool));
    table.Add(Entry("CloseApp", 3));
    return table;
}

}  // namespace

TEST(DispatchTableTest, MethodsAreFoundByNameInAnyCaseOrByDispatchId) {
    DispatchTable table = SmallTable();
    struct Case {
        const char* method;
        DISPID expected;  // 0: not found
    };
    // "#014" must be read as decimal 14; read as octal it would be 12 and find nothing. After '#'
    // only digits count, so a sign, a trailing letter or a number too large for a DISPID finds
    // nothing. Names must match whole: neither a prefix nor a trailing space is forgiven.
    const Case cases[] = {
        {"OpenRefForm", 1},  {"openrefform", 1},  {"OPENREFFORM", 1},
        {"closeAPP", 3},     {"#14", 14},         {"#1", 1},
        {"#014", 14},        {"#2", 0},           {"#", 0},
        {"#-1", 0},          {"#+1", 0},          {"#1x", 0},
        {"#99999999999", 0}, {"OpenRefForm ", 0}, {"", 0},
        {"Open", 0},
    };
    for (const Case& c : cases) {
        const DispatchEntry* entry = table.Find(c.method);
        // 0 can stand for "not found" because the table refuses an entry with that id.
        EXPECT_EQ(entry ? entry->dispid : 0, c.expected) << c.method;
    }
}

TEST(DispatchTableTest, EntriesAreKeptInDispatchIdOrder) {
    DispatchTable table = SmallTable();
    std::vector<DISPID> ids;
    for (const DispatchEntry& entry : table.Entries()) {
        ids.push_back(entry.dispid);
    }
    EXPECT_EQ(ids, (std::vector<DISPID>{1, 3, 14}));
}

TEST(DispatchTableTest, EntriesTheTableCannotHoldAreRefusedAndLeaveItAsItWas) {
    const DispatchEntry refused[] = {
        Entry("openREFform", 2),  // the name, in another case
        Entry("Other", 14),       // the dispatch id
        Entry("Zero", 0),
        Entry("Negative", -1),
        Entry("", 20),
        Entry("$methods", 21),
        Entry("2Fast", 22),
        Entry("Has Space", 23),
        Entry("VoidParam", 24, {AutomationType::Void}),
    };
    for (const DispatchEntry& entry : refused) {
        DispatchTable table = SmallTable();
        EXPECT_THROW(table.Add(entry), std::invalid_argument) << entry.name;
        EXPECT_EQ(table.Entries().size(), 3u);
    }
}

TEST(DispatchTableTest, JoiningHandlersRefusesAHandlerWithoutAMethodAndAMissingOneWhereAllAreNeeded) {
    // Shapes carry no ids. JoinHandlers numbers them by position from 1, so reordering this list
    // would change the ids expected below.
    const DispatchShape shapes[] = {{"OpenRefForm", {AutomationType::String}, AutomationType::Bool},
                                    {"CloseApp", {}, AutomationType::Void}};
    auto handler = [](AutomationCall&) { return AutomationValue(); };
    using C = HandlerCoverage;
    struct Case {
        const char* name;
        NamedHandlers handlers;
        HandlerCoverage coverage;
        bool joins;
    };
    // The misspelt handler is tried under SomeMethods, so that the method left without a handler
    // cannot be what causes the refusal. Handler names must match exactly, although Find ignores
    // case.
    const Case cases[] = {
        {"every method", {{"OpenRefForm", handler}, {"CloseApp", handler}}, C::EveryMethod, true},
        {"one missing where some may be", {{"CloseApp", handler}}, C::SomeMethods, true},
        {"one missing where all are needed", {{"CloseApp", handler}}, C::EveryMethod, false},
        {"a misspelt handler", {{"CloseApp", handler}, {"OpenRefFrom", handler}}, C::SomeMethods, false},
        {"a name in another case", {{"closeapp", handler}}, C::SomeMethods, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.joins) {
            EXPECT_THROW(JoinHandlers(shapes, c.handlers, c.coverage), std::logic_error);
            continue;
        }
        const DispatchTable table = JoinHandlers(shapes, c.handlers, c.coverage);
        ASSERT_EQ(table.Entries().size(), 2u);
        EXPECT_EQ(table.Entries()[0].name, "OpenRefForm");
        EXPECT_EQ(table.Entries()[0].dispid, 1);
        EXPECT_EQ(table.Entries()[0].params, std::vector<AutomationType>{AutomationType::String});
        EXPECT_EQ(table.Entries()[1].dispid, 2);
        // A method without a handler keeps its entry, id and parameters; just its handler is
        // empty.
        EXPECT_EQ(static_cast<bool>(table.Entries()[0].handler), c.handlers.contains("OpenRefForm"));
        EXPECT_TRUE(table.Entries()[1].handler);
    }
}
