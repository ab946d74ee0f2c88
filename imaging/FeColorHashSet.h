// A set of packed colours, for selecting pixels by colour: 6143 buckets, a colour going to the bucket
// of its value modulo the bucket count, each bucket kept in ascending order without duplicates, so
// that membership is a short binary search.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class FeColorHashSet {
  public:
    static constexpr std::uint32_t bucketCount = 6143;

    FeColorHashSet() : buckets_(bucketCount) {}

    // Answers whether the colour was new.
    bool insert(std::uint32_t colour);
    bool contains(std::uint32_t colour) const;

    // The entries of a bucket in ascending order; none for an index past the last bucket.
    std::span<const std::uint32_t> bucket(std::uint32_t index) const;
    std::int64_t total() const { return total_; }
    std::int64_t longestBucket() const;
    // Over the buckets that hold anything; 0 for an empty set.
    double meanBucketLength() const;

  private:
    std::vector<std::vector<std::uint32_t>> buckets_;
    std::int64_t total_ = 0;
};
