// The sharing rule of the library's objects: a body carries its own reference count (the first
// operation after its destructor answers a reference to it) and a handle is nothing but one pointer to a
// body. Copies count up, destruction counts down, and the body is deleted when its count reaches 0.
#pragma once

#include <cstdint>

// The sameness test of most handles: the very same body.
struct FeSameBody {
    template <class Rep>
    bool operator()(const Rep& a, const Rep& b) const {
        return &a == &b;
    }
};

template <class Rep, class Same = FeSameBody>
class FeHandle {
  public:
    FeHandle(const FeHandle& other) noexcept : rep_(other.rep_) { countUp(); }

    // The new body is counted up before the old one is counted down, so that assigning a handle whose
    // body is kept alive only by the old body (a palette's base space, say) is safe.
    FeHandle& operator=(const FeHandle& other) noexcept {
        if (isSameAs(other)) {
            return *this;
        }
        Rep* old = rep_;
        rep_ = other.rep_;
        countUp();
        release(old);
        return *this;
    }

    ~FeHandle() { releaseRep(); }

    // The body, for its operations that the handle does not forward.
    Rep* rep() const noexcept { return rep_; }

  protected:
    // Adopts a body fresh from its constructor: its initial count is this handle's reference.
    constexpr explicit FeHandle(Rep* adopted) noexcept : rep_(adopted) {}

    void releaseRep() noexcept {
        release(rep_);
        rep_ = nullptr;
    }

  private:
    bool isSameAs(const FeHandle& other) const {
        if (rep_ == other.rep_) {
            return true;
        }
        return rep_ != nullptr && other.rep_ != nullptr && Same{}(*rep_, *other.rep_);
    }

    void countUp() noexcept {
        if (rep_ != nullptr) {
            ++rep_->refCount();
        }
    }

    // Out of line: inlined, GCC's use-after-free analysis cannot follow the counts and flags every pair
    // of handles on one body that an exception unwinds.
    [[gnu::noinline]] static void release(Rep* rep) noexcept {
        if (rep != nullptr && --rep->refCount() == 0) {
            delete rep;
        }
    }

    Rep* rep_;
};
