// The doubly linked pointer list behind CObList and CPtrList. A POSITION is the address of a node, so
// it stays valid through insertions and through removals of other elements. The list holds pointers
// and owns nothing they point to.
#pragma once

#include "platform/afx/Exceptions.h"
#include "platform/win/WinTypes.h"

template <class Element>
class PtrListBase {
  public:
    explicit PtrListBase(INT_PTR blockSize = 10) { static_cast<void>(blockSize); }
    PtrListBase(const PtrListBase&) = delete;
    PtrListBase& operator=(const PtrListBase&) = delete;
    ~PtrListBase() { RemoveAll(); }

    INT_PTR GetCount() const { return m_count; }
    INT_PTR GetSize() const { return m_count; }
    BOOL IsEmpty() const { return m_count == 0 ? TRUE : FALSE; }

    // These throw CInvalidArgException on an empty list.
    Element& GetHead() { return NonEmpty(m_head)->value; }
    Element GetHead() const { return NonEmpty(m_head)->value; }
    Element& GetTail() { return NonEmpty(m_tail)->value; }
    Element GetTail() const { return NonEmpty(m_tail)->value; }
    Element RemoveHead() { return Unlink(NonEmpty(m_head)); }
    Element RemoveTail() { return Unlink(NonEmpty(m_tail)); }

    POSITION AddHead(Element value) { return ToPosition(LinkBefore(m_head, value)); }
    POSITION AddTail(Element value) { return ToPosition(LinkAfter(m_tail, value)); }
    // Adding a list to itself adds each of its elements once.
    void AddHead(const PtrListBase* other);
    void AddTail(const PtrListBase* other);

    void RemoveAt(POSITION position) { Unlink(ToNode(position)); }
    void RemoveAll();

    // A null position inserts at the head (InsertBefore) or at the tail (InsertAfter).
    POSITION InsertBefore(POSITION position, Element value);
    POSITION InsertAfter(POSITION position, Element value);

    POSITION GetHeadPosition() const { return ToPosition(m_head); }
    POSITION GetTailPosition() const { return ToPosition(m_tail); }
    // The element at `position`; `position` moves on, to null past the end.
    Element& GetNext(POSITION& position) { return Step(position, &Node::next)->value; }
    Element GetNext(POSITION& position) const { return Step(position, &Node::next)->value; }
    Element& GetPrev(POSITION& position) { return Step(position, &Node::prev)->value; }
    Element GetPrev(POSITION& position) const { return Step(position, &Node::prev)->value; }

    Element& GetAt(POSITION position) { return ToNode(position)->value; }
    Element GetAt(POSITION position) const { return ToNode(position)->value; }
    void SetAt(POSITION position, Element value) { ToNode(position)->value = value; }

    // Null for an index outside 0..GetCount()-1.
    POSITION FindIndex(INT_PTR index) const;
    // The first element equal to `value` after `startAfter` (from the head when null), or null.
    POSITION Find(Element value, POSITION startAfter = nullptr) const;

  private:
    struct Node {
        Node* prev;
        Node* next;
        Element value;
    };

    static POSITION ToPosition(Node* node) { return reinterpret_cast<POSITION>(node); }
    static Node* ToNode(POSITION position);
    static Node* NonEmpty(Node* end);
    static Node* Step(POSITION& position, Node* Node::*direction);

    Node* LinkBefore(Node* next, Element value);
    Node* LinkAfter(Node* prev, Element value);
    Element Unlink(Node* node);

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    INT_PTR m_count = 0;
};

template <class Element>
typename PtrListBase<Element>::Node* PtrListBase<Element>::ToNode(POSITION position) {
    if (position == nullptr) {
        AfxThrowInvalidArgException();
    }
    return reinterpret_cast<Node*>(position);
}

template <class Element>
typename PtrListBase<Element>::Node* PtrListBase<Element>::NonEmpty(Node* end) {
    if (end == nullptr) {
        AfxThrowInvalidArgException();
    }
    return end;
}

template <class Element>
typename PtrListBase<Element>::Node* PtrListBase<Element>::Step(POSITION& position, Node* Node::*direction) {
    Node* node = ToNode(position);
    position = ToPosition(node->*direction);
    return node;
}

template <class Element>
typename PtrListBase<Element>::Node* PtrListBase<Element>::LinkBefore(Node* next, Element value) {
    Node* prev = next != nullptr ? next->prev : m_tail;
    Node* node = new Node{prev, next, value};
    (prev != nullptr ? prev->next : m_head) = node;
    (next != nullptr ? next->prev : m_tail) = node;
    ++m_count;
    return node;
}

template <class Element>
typename PtrListBase<Element>::Node* PtrListBase<Element>::LinkAfter(Node* prev, Element value) {
    return LinkBefore(prev != nullptr ? prev->next : m_head, value);
}

template <class Element>
Element PtrListBase<Element>::Unlink(Node* node) {
    (node->prev != nullptr ? node->prev->next : m_head) = node->next;
    (node->next != nullptr ? node->next->prev : m_tail) = node->prev;
    --m_count;
    const Element value = node->value;
    delete node;
    return value;
}

template <class Element>
void PtrListBase<Element>::AddHead(const PtrListBase* other) {
    if (other == nullptr) {
        AfxThrowInvalidArgException();
    }
    // Walking the other list backwards from its tail keeps its order; the count taken first stops a
    // list added to itself from chasing its own new nodes.
    Node* node = other->m_tail;
    for (INT_PTR left = other->m_count; left > 0; --left, node = node->prev) {
        AddHead(node->value);
    }
}

template <class Element>
void PtrListBase<Element>::AddTail(const PtrListBase* other) {
    if (other == nullptr) {
        AfxThrowInvalidArgException();
    }
    Node* node = other->m_head;
    for (INT_PTR left = other->m_count; left > 0; --left, node = node->next) {
        AddTail(node->value);
    }
}

template <class Element>
void PtrListBase<Element>::RemoveAll() {
    while (m_head != nullptr) {
        Node* next = m_head->next;
        delete m_head;
        m_head = next;
    }
    m_tail = nullptr;
    m_count = 0;
}

template <class Element>
POSITION PtrListBase<Element>::InsertBefore(POSITION position, Element value) {
    return ToPosition(LinkBefore(position != nullptr ? ToNode(position) : m_head, value));
}

template <class Element>
POSITION PtrListBase<Element>::InsertAfter(POSITION position, Element value) {
    return ToPosition(LinkAfter(position != nullptr ? ToNode(position) : m_tail, value));
}

template <class Element>
POSITION PtrListBase<Element>::FindIndex(INT_PTR index) const {
    if (index < 0 || index >= m_count) {
        return nullptr;
    }
    Node* node = m_head;
    for (; index > 0; --index) {
        node = node->next;
    }
    return ToPosition(node);
}

template <class Element>
POSITION PtrListBase<Element>::Find(Element value, POSITION startAfter) const {
    for (Node* node = startAfter != nullptr ? ToNode(startAfter)->next : m_head; node != nullptr;
         node = node->next) {
        if (node->value == value) {
            return ToPosition(node);
        }
    }
    return nullptr;
}
