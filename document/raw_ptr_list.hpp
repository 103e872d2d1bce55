#pragma once
// An intrusive doubly linked list of raw pointers. The links live in the
// elements (BaseHook), so inserting or unlinking never allocates and leaves
// every other position valid. The list owns nothing: destroying it, or
// unlinking an element, leaves the elements alone; whoever unlinks an element
// decides its fate.

#include <cstddef>
#include <iterator>

namespace velmor::common {

// The two links of a list element, pointing at the elements themselves.
template <typename T>
struct BaseHook {
    T* next = nullptr; // following element, null at the tail
    T* prev = nullptr; // preceding element, null at the head
};

template <typename T>
class RawPtrList {
public:
    // A position in a list: one element pointer; null is the end position.
    // It stays valid while other elements are inserted or unlinked.
    class RawPtrIterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T* const*;
        using reference = T* const&;

        RawPtrIterator() = default;
        explicit RawPtrIterator(T* element) : current(element) {}

        T* const& operator*() const { return current; }
        T* operator->() const { return current; }
        RawPtrIterator& operator++()
        {
            current = hook(current)->next;
            return *this;
        }
        RawPtrIterator operator++(int)
        {
            RawPtrIterator const before = *this;
            ++*this;
            return before;
        }
        RawPtrIterator& operator--()
        {
            current = hook(current)->prev;
            return *this;
        }
        RawPtrIterator operator--(int)
        {
            RawPtrIterator const before = *this;
            --*this;
            return before;
        }
        friend bool operator==(RawPtrIterator const& a, RawPtrIterator const& b) { return a.current == b.current; }
        friend bool operator!=(RawPtrIterator const& a, RawPtrIterator const& b) { return a.current != b.current; }

        T* current = nullptr;
    };
    using iterator = RawPtrIterator;
    using const_iterator = RawPtrIterator;

    T* head = nullptr;
    T* tail = nullptr;

    RawPtrList() = default;
    // Copying would make two lists share (and corrupt) one chain of links.
    RawPtrList(RawPtrList const&) = delete;
    RawPtrList& operator=(RawPtrList const&) = delete;

    RawPtrIterator begin() const { return RawPtrIterator(head); }
    RawPtrIterator end() const { return RawPtrIterator(); }
    bool empty() const { return head == nullptr; }

    // Links `element` (with null links) at the tail.
    void push_back(T* element)
    {
        BaseHook<T>* const links = hook(element);
        links->next = nullptr;
        links->prev = tail;
        if (tail != nullptr) {
            hook(tail)->next = element;
        } else {
            head = element;
        }
        tail = element;
    }

    // Links `element` directly before `before`; a null `before` appends.
    void insert_before(T* before, T* element)
    {
        if (before == nullptr) {
            push_back(element);
            return;
        }
        BaseHook<T>* const links = hook(element);
        BaseHook<T>* const at = hook(before);
        links->prev = at->prev;
        links->next = before;
        if (at->prev != nullptr) {
            hook(at->prev)->next = element;
        } else {
            head = element;
        }
        at->prev = element;
    }
    void insert(RawPtrIterator position, T* element) { insert_before(position.current, element); }

    // Links `element` directly after `after`; a null `after` makes it the head.
    void insert_after(T* after, T* element)
    {
        if (after == nullptr) {
            insert_before(head, element);
            return;
        }
        insert_before(hook(after)->next, element);
    }

    // Takes `element` out of the list (neighbours linked to each other); the
    // element is not destroyed and its links are reset.
    void unlink(T* element)
    {
        BaseHook<T>* const links = hook(element);
        if (links->prev != nullptr) {
            hook(links->prev)->next = links->next;
        } else {
            head = links->next;
        }
        if (links->next != nullptr) {
            hook(links->next)->prev = links->prev;
        } else {
            tail = links->prev;
        }
        links->next = nullptr;
        links->prev = nullptr;
    }

    // Moves `first`, which must be in this list, and every element after it,
    // in their order, to the tail of `to`, in constant time.
    void move_tail_to(T* first, RawPtrList& to)
    {
        if (first == nullptr) {
            return;
        }
        T* const last = tail;
        T* const before = hook(first)->prev;
        if (before != nullptr) {
            hook(before)->next = nullptr;
        } else {
            head = nullptr;
        }
        tail = before;
        hook(first)->prev = to.tail;
        if (to.tail != nullptr) {
            hook(to.tail)->next = first;
        } else {
            to.head = first;
        }
        to.tail = last;
    }

    // Unlinks and returns the head (null for an empty list).
    T* pop_front()
    {
        T* const first = head;
        if (first != nullptr) {
            unlink(first);
        }
        return first;
    }

private:
    static BaseHook<T>* hook(T* element) { return static_cast<BaseHook<T>*>(element); }
};

} // namespace velmor::common
