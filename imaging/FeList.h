// Intrusive links: an object that can be listed has an FeListNode as its first member, and the list or
// ring it is in only strings the nodes together. Neither owns the objects.
#pragma once

#include <cstdint>

class FeListNode;

// What a node can be in: an FeList or an FeRing. A node that leaves reaches its owner through this to
// count it down and, in a ring, to move the cursor off itself, so that no cursor is ever left on a node
// that has gone, whichever way it leaves.
class FeNodeOwner {
  public:
    FeNodeOwner(const FeNodeOwner&) = delete;
    FeNodeOwner& operator=(const FeNodeOwner&) = delete;

    std::int32_t count() const { return count_; }

  protected:
    FeNodeOwner() = default;
    ~FeNodeOwner() = default;

    std::int32_t count_ = 0;
    // Only a ring has a cursor; a list keeps it null.
    FeListNode* cursor_ = nullptr;

    friend class FeListNode;
};

class FeListNode {
  public:
    FeListNode() = default;
    FeListNode(const FeListNode&) = delete;
    FeListNode& operator=(const FeListNode&) = delete;
    // An object destroyed while listed takes itself out rather than leave its neighbours pointing at it.
    ~FeListNode() { unlink(); }

    bool isLinked() const { return owner_ != nullptr; }
    const FeNodeOwner* owner() const { return owner_; }

    // Joins the neighbours and counts the owner down. The node's own links are cleared, so a node that
    // has left answers no next; a walk that removes as it goes takes the next node first. Does nothing
    // when the node is not listed.
    void unlink();

    // The next node of a list (null after the last) or of a ring (the circle goes on).
    FeListNode* next() const;

  private:
    FeNodeOwner* owner_ = nullptr;
    FeListNode* next_ = nullptr;
    FeListNode* previous_ = nullptr;

    void linkBetween(FeNodeOwner& owner, FeListNode& before, FeListNode& after);

    friend class FeList;
    friend class FeRing;
};

// A list with head and tail sentinels; the first node follows the head, the last precedes the tail.
class FeList : public FeNodeOwner {
  public:
    FeList();
    // Nodes still listed are let go, not deleted.
    ~FeList();

    FeListNode* first() const;
    FeListNode* last() const;

    // A node that is listed elsewhere leaves there first.
    void pushFront(FeListNode& node);
    void pushBack(FeListNode& node);
    // Null when the list is empty.
    FeListNode* popFront();
    FeListNode* popBack();

  private:
    FeListNode head_;
    FeListNode tail_;
};

// A circle of nodes with a cursor. Every node inserted becomes the cursor and `advance` steps to the
// cursor's next, so a sweep with `advance` goes on where the previous sweep stopped and reaches the
// nodes inserted since then last.
class FeRing : public FeNodeOwner {
  public:
    FeRing() = default;
    ~FeRing();

    FeListNode* cursor() const { return cursor_; }

    // Links the node just after the cursor (an empty ring takes it as its only member); it becomes the
    // cursor. A node that is listed elsewhere leaves there first.
    void insert(FeListNode& node);
    // Moves the cursor on and answers it; null when the ring is empty.
    FeListNode* advance();
    // Null means the cursor. A removed cursor moves back to its previous node, or to none when it was
    // the last node. A node of another owner is left alone.
    void remove(FeListNode* node = nullptr);
    void clear();
};
