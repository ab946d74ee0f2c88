/*
 * Strings caller-owned nodes into lists bounded by two sentinels, or into circles with a cursor. A
 * node leaves through unlink, which needs nothing but the node and its owner pointer. Insertions
 * call unlink first, so a node is in at most one list or ring at a time.
 */
#include "imaging/FeList.h"

void FeListNode::unlink() {
    if (owner_ == nullptr) {
        return;
    }
    // The cursor has to move while previous_ is still set. A lone ring member is its own previous,
    // so the count decides when the cursor becomes null instead.
    if (owner_->cursor_ == this) {
        owner_->cursor_ = owner_->count_ > 1 ? previous_ : nullptr;
    }
    previous_->next_ = next_;
    next_->previous_ = previous_;
    --owner_->count_;
    owner_ = nullptr;
    next_ = nullptr;
    previous_ = nullptr;
}

FeListNode* FeListNode::next() const {
    // The sentinels of a list belong to no owner.
    return next_ != nullptr && next_->owner_ != nullptr ? next_ : nullptr;
}

void FeListNode::linkBetween(FeNodeOwner& owner, FeListNode& before, FeListNode& after) {
    owner_ = &owner;
    previous_ = &before;
    next_ = &after;
    before.next_ = this;
    after.previous_ = this;
    ++owner.count_;
}

FeList::FeList() {
    head_.next_ = &tail_;
    tail_.previous_ = &head_;
}

FeList::~FeList() {
    while (popBack() != nullptr) {
    }
}

FeListNode* FeList::first() const {
    return count_ == 0 ? nullptr : head_.next_;
}

FeListNode* FeList::last() const {
    return count_ == 0 ? nullptr : tail_.previous_;
}

void FeList::pushFront(FeListNode& node) {
    // Unlinking comes before head_.next_ is read: a node that is already first would otherwise be
    // linked to itself.
    node.unlink();
    node.linkBetween(*this, head_, *head_.next_);
}

void FeList::pushBack(FeListNode& node) {
    node.unlink();
    node.linkBetween(*this, *tail_.previous_, tail_);
}

FeListNode* FeList::popFront() {
    FeListNode* node = first();
    if (node != nullptr) {
        node->unlink();
    }
    return node;
}

FeListNode* FeList::popBack() {
    FeListNode* node = last();
    if (node != nullptr) {
        node->unlink();
    }
    return node;
}

FeRing::~FeRing() {
    clear();
}

void FeRing::insert(FeListNode& node) {
    // Taking out the ring's only member sets the cursor to null, so the test below must come after
    // this.
    node.unlink();
    if (cursor_ == nullptr) {
        node.owner_ = this;
        node.next_ = &node;
        node.previous_ = &node;
        ++count_;
    } else {
        node.linkBetween(*this, *cursor_, *cursor_->next_);
    }
    cursor_ = &node;
}

FeListNode* FeRing::advance() {
    if (cursor_ != nullptr) {
        cursor_ = cursor_->next_;
    }
    return cursor_;
}

void FeRing::remove(FeListNode* node) {
    FeListNode* leaving = node != nullptr ? node : cursor_;
    if (leaving != nullptr && leaving->owner_ == this) {
        leaving->unlink();
    }
}

void FeRing::clear() {
    while (cursor_ != nullptr) {
        cursor_->unlink();
    }
}
