/*
 * Keeps entries in one vector sorted by dispatch id, so looking up an id is a binary search while
 * looking up a name scans the whole vector. Add checks an entry before inserting it, and both
 * lookups rely on the unique names and ids this gives. Find chooses between them by a leading '#'.
 * JoinHandlers builds a table through Add, so a bad shape is refused there too. The lookups return
 * pointers into the vector, which a later Add can invalidate.
 */
#include "platform/automation/DispatchTable.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>

namespace {

// Works on ASCII letters alone, whatever the locale; other bytes compare as they are.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool IsIdentifier(std::string_view name) {
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    return !name.empty() && isLetter(name.front()) &&
           std::all_of(name.begin(), name.end(), [&](char c) { return isLetter(c) || isDigit(c); });
}

}  // namespace

void DispatchTable::Add(DispatchEntry entry) {
    if (!IsIdentifier(entry.name) || FindByName(entry.name) != nullptr) {
        throw std::invalid_argument("dispatch table: bad or repeated name '" + entry.name + "'");
    }
    if (entry.dispid < 1 || FindById(entry.dispid) != nullptr) {
        throw std::invalid_argument("dispatch table: bad or repeated dispatch id for '" + entry.name + "'");
    }
    if (std::find(entry.params.begin(), entry.params.end(), AutomationType::Void) != entry.params.end()) {
        throw std::invalid_argument("dispatch table: void parameter in '" + entry.name + "'");
    }
    // The id is known to be free here, so this is the one place that keeps the order FindById
    // searches by: 5 added to 2 and 9 goes between them.
    auto place = std::lower_bound(entries_.begin(), entries_.end(), entry.dispid,
                                  [](const DispatchEntry& held, DISPID id) { return held.dispid < id; });
    entries_.insert(place, std::move(entry));
}

const DispatchEntry* DispatchTable::Find(std::string_view method) const {
    if (!method.starts_with('#')) {
        return FindByName(method);
    }
    std::string_view digits = method.substr(1);
    DISPID dispid = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), dispid);
    // from_chars stops at the first non-digit without an error, so "#14x" is refused only by the
    // end check; a number too large for DISPID sets the error.
    if (digits.empty() || digits.front() == '-' || error != std::errc() ||
        end != digits.data() + digits.size()) {
        return nullptr;
    }
    return FindById(dispid);
}

const DispatchEntry* DispatchTable::FindByName(std::string_view name) const {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const DispatchEntry& entry) { return EqualNoCase(entry.name, name); });
    return found == entries_.end() ? nullptr : &*found;
}

const DispatchEntry* DispatchTable::FindById(DISPID dispid) const {
    auto place = std::lower_bound(entries_.begin(), entries_.end(), dispid,
                                  [](const DispatchEntry& held, DISPID id) { return held.dispid < id; });
    return (place != entries_.end() && place->dispid == dispid) ? &*place : nullptr;
}

DispatchTable JoinHandlers(std::span<const DispatchShape> shapes, const NamedHandlers& handlers,
                           HandlerCoverage coverage) {
    // Checked first because the loop below looks handlers up by shape name and would pass over a
    // leftover one silently.
    for (const auto& held : handlers) {
        const std::string& name = held.first;
        const bool named = std::any_of(shapes.begin(), shapes.end(),
                                       [&](const DispatchShape& shape) { return name == shape.name; });
        if (!named) {
            throw std::logic_error("dispatch table: a handler for '" + name + "', which is no method");
        }
    }
    DispatchTable table;
    DISPID dispid = 0;
    for (const DispatchShape& shape : shapes) {
        // The id advances for every shape, with or without a handler, so under SomeMethods a
        // method not yet built does not shift the ids after it.
        DispatchEntry entry{shape.name, ++dispid, shape.params, shape.result, {}};
        if (auto handler = handlers.find(shape.name); handler != handlers.end()) {
            entry.handler = handler->second;
        } else if (coverage == HandlerCoverage::EveryMethod) {
            throw std::logic_error(std::string("dispatch table: no handler for '") + shape.name + "'");
        }
        table.Add(std::move(entry));
    }
    return table;
}
