#include "analysis/sparse_structure.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

namespace kiv {
namespace {

// One of the four updates an element makes to the matrix.
struct StampOp {
  int row;
  int column;
  int sequence;  // position in the build's order of updates
  StampTerm term;
};

// Gives every element the index of its part, the first element of the
// table with the same kind and the same value bits.
std::vector<int> CollectParts(const CircuitModel& model, SparseStructure& s) {
  std::map<std::pair<std::int32_t, std::uint64_t>, int> index;
  std::vector<int> part(model.element_count);
  for (int e = 0; e < model.element_count; ++e) {
    std::uint64_t bits;
    std::memcpy(&bits, &model.element_value[e], sizeof bits);
    const auto [at, added] =
        index.try_emplace({model.element_kind[e], bits}, static_cast<int>(s.part_kind.size()));
    if (added) {
      s.part_kind.push_back(model.element_kind[e]);
      s.part_value.push_back(model.element_value[e]);
    }
    part[e] = at->second;
  }
  return part;
}

void CollectStamps(const CircuitModel& model, const std::vector<int>& part,
                   std::span<const int> renumber, SparseStructure& s) {
  const int n = s.node_count;
  std::vector<StampOp> ops;
  ops.reserve(4 * static_cast<std::size_t>(model.element_count));
  for (int e = 0; e < model.element_count; ++e) {
    int a = model.element_node_a[e];
    int b = model.element_node_b[e];
    if (!renumber.empty()) {
      a = renumber[a];
      b = renumber[b];
    }
    // Y[a][a] += y, Y[b][b] += y, Y[a][b] -= y, Y[b][a] -= y, in this order.
    const StampOp four[] = {{a, a, 0, {part[e], true}},
                            {b, b, 0, {part[e], true}},
                            {a, b, 0, {part[e], false}},
                            {b, a, 0, {part[e], false}}};
    for (StampOp op : four) {
      op.sequence = static_cast<int>(ops.size());
      ops.push_back(op);
    }
  }
  std::sort(ops.begin(), ops.end(), [](const StampOp& x, const StampOp& y) {
    if (x.row != y.row) return x.row < y.row;
    if (x.column != y.column) return x.column < y.column;
    return x.sequence < y.sequence;
  });

  s.stamp_row.assign(n + 1, {});
  s.terms.reserve(ops.size());
  std::size_t i = 0;
  for (int row = 0; row <= n; ++row) {
    s.stamp_row[row].begin = static_cast<int>(s.stamp_column.size());
    while (i < ops.size() && ops[i].row == row) {
      const int column = ops[i].column;
      IndexRange range{static_cast<int>(s.terms.size()), 0};
      for (; i < ops.size() && ops[i].row == row && ops[i].column == column; ++i) {
        s.terms.push_back(ops[i].term);
      }
      range.end = static_cast<int>(s.terms.size());
      s.stamp_column.push_back(column);
      s.stamp_terms.push_back(range);
    }
    s.stamp_row[row].end = static_cast<int>(s.stamp_column.size());
  }
}

// Symbolic up-looking elimination: row i holds its stamped columns, and each
// pivot k of its pattern (k < i, met in increasing order) adds the upper
// pattern of row k. mark[c] == i says column c is in row i's pattern; the
// pivots still to visit wait in a min-heap (fill lands right of the pivot
// that makes it, so they come out in increasing order).
void FindFill(SparseStructure& s, const CancelToken* cancel) {
  const int n = s.node_count;
  s.lower.assign(n + 1, {});
  s.upper.assign(n + 1, {});
  s.has_column1.assign(n + 1, 0);
  std::vector<int> mark(n + 1, -1);
  std::vector<int> pending;  // min-heap of pivots k < i
  std::vector<int> upper;    // columns i..n of row i, unsorted
  for (int i = 2; i <= n; ++i) {
    ThrowIfCancelled(cancel);
    bool column1 = false;
    pending.clear();
    upper.clear();
    auto add = [&](int c) {
      if (c < 2 || mark[c] == i) return;
      mark[c] = i;
      if (c < i) {
        pending.push_back(c);
        std::push_heap(pending.begin(), pending.end(), std::greater<>());
      } else {
        upper.push_back(c);
      }
    };
    add(i);  // the pivot is always looked at
    for (int entry = s.stamp_row[i].begin; entry < s.stamp_row[i].end; ++entry) {
      const int c = s.stamp_column[entry];
      column1 = column1 || c == SOURCE_NODE;
      add(c);
    }
    s.lower[i].begin = static_cast<int>(s.lower_column.size());
    while (!pending.empty()) {
      std::pop_heap(pending.begin(), pending.end(), std::greater<>());
      const int k = pending.back();
      pending.pop_back();
      s.lower_column.push_back(k);
      column1 = column1 || s.has_column1[k];
      for (int u = s.upper[k].begin; u < s.upper[k].end; ++u) add(s.upper_column[u]);
    }
    s.lower[i].end = static_cast<int>(s.lower_column.size());
    std::sort(upper.begin(), upper.end());
    s.upper[i].begin = static_cast<int>(s.upper_column.size());
    s.upper_column.insert(s.upper_column.end(), upper.begin(), upper.end());
    s.upper[i].end = static_cast<int>(s.upper_column.size());
    s.has_column1[i] = column1;
    const bool stamped = s.stamp_row[i].begin < s.stamp_row[i].end;
    if (stamped || i == s.output_node) s.active_rows.push_back(i);
  }

  const int o = s.output_node;
  if (o < 2 || o > n) return;
  constexpr int kOutput = -2;  // a mark no row uses
  for (int u = s.upper[o].begin; u < s.upper[o].end; ++u) mark[s.upper_column[u]] = kOutput;
  for (int k = o + 1; k <= n; ++k) {
    if (mark[k] != kOutput) continue;
    s.output_pivots.push_back(k);
    for (int u = s.upper[k].begin; u < s.upper[k].end; ++u) mark[s.upper_column[u]] = kOutput;
  }
  for (int c = o; c <= n; ++c) {
    if (mark[c] == kOutput) s.output_columns.push_back(c);
  }
}

}  // namespace

SparseStructure AnalyseStructure(const CircuitModel& model) { return AnalyseStructure(model, {}); }

SparseStructure AnalyseStructure(const CircuitModel& model, std::span<const int> renumber) {
  return AnalyseStructure(model, renumber, nullptr);
}

SparseStructure AnalyseStructure(const CircuitModel& model, std::span<const int> renumber,
                                 const CancelToken* cancel) {
  SparseStructure s;
  s.node_count = std::max(model.node_count, -1);
  s.output_node = model.output_node;
  const bool output_renumbered = !renumber.empty() && s.output_node >= 0 &&
                                 s.output_node < static_cast<int>(renumber.size());
  if (output_renumbered) s.output_node = renumber[s.output_node];
  CollectStamps(model, CollectParts(model, s), renumber, s);
  FindFill(s, cancel);
  return s;
}

}  // namespace kiv
