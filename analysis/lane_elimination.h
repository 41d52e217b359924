// The sparse path of EliminationWorkspace run on several frequencies at
// once, one "lane" each, so that their divisions overlap in the processor
// (a ladder's elimination is one long chain of dependent divisions).
//
//   LaneElimination lanes(structure);
//   EliminationWorkspace single(structure);
//   lanes.Solve(frequencies, out, single);   // out[i] = single.Solve(frequencies[i])
//
// Each lane performs exactly the operations of the single-frequency sparse
// path on its own values. Where a frequency skips a pivot that another one
// uses, its lane multiplies zero by zero instead (y - 0 * 0 is y, bit for
// bit). A lane that meets a non-finite operand is finished by the single
// workspace, NaN rules and dense path included.
#pragma once

#include <span>
#include <vector>

#include "analysis/elimination_workspace.h"
#include "analysis/sparse_structure.h"
#include "model/complex_value.h"

namespace kiv {

class LaneElimination {
 public:
  static constexpr int kLanes = 4;

  // wide_vectors: the AVX2 path (the same bits as the baseline path, sooner).
  explicit LaneElimination(const SparseStructure& structure,
                           bool wide_vectors = CpuHasWideVectors());

  // The processor runs the AVX2 path.
  static bool CpuHasWideVectors();

  // out[i] = the attenuation at frequencies[i], for every i; the last few
  // frequencies, fewer than a full set of lanes, go to single.
  void Solve(std::span<const double> frequencies, std::span<Complex> out,
             EliminationWorkspace& single);

  // Solve throws Cancelled soon after the token is cancelled (polled once
  // per row). nullptr: never.
  void WatchCancel(const CancelToken* token) { cancel_ = token; }

 private:
  // One complex value per lane, parts apart so the lane loops vectorise.
  struct Lanes {
    alignas(32) double re[kLanes];
    alignas(32) double im[kLanes];
  };
  struct LaneFlags {
    bool used[kLanes] = {};
  };
  enum class LaneState { kRunning, kAllNaN, kNeedsSingle };

  void SolveGroup(const double* frequencies, Complex* out, EliminationWorkspace& single);
  void Stamp(const double* frequencies);
  void EliminateRow(int row);
  void ApplyPivot(int pivot, Lanes* target);
  void NormaliseRow(int row);
  void ApplyPivotWide(int pivot, Lanes* target);
  void NormaliseRowWide(int row);
  void CopyOutputRow(int row);
  void Fail(int lane, LaneState failure);

  const SparseStructure& s_;
  const bool wide_;
  const CancelToken* cancel_ = nullptr;
  std::vector<Lanes> y_;               // [part] admittance in each lane
  std::vector<Lanes> row_;             // [column] the row being eliminated
  std::vector<Lanes> output_row_;      // [column] the output row after its own pivot
  std::vector<Lanes> upper_value_;     // normalised pivot rows, along s_.upper_column
  std::vector<Lanes> column1_;         // [row] normalised column-1 entries
  std::vector<LaneFlags> pivot_used_;  // [row] the pivot passed the test, per lane
  LaneState state_[kLanes];
};

}  // namespace kiv
