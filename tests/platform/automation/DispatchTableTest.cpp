/*
 * Checks a DispatchTable of three entries: lookup by name or by "#" and digits, iteration in
 * ascending dispatch id order, and refusal of entries that clash or are malformed. Entry fills in
 * a handler that does nothing, since no test here calls one, and SmallTable returns a fresh table
 * for each test to look into or add to.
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

DispatchTable SmallTable() {
    DispatchTable table;
    // Ids go in as 14, 1, 3, so that the order test can tell sorting from insertion order.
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
    // After "#" only decimal digits count: "#014" reads as 14, while a sign, a trailing letter, no
    // digits or a number too big for a DISPID finds nothing. Names must match whole, so "Open"
    // misses.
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
        // Zero can stand for a miss because Add refuses an entry with id 0.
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
        // A new table for each entry, so that one wrongly accepted cannot affect the next refusal.
        DispatchTable table = SmallTable();
        EXPECT_THROW(table.Add(entry), std::invalid_argument) << entry.name;
        EXPECT_EQ(table.Entries().size(), 3u);
    }
}
