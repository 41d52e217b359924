#include "tolerance/order_statistics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace kiv {
namespace {

// Buckets by the values' bits: a double's bits, its sign folded in, order
// as the doubles do (so a bucket's values all lie between the previous
// bucket's and the next's), and their high bits spread like a logarithm,
// so a few far values do not crowd the rest into one bucket. The k-th
// smallest value lies in the bucket where the running count passes k, and
// only that bucket needs sorting out: three passes over the values in all,
// whatever the ranks.
constexpr int kBucketBits = 10;
constexpr int kBuckets = 1 << kBucketBits;
// Fewer values than this are selected directly.
constexpr std::size_t kDirectBelow = 64;

std::uint64_t OrderedBits(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  return (bits & kSign) != 0 ? ~bits : bits | kSign;
}

}  // namespace

void SelectRanks(std::span<double> values, std::span<const long long> ranks,
                 std::span<double> found) {
  if (values.size() < kDirectBelow) {
    for (std::size_t i = 0; i < ranks.size(); ++i) {
      std::nth_element(values.begin(), values.begin() + ranks[i], values.end());
      found[i] = values[ranks[i]];
    }
    return;
  }
  const std::size_t n = values.size();
  std::vector<std::uint64_t> keys(n);
  std::uint64_t low = ~std::uint64_t{0};
  std::uint64_t high = 0;
  std::size_t low_at = 0;
  std::size_t high_at = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t key = OrderedBits(values[i]);
    keys[i] = key;
    if (key < low) low = key, low_at = i;
    if (key > high) high = key, high_at = i;
  }
  const int width = std::bit_width(high - low);
  const int shift = std::max(0, width - kBucketBits);
  std::array<int, kBuckets + 1> start{};
  for (const std::uint64_t key : keys) ++start[((key - low) >> shift) + 1];
  for (int b = 0; b < kBuckets; ++b) start[b + 1] += start[b];

  // The buckets the ranks fall in, each gathered once into its own stretch
  // of one buffer; the ends need none.
  const long long last = static_cast<long long>(n) - 1;
  std::array<int, kBuckets> slot;
  slot.fill(-1);
  std::vector<int> bucket_of_rank(ranks.size(), -1);
  std::vector<int> slot_begin;
  int gathered_count = 0;
  for (std::size_t i = 0; i < ranks.size(); ++i) {
    const long long k = ranks[i];
    if (k == 0 || k == last) continue;
    const int b = static_cast<int>(
        std::upper_bound(start.begin(), start.end(), static_cast<int>(k)) - start.begin() - 1);
    bucket_of_rank[i] = b;
    if (slot[b] >= 0) continue;
    slot[b] = static_cast<int>(slot_begin.size());
    slot_begin.push_back(gathered_count);
    gathered_count += start[b + 1] - start[b];
  }
  std::vector<double> gathered(gathered_count);
  if (gathered_count > 0) {
    std::vector<int> fill = slot_begin;
    for (std::size_t i = 0; i < n; ++i) {
      const int s = slot[(keys[i] - low) >> shift];
      if (s >= 0) gathered[fill[s]++] = values[i];
    }
  }
  for (std::size_t i = 0; i < ranks.size(); ++i) {
    const long long k = ranks[i];
    if (k == 0 || k == last) {
      found[i] = values[k == 0 ? low_at : high_at];
      continue;
    }
    const int b = bucket_of_rank[i];
    const auto begin = gathered.begin() + slot_begin[slot[b]];
    const auto end = begin + (start[b + 1] - start[b]);
    const auto at = begin + (k - start[b]);
    std::nth_element(begin, at, end);
    found[i] = *at;
  }
}

}  // namespace kiv
