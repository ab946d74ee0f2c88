/*
 * Exercises two containers that link nodes embedded in the objects themselves: a list with two
 * ends, and a ring with a cursor that sweeps round. Neither owns the objects. A node belongs to at
 * most one container and knows which, so it can unlink itself, and either side may be destroyed
 * first.
 */
#include "imaging/FeList.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// A listed object puts its node first, as the library's own do.
struct Item {
    FeListNode link;
    char name;
};

// The cast holds only while link is the first member of Item, where both share one address.
Item* itemOf(FeListNode* node) {
    return reinterpret_cast<Item*>(node);
}

std::vector<char> namesFrom(const FeList& list) {
    std::vector<char> names;
    for (FeListNode* node = list.first(); node != nullptr; node = node->next()) {
        names.push_back(itemOf(node)->name);
    }
    return names;
}

}  // namespace

TEST(FeList, PushesAndPopsAtBothEnds) {
    Item a{{}, 'a'}, b{{}, 'b'}, c{{}, 'c'};
    FeList list;
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.popFront(), nullptr);
    EXPECT_EQ(list.popBack(), nullptr);

    list.pushBack(b.link);
    list.pushBack(c.link);
    list.pushFront(a.link);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(namesFrom(list), (std::vector<char>{'a', 'b', 'c'}));
    EXPECT_EQ(list.last(), &c.link);
    EXPECT_EQ(b.link.owner(), &list);

    EXPECT_EQ(list.popFront(), &a.link);
    EXPECT_EQ(list.popBack(), &c.link);
    EXPECT_FALSE(a.link.isLinked());
    EXPECT_EQ(a.link.next(), nullptr);
    EXPECT_EQ(namesFrom(list), (std::vector<char>{'b'}));
    EXPECT_EQ(list.count(), 1);
}

TEST(FeList, UnlinkJoinsTheNeighboursAndANodeMovesBetweenLists) {
    Item a{{}, 'a'}, b{{}, 'b'}, c{{}, 'c'};
    FeList first;
    FeList second;
    first.pushBack(a.link);
    first.pushBack(b.link);
    first.pushBack(c.link);

    b.link.unlink();
    EXPECT_EQ(namesFrom(first), (std::vector<char>{'a', 'c'}));
    EXPECT_EQ(first.count(), 2);
    // A node already unlinked is left alone, so the count does not drop twice.
    b.link.unlink();
    EXPECT_EQ(first.count(), 2);

    // Pushing a linked node takes it out of its old list first; otherwise both lists would run
    // through c.
    second.pushBack(c.link);
    EXPECT_EQ(namesFrom(first), (std::vector<char>{'a'}));
    EXPECT_EQ(namesFrom(second), (std::vector<char>{'c'}));
}

TEST(FeList, ObjectsOutliveTheListAndTheListOutlivesItsObjects) {
    Item kept{{}, 'k'};
    {
        FeList list;
        // The dying list unlinks its nodes, or kept would go on pointing at a list that is gone.
        list.pushBack(kept.link);
    }
    EXPECT_FALSE(kept.link.isLinked());

    FeList list;
    {
        // The reverse case: gone leaves the list as it is destroyed, so the walk below does not
        // reach dead memory.
        Item gone{{}, 'g'};
        list.pushBack(kept.link);
        list.pushBack(gone.link);
    }
    EXPECT_EQ(namesFrom(list), (std::vector<char>{'k'}));
}

TEST(FeRing, InsertMakesTheNodeTheCursorAndAdvanceSweepsInInsertionOrder) {
    Item a{{}, 'A'}, b{{}, 'B'}, c{{}, 'C'};
    FeRing ring;
    EXPECT_EQ(ring.advance(), nullptr);

    ring.insert(a.link);
    EXPECT_EQ(ring.count(), 1);
    EXPECT_EQ(ring.cursor(), &a.link);
    // A single node is its own neighbour, which lets advance work without a special case.
    EXPECT_EQ(a.link.next(), &a.link);
    EXPECT_EQ(ring.advance(), &a.link);

    ring.insert(b.link);
    ring.insert(c.link);
    // Each insert goes in behind the cursor and becomes the cursor, so the next advance wraps to
    // the oldest node, A.
    EXPECT_EQ(ring.cursor(), &c.link);
    std::vector<char> swept;
    for (int i = 0; i < 4; ++i) {
        swept.push_back(itemOf(ring.advance())->name);
    }
    EXPECT_EQ(swept, (std::vector<char>{'A', 'B', 'C', 'A'}));
}

TEST(FeRing, RemovingTheCursorMovesItBackAndTheOnlyNodeLeavesNoCursor) {
    Item a{{}, 'A'}, b{{}, 'B'}, c{{}, 'C'};
    FeRing ring;
    ring.insert(a.link);
    ring.insert(b.link);
    ring.insert(c.link);

    // Without an argument the cursor's node C is removed. The cursor steps back to B, so the sweep
    // continues with A, the node that would have followed C.
    ring.remove();
    EXPECT_EQ(ring.cursor(), &b.link);
    EXPECT_EQ(ring.count(), 2);
    EXPECT_EQ(ring.advance(), &a.link);

    ring.remove(&b.link);
    EXPECT_EQ(ring.cursor(), &a.link);
    EXPECT_EQ(a.link.next(), &a.link);

    ring.remove(&a.link);
    EXPECT_EQ(ring.count(), 0);
    EXPECT_EQ(ring.cursor(), nullptr);
    EXPECT_EQ(ring.advance(), nullptr);
    // Removing from an empty ring does nothing.
    ring.remove();

    // The same holds when the only node leaves by itself, as a deleted object's node does.
    ring.insert(c.link);
    c.link.unlink();
    EXPECT_EQ(ring.cursor(), nullptr);
}

TEST(FeRing, RemoveLeavesANodeOfAnotherOwnerAloneAndClearEmptiesTheRing) {
    Item a{{}, 'A'}, b{{}, 'B'}, listed{{}, 'L'};
    FeList list;
    list.pushBack(listed.link);
    FeRing ring;
    ring.insert(a.link);
    ring.insert(b.link);

    // The node's owner is the list, so the ring must leave both counts as they are.
    ring.remove(&listed.link);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(ring.count(), 2);

    // Clearing unlinks the nodes as well, which leaves them free to join another container.
    ring.clear();
    EXPECT_EQ(ring.count(), 0);
    EXPECT_EQ(ring.cursor(), nullptr);
    EXPECT_FALSE(a.link.isLinked());
    EXPECT_FALSE(b.link.isLinked());
}
