/*
 * Drives PtrList through adding, removing and dumping, and checks which slot each element ends up
 * in. The walk helper gathers what an iterator hands out until it answers null, so the tests can
 * compare whole sequences in either direction.
 */
#include "imaging/PtrList.h"

#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<void*> walk(const PtrList& list, bool backward) {
    std::vector<void*> seen;
    PtrList::Iterator it(list, backward);
    for (void* element = it.next(); element != nullptr; element = it.next()) {
        seen.push_back(element);
    }
    return seen;
}

}  // namespace

TEST(ImagingPtrList, GrowsByTenAndRefillsTheLowestFreedSlot) {
    int values[12] = {};
    PtrList list;
    EXPECT_EQ(list.capacity(), 0);
    for (int& value : values) {
        list.add(&value);
    }
    EXPECT_EQ(list.count(), 12);
    EXPECT_EQ(list.capacity(), 20);

    list.remove(&values[7]);
    list.remove(&values[3]);
    // This second removal finds nothing, so the count stops at 10 rather than 9.
    list.remove(&values[3]);
    EXPECT_EQ(list.count(), 10);

    int extra = 0;
    // Slot 3 is the lowest free one, so extra goes there although slot 7 was freed first. The null
    // is not counted, and walks pass over the empty slot 7, which moves values[8] to index 7.
    list.add(&extra);
    list.add(nullptr);
    EXPECT_EQ(list.count(), 11);
    const std::vector<void*> forward = walk(list, false);
    ASSERT_EQ(forward.size(), 11u);
    EXPECT_EQ(forward[3], &extra);
    EXPECT_EQ(forward[6], &values[6]);
    EXPECT_EQ(forward[7], &values[8]);

    const std::vector<void*> backward = walk(list, true);
    EXPECT_EQ(std::vector<void*>(backward.rbegin(), backward.rend()), forward);
}

TEST(ImagingPtrList, DumpNamesTheCountsAndEachElementBySlot) {
    int a = 0;
    int b = 0;
    PtrList list;
    list.add(&a);
    list.add(&b);
    list.remove(&a);

    std::ostringstream expected;
    // The remaining element is still listed under slot 1: removing the one before it does not
    // close the gap.
    expected << "PtrList: Elements 1 (List len 10)\n"
             << 1 << ": " << static_cast<void*>(&b) << "\n"
             << " End of List\n";
    std::ostringstream out;
    list.dump(out);
    EXPECT_EQ(out.str(), expected.str());
}
