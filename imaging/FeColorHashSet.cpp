/*
 * Insertion and lookup reduce a colour to one sorted vector and search only there, while a running
 * total spares the mean a count of entries.
 */
#include "imaging/FeColorHashSet.h"

#include <algorithm>

bool FeColorHashSet::insert(std::uint32_t colour) {
    std::vector<std::uint32_t>& entries = buckets_[colour % bucketCount];
    // One search serves both needs: the position found is where a duplicate would be and where a
    // new colour must go to keep the order that binary_search relies on.
    const auto at = std::lower_bound(entries.begin(), entries.end(), colour);
    if (at != entries.end() && *at == colour) {
        return false;
    }
    entries.insert(at, colour);
    ++total_;
    return true;
}

bool FeColorHashSet::contains(std::uint32_t colour) const {
    const std::vector<std::uint32_t>& entries = buckets_[colour % bucketCount];
    return std::binary_search(entries.begin(), entries.end(), colour);
}

std::span<const std::uint32_t> FeColorHashSet::bucket(std::uint32_t index) const {
    // The span views the bucket's own storage, so an insert into that bucket can invalidate it.
    return index < bucketCount ? std::span<const std::uint32_t>(buckets_[index])
                               : std::span<const std::uint32_t>();
}

std::int64_t FeColorHashSet::longestBucket() const {
    std::size_t longest = 0;
    for (const std::vector<std::uint32_t>& entries : buckets_) {
        longest = std::max(longest, entries.size());
    }
    return static_cast<std::int64_t>(longest);
}

double FeColorHashSet::meanBucketLength() const {
    const auto used =
        std::count_if(buckets_.begin(), buckets_.end(),
                      [](const std::vector<std::uint32_t>& entries) { return !entries.empty(); });
    // Six colours in two occupied buckets give 3.0.
    return used > 0 ? static_cast<double>(total_) / static_cast<double>(used) : 0.0;
}
