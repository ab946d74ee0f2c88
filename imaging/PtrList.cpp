/*
 * Keeps pointers in a vector whose null entries are reusable gaps, so removing an element never
 * shifts the others. Adding fills the lowest gap and grows the vector only when there is none,
 * while the iterator and the dump step over gaps. The element count and the free-slot hint must
 * change together with the slots.
 */
#include "imaging/PtrList.h"

#include <algorithm>

void PtrList::add(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    // The count equals the number of non-null slots, so a count equal to the size means no gap is
    // left. With 10 of 10 slots used, growth makes 20 and slot 10 is taken.
    if (static_cast<std::size_t>(count_) == slots_.size()) {
        slots_.resize(slots_.size() + kGrowth, nullptr);
    }
    // Every slot below the hint is in use, so the search from it always finds one.
    const auto free =
        std::find(slots_.begin() + static_cast<std::ptrdiff_t>(firstFreeHint_), slots_.end(), nullptr);
    *free = pointer;
    firstFreeHint_ = static_cast<std::size_t>(free - slots_.begin());
    ++count_;
}

void PtrList::remove(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    // A pointer added twice holds two slots; this clears the lower one only.
    const auto found = std::find(slots_.begin(), slots_.end(), pointer);
    if (found == slots_.end()) {
        return;
    }
    *found = nullptr;
    --count_;
    // The hint may only move down here: at 7, freeing slot 3 makes it 3, while freeing slot 9
    // leaves 7.
    firstFreeHint_ = std::min(firstFreeHint_, static_cast<std::size_t>(found - slots_.begin()));
}

void PtrList::dump(std::ostream& out) const {
    out << "PtrList: Elements " << count_ << " (List len " << slots_.size() << ")\n";
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
        if (slots_[slot] != nullptr) {
            out << slot << ": " << slots_[slot] << "\n";
        }
    }
    out << " End of List\n";
}

// Backward starts one past the last slot because next() decrements before it reads. The list is
// held by reference and must outlive the iterator.
PtrList::Iterator::Iterator(const PtrList& list, bool backward)
    : list_(list), backward_(backward), position_(backward ? list.slots_.size() : 0) {}

void* PtrList::Iterator::next() {
    const auto& slots = list_.slots_;
    if (backward_) {
        while (position_ > 0) {
            void* element = slots[--position_];
            if (element != nullptr) {
                return element;
            }
        }
        return nullptr;
    }
    while (position_ < slots.size()) {
        void* element = slots[position_++];
        if (element != nullptr) {
            return element;
        }
    }
    return nullptr;
}
