// The per-frequency half of the fast solver: one workspace per thread, sized
// once for a circuit, then used for any number of frequencies without
// allocating.
//
//   EliminationWorkspace work(structure);   // structure from AnalyseStructure
//   Complex a = work.Solve(1e3);            // the literal ComputeAttenuation's value
//
// The sparse path skips updates whose factor or pivot-row entry is an exact
// zero. That changes nothing (but a zero's sign) while every operand is
// finite: 0 * inf is NaN. So it checks each multiplier, pivot and pivot-row
// entry it uses; at the first one that is not finite it either knows the
// answer is NaN (see the rules in the .cpp) or solves that frequency again
// on the dense path, which performs every update the reduction makes to the
// rows that matter.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/attenuation_batch.h"
#include "analysis/sparse_structure.h"
#include "model/complex_value.h"

namespace kiv {

class EliminationWorkspace {
 public:
  explicit EliminationWorkspace(const SparseStructure& structure);

  // A(f) = (-Y[o][o]) / Y[o][1] after the reduction: the value the literal
  // ComputeAttenuation gives for the same circuit (a zero's sign aside).
  Complex Solve(double f);

  // Solve throws Cancelled soon after the token is cancelled (polled once
  // per row). nullptr: never.
  void WatchCancel(const CancelToken* token) { cancel_ = token; }

  // How many frequencies so far needed the dense path (for tests).
  long long dense_solves() const { return dense_solves_; }

 private:
  enum class Outcome { kSolved, kAllNaN, kNeedsDense };

  Complex StampedEntry(int entry) const;
  Complex StampedValue(int row, int column) const;
  void ScatterStampedRow(int row);
  Outcome SolveSparse(Complex& attenuation);
  Complex SolveDense();
  void AllocateDense();

  const SparseStructure& s_;
  const CancelToken* cancel_ = nullptr;
  std::vector<Complex> y_;            // [part] admittance at this frequency
  std::vector<Complex> row_;          // [column] the row being eliminated
  std::vector<Complex> output_row_;   // [column] the output row after its own pivot
  std::vector<Complex> upper_value_;  // normalised pivot rows, along s_.upper_column
  std::vector<Complex> column1_;      // [row] normalised column-1 entry of a pivot row
  std::vector<char> pivot_used_;      // [row] the pivot passed the threshold test

  // Dense path, allocated the first time a frequency needs it.
  std::vector<Complex> dense_value_;      // pivot row i: columns i+1..n from dense_start_[i]
  std::vector<std::size_t> dense_start_;  // [row]
  std::vector<char> dense_row_finite_;    // [row] every entry of the pivot row is finite
  long long dense_solves_ = 0;
};

}  // namespace kiv
