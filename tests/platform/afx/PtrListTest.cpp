/*
 * Exercises the doubly linked pointer lists, one holding CObject pointers and one untyped
 * pointers. The fixture fills a list with five numbered items, and its tests change the list and
 * then compare the ids read in both directions with the expected order. A POSITION names a node
 * rather than an index, so it stays with its element while neighbours come and go. The remaining
 * tests cover refused calls, null as an element, and writing through returned references.
 */
#include <vector>

#include <gtest/gtest.h>

#include "platform/afx/CObList.h"
#include "platform/afx/CPtrList.h"
#include "platform/afx/Exceptions.h"

namespace {

// The id lets a failure show the order as numbers instead of addresses. Deriving from CObject is
// what allows the list to hold an Item and the walks to cast it back.
class Item : public CObject {
  public:
    explicit Item(int id) : id(id) {}
    int id;
};

// Five items and a list holding them in order; the items outlive the list, which owns none of them.
class ObList : public ::testing::Test {
  protected:
    ObList() {
        for (Item& item : items) {
            list.AddTail(&item);
        }
    }

    std::vector<int> Forwards() const {
        std::vector<int> ids;
        // GetNext returns the element at pos and moves pos on, to null after the last one. The
        // loop therefore has no step of its own, and a second GetNext in the body would skip an
        // element.
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
            ids.push_back(static_cast<const Item*>(list.GetNext(pos))->id);
        }
        return ids;
    }

    std::vector<int> Backwards() const {
        std::vector<int> ids;
        for (POSITION pos = list.GetTailPosition(); pos != nullptr;) {
            ids.push_back(static_cast<const Item*>(list.GetPrev(pos))->id);
        }
        return ids;
    }

    // Both directions are walked because a node has two links: a wrong back link would go
    // unnoticed in a forward walk. The count is checked as well, since it could drift from the
    // chain.
    void ExpectOrder(const std::vector<int>& ids) const {
        EXPECT_EQ(Forwards(), ids);
        EXPECT_EQ(Backwards(), std::vector<int>(ids.rbegin(), ids.rend()));
        EXPECT_EQ(list.GetCount(), static_cast<INT_PTR>(ids.size()));
    }

    // Members are destroyed in reverse order of declaration, so items must stay above the list for
    // its pointers to remain valid to the end.
    Item items[5]{Item(0), Item(1), Item(2), Item(3), Item(4)};
    CObList list{10};
};

}  // namespace

TEST_F(ObList, WalksBothWays) {
    ExpectOrder({0, 1, 2, 3, 4});
    EXPECT_EQ(list.GetHead(), &items[0]);
    EXPECT_EQ(list.GetTail(), &items[4]);
    EXPECT_EQ(list.GetSize(), 5);
    EXPECT_FALSE(list.IsEmpty());
}

TEST_F(ObList, InsertAndRemoveInTheMiddle) {
    Item extra(7);
    Item other(8);
    POSITION third = list.FindIndex(2);
    POSITION added = list.InsertBefore(third, &extra);
    ExpectOrder({0, 1, 7, 2, 3, 4});
    // The position still means the element with id 2, although that now sits at index 3, so the
    // new item lands behind 2 and not behind 7.
    list.InsertAfter(third, &other);
    ExpectOrder({0, 1, 7, 2, 8, 3, 4});
    list.RemoveAt(third);
    ExpectOrder({0, 1, 7, 8, 3, 4});
    // Removing one node leaves positions of the others valid. The position named third is dead
    // from here on and must not be used again.
    EXPECT_EQ(list.GetAt(added), &extra);
    // SetAt exchanges the pointer inside the node; no node is added or moved.
    list.SetAt(added, &items[2]);
    ExpectOrder({0, 1, 2, 8, 3, 4});
}

TEST_F(ObList, NullPositionInsertsAtTheEnds) {
    Item first(10);
    Item last(11);
    list.InsertBefore(nullptr, &first);
    list.InsertAfter(nullptr, &last);
    ExpectOrder({10, 0, 1, 2, 3, 4, 11});
}

TEST_F(ObList, RemoveAtHeadAndTailMovesTheEnds) {
    list.RemoveAt(list.GetHeadPosition());
    ExpectOrder({1, 2, 3, 4});
    list.RemoveAt(list.GetTailPosition());
    ExpectOrder({1, 2, 3});
    EXPECT_EQ(list.RemoveHead(), &items[1]);
    EXPECT_EQ(list.RemoveTail(), &items[3]);
    ExpectOrder({2});
    EXPECT_EQ(list.GetHeadPosition(), list.GetTailPosition());
    // The last node is head and tail at once, so removing it must clear both ends.
    list.RemoveAt(list.GetHeadPosition());
    ExpectOrder({});
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);
    // The items are untouched: the list only held their addresses.
    EXPECT_EQ(items[1].id, 1);
}

