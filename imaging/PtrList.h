// A list of pointers in slots, with a hint at the lowest slot that may be free. Offered by the library
// and used by nothing in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

class PtrList {
  public:
    // Null is what an empty slot holds, so it is never added.
    void add(void* pointer);
    // Does nothing for a pointer that is not in the list.
    void remove(void* pointer);

    std::int32_t count() const { return count_; }
    std::int32_t capacity() const { return static_cast<std::int32_t>(slots_.size()); }

    // "PtrList: Elements <count> (List len <capacity>)", a line "<slot>: <pointer>" per element and
    // " End of List".
    void dump(std::ostream& out) const;

    // Walks the elements forward or backward, skipping the empty slots.
    class Iterator {
      public:
        Iterator(const PtrList& list, bool backward);
        // Null after the last element.
        void* next();

      private:
        const PtrList& list_;
        bool backward_;
        std::size_t position_;
    };

  private:
    static constexpr std::size_t kGrowth = 10;

    std::vector<void*> slots_;
    std::int32_t count_ = 0;
    std::size_t firstFreeHint_ = 0;
};
