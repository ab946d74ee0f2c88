/*
 * Checks the WORD and DWORD keyed pointer maps: lookup at the ends of the key range, the subscript
 * operator, the order of a walk, and removal while a walk is under way. Values are addresses
 * supplied by Tag and are only compared, not read through. Walks go from GetStartPosition through
 * GetNextAssoc, which moves the position on to the next entry and sets it to null after the last.
 */
#include "platform/afx/CMapWordToPtr.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/afx/Exceptions.h"

namespace {

// Gives a distinct non-null pointer for each n from 0 to 15. The array is static, so the same n
// gives the same address in every test.
void* Tag(int n) {
    static char tags[16];
    return &tags[n];
}

// Collects the pairs in the order the map hands them out. Key cannot be deduced from the
// arguments, so callers name both template arguments.
template <class Map, class Key>
std::vector<std::pair<Key, void*>> Walk(const Map& map) {
    std::vector<std::pair<Key, void*>> seen;
    for (POSITION pos = map.GetStartPosition(); pos != nullptr;) {
        Key key = 0;
        void* value = nullptr;
        map.GetNextAssoc(pos, key, value);
        seen.emplace_back(key, value);
    }
    return seen;
}

}  // namespace

TEST(CMapWordToPtr, LookupSetAtAndRemoveAtTheKeyRangeEnds) {
    CMapWordToPtr map(16);
    map.InitHashTable(17);
    EXPECT_TRUE(map.IsEmpty());
    map.SetAt(0, Tag(0));
    map.SetAt(65535, Tag(1));
    map[300] = Tag(2);
    EXPECT_EQ(map.GetCount(), 3);

    struct Case {
        WORD key;
        BOOL found;
        void* value;
    };
    const Case cases[] = {{0, TRUE, Tag(0)}, {65535, TRUE, Tag(1)}, {300, TRUE, Tag(2)}, {1, FALSE, nullptr}};
    for (const Case& c : cases) {
        // Reset for each case, so the missing key 1 must leave it null and a value from the case
        // before cannot pass for a result.
        void* value = nullptr;
        EXPECT_EQ(map.Lookup(c.key, value), c.found) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }

    // Setting a key that is present replaces its value, and the count stays at 3.
    map.SetAt(65535, Tag(3));
    void* value = nullptr;
    EXPECT_TRUE(map.Lookup(65535, value));
    EXPECT_EQ(value, Tag(3));
    EXPECT_EQ(map.GetCount(), 3);

    EXPECT_TRUE(map.RemoveKey(0));
    EXPECT_FALSE(map.RemoveKey(0));
    EXPECT_FALSE(map.Lookup(0, value));
    EXPECT_EQ(map.GetCount(), 2);
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
}

TEST(CMapWordToPtr, SubscriptAddsNullAndGivesAWritableReference) {
    CMapWordToPtr map;
    // Merely subscripting a missing key inserts it with a null value.
    void*& slot = map[7];
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(map.GetCount(), 1);
    // 300 further entries give the map reason to allocate more room while slot is still held.
    for (WORD key = 100; key < 400; ++key) {
        map[key] = Tag(1);
    }
    // The reference survives later insertions.
    slot = Tag(5);
    void* value = nullptr;
    EXPECT_TRUE(map.Lookup(7, value));
    EXPECT_EQ(value, Tag(5));
}

TEST(CMapDWordToPtr, KeysBeyondSixteenBitsDoNotAlias) {
    CMapDWordToPtr map;
    // 65536 and 131072 have sixteen zero low bits and would fall together with 0 if keys were cut
    // to a WORD.
    map.SetAt(0, Tag(0));
    map.SetAt(65536, Tag(1));
    map.SetAt(131072, Tag(2));
    map.SetAt(0xFFFFFFFFu, Tag(3));
    EXPECT_EQ(map.GetCount(), 4);
    const std::pair<DWORD, void*> expected[] = {
        {0, Tag(0)}, {65536, Tag(1)}, {131072, Tag(2)}, {0xFFFFFFFFu, Tag(3)}};
    for (const auto& [key, tag] : expected) {
        void* value = nullptr;
        EXPECT_TRUE(map.Lookup(key, value)) << key;
        EXPECT_EQ(value, tag) << key;
    }
}

TEST(CMapWordToPtr, WalkFollowsInsertionOrder) {
    CMapWordToPtr map;
    const WORD keys[] = {500, 3, 65535, 0, 42};
    for (int i = 0; i < 5; ++i) {
        map.SetAt(keys[i], Tag(i));
    }
    map.SetAt(3, Tag(9));  // a new value keeps the key's place
    map.RemoveKey(0);
    map.SetAt(0, Tag(8));  // a key added again goes last

    const std::vector<std::pair<WORD, void*>> expected = {
        {500, Tag(0)}, {3, Tag(9)}, {65535, Tag(2)}, {42, Tag(4)}, {0, Tag(8)}};
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // argument.
    EXPECT_EQ((Walk<CMapWordToPtr, WORD>(map)), expected);
}

TEST(CMapWordToPtr, RemovingDuringAWalk) {
    CMapDWordToPtr map;
    for (DWORD key = 1; key <= 6; ++key) {
        map.SetAt(key, Tag(static_cast<int>(key)));
    }
    std::vector<DWORD> visited;
    for (POSITION pos = map.GetStartPosition(); pos != nullptr;) {
        DWORD key = 0;
        void* value = nullptr;
        // When this returns key 2, pos already names 3. Removing 3 must therefore carry the walk
        // on to 4 instead of leaving pos on a removed entry.
        map.GetNextAssoc(pos, key, value);
        visited.push_back(key);
        // The key just returned, and one not yet reached: the first goes on, the second is skipped.
        map.RemoveKey(key);
        if (key == 2) {
            map.RemoveKey(3);
        }
    }
    EXPECT_EQ(visited, (std::vector<DWORD>{1, 2, 4, 5, 6}));
    EXPECT_TRUE(map.IsEmpty());
}

TEST(CMapWordToPtr, PositionLeftWithNothingToNameThrows) {
    CMapWordToPtr map;
    map.SetAt(1, Tag(1));
    map.SetAt(2, Tag(2));
    POSITION pos = map.GetStartPosition();
    WORD key = 0;
    void* value = nullptr;
    map.GetNextAssoc(pos, key, value);
    ASSERT_NE(pos, nullptr);
    // pos names key 2 and no entry follows it, so there is nothing to move on to. The next step
    // has to throw, as it does for a null position.
    map.RemoveKey(2);
    EXPECT_THROW(map.GetNextAssoc(pos, key, value), CInvalidArgException);
    POSITION none = nullptr;
    EXPECT_THROW(map.GetNextAssoc(none, key, value), CInvalidArgException);
}
