/*
 * Checks that handles sharing one body keep its count right and delete it when the last of them
 * goes.
 */
#include "imaging/FeHandle.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

// Deletions are counted outside the body, because it cannot be asked once it is gone.
struct CountedBody {
    explicit CountedBody(int* deletions) : deletions(deletions) {}
    virtual ~CountedBody() { ++*deletions; }
    std::int32_t& refCount() { return count; }

    std::int32_t count = 1;
    int* deletions;
};

class Handle : public FeHandle<CountedBody> {
  public:
    explicit Handle(CountedBody* adopted) : FeHandle(adopted) {}
    std::int32_t count() const { return rep()->count; }
};

}  // namespace

TEST(FeHandle, CountsFollowCopiesAssignmentsAndDestruction) {
    int deletions = 0;
    {
        Handle a(new CountedBody(&deletions));
        EXPECT_EQ(a.count(), 1);

        Handle b(a);
        EXPECT_EQ(a.count(), 2);
        EXPECT_EQ(b.rep(), a.rep());

        Handle c(new CountedBody(&deletions));
        // The second body loses its only holder here and is deleted, while the first gains a
        // third.
        c = a;
        EXPECT_EQ(deletions, 1);
        EXPECT_EQ(a.count(), 3);
        EXPECT_EQ(c.rep(), a.rep());

        // Assigning a handle to itself, or to another of the same body, must leave the count at 3.
        const Handle& same = c;
        c = same;
        EXPECT_EQ(a.count(), 3);
        b = a;
        EXPECT_EQ(a.count(), 3);
    }
    EXPECT_EQ(deletions, 2);
}