TEST_F(ObList, FindIndexInAndOutOfRange) {
    struct Case {
        INT_PTR index;
        int expectedId;  // -1: no position
    };
    // The last valid index is 4. The count itself, a negative index and a far too large one give a
    // null position, not an exception.
    const Case cases[] = {{0, 0}, {4, 4}, {2, 2}, {5, -1}, {-1, -1}, {1000, -1}};
    for (const Case& c : cases) {
        const POSITION pos = list.FindIndex(c.index);
        if (c.expectedId < 0) {
            EXPECT_EQ(pos, nullptr) << c.index;
        } else {
            ASSERT_NE(pos, nullptr) << c.index;
            EXPECT_EQ(static_cast<Item*>(list.GetAt(pos))->id, c.expectedId);
        }
    }
}

TEST_F(ObList, FindStartsAfterTheGivenPosition) {
    list.AddTail(&items[1]);
    const POSITION first = list.Find(&items[1]);
    EXPECT_EQ(first, list.FindIndex(1));
    // Elements are compared by address, and the search begins behind the given node. The order is
    // 0 1 2 3 4 1, so starting at index 1 finds index 5, and starting at 5 finds nothing.
    EXPECT_EQ(list.Find(&items[1], first), list.FindIndex(5));
    EXPECT_EQ(list.Find(&items[1], list.FindIndex(5)), nullptr);
    Item absent(9);
    EXPECT_EQ(list.Find(&absent), nullptr);
}

TEST_F(ObList, AddingAListAppendsItsElementsInOrder) {
    CObList other;
    Item a(20);
    Item b(21);
    other.AddTail(&a);
    other.AddTail(&b);
    list.AddTail(&other);
    ExpectOrder({0, 1, 2, 3, 4, 20, 21});
    // The block goes in front in its own order, 20 then 21. Adding its elements to the head one by
    // one from the front would reverse them.
    list.AddHead(&other);
    ExpectOrder({20, 21, 0, 1, 2, 3, 4, 20, 21});
    EXPECT_EQ(other.GetCount(), 2);

    CObList self;
    self.AddTail(&a);
    self.AddTail(&b);
    // The list is appended to itself. The walk must end at the old tail, because following the
    // nodes it adds would never finish. Two elements become four, and AddHead makes them eight.
    self.AddTail(&self);
    self.AddHead(&self);
    std::vector<int> ids;
    for (POSITION pos = self.GetHeadPosition(); pos != nullptr;) {
        ids.push_back(static_cast<Item*>(self.GetNext(pos))->id);
    }
    EXPECT_EQ(ids, (std::vector<int>{20, 21, 20, 21, 20, 21, 20, 21}));
}

TEST_F(ObList, RemoveAllEmptiesTheList) {
    list.RemoveAll();
    ExpectOrder({});
    EXPECT_TRUE(list.IsEmpty());
    // An emptied list can be filled again.
    list.AddHead(&items[3]);
    ExpectOrder({3});
}

TEST(PtrList, EmptyListAndNullPositionThrowInsteadOfCrashing) {
    CPtrList list;
    EXPECT_THROW(list.GetHead(), CInvalidArgException);
    EXPECT_THROW(list.GetTail(), CInvalidArgException);
    EXPECT_THROW(list.RemoveHead(), CInvalidArgException);
    EXPECT_THROW(list.RemoveTail(), CInvalidArgException);
    // GetNext and GetPrev advance their argument, so they need a variable and cannot take a
    // literal null.
    POSITION none = nullptr;
    EXPECT_THROW(list.GetNext(none), CInvalidArgException);
    EXPECT_THROW(list.GetPrev(none), CInvalidArgException);
    EXPECT_THROW(list.GetAt(none), CInvalidArgException);
    EXPECT_THROW(list.SetAt(none, nullptr), CInvalidArgException);
    EXPECT_THROW(list.RemoveAt(none), CInvalidArgException);
    // The cast selects the overload that appends a list. A null of type void* would be a valid
    // element instead, as the next test shows.
    EXPECT_THROW(list.AddTail(static_cast<const CPtrList*>(nullptr)), CInvalidArgException);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(PtrList, HoldsUntypedPointersIncludingNull) {
    int a = 1;
    double b = 2.0;
    CPtrList list;
    list.AddTail(&a);
    list.AddTail(static_cast<void*>(nullptr));
    list.AddHead(&b);
    POSITION pos = list.GetHeadPosition();
    EXPECT_EQ(list.GetNext(pos), &b);
    EXPECT_EQ(list.GetNext(pos), &a);
    // This null is the stored element, not the end of the list. Loops must test the position,
    // which becomes null only after the last element has been read.
    EXPECT_EQ(list.GetNext(pos), nullptr);
    EXPECT_EQ(pos, nullptr);
    EXPECT_EQ(list.Find(nullptr), list.GetTailPosition());

    CPtrList copyOf;
    copyOf.AddTail(&list);
    EXPECT_EQ(copyOf.GetCount(), 3);
    EXPECT_EQ(copyOf.GetHead(), &b);
}

TEST(PtrList, GetNextReturnsAReferenceToTheStoredPointer) {
    int a = 1;
    int b = 2;
    CPtrList list;
    list.AddTail(&a);
    POSITION pos = list.GetHeadPosition();
    // The non-const GetNext and GetHead return references, so assigning to them changes the node
    // itself. With a single element the change is visible from both ends.
    list.GetNext(pos) = &b;
    EXPECT_EQ(list.GetHead(), &b);
    list.GetHead() = &a;
    EXPECT_EQ(list.GetTail(), &a);
}
