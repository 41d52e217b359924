// The fast solver's elimination of one thread: the rows before the dense
// block along their pattern, several frequencies at once, one "lane" each,
// so that their divisions overlap in the processor (a ladder's elimination
// is one long chain of dependent divisions per frequency); then each frequency's dense
// block (dense_tail.h).
//
//   LaneElimination lanes(structure);        // structure from AnalyseStructure
//   lanes.Solve(frequencies, out);           // out[i] = the literal A(frequencies[i])
//
// Rows are eliminated "up-looking" (sparse_structure.h). The sparse path
// skips updates whose factor or pivot-row entry is an exact zero. That
// changes nothing (but a zero's sign) while every operand is finite: 0 * inf
// is NaN. So it checks each multiplier, pivot and pivot-row entry it uses;
// at the first one that is not finite it either knows the answer is NaN (see
// the rules in the .cpp) or hands the frequency to the dense tail from that
// row on, which makes every update the reduction makes. Where a frequency
// skips a pivot that another one uses, its lane multiplies zero by zero
// instead (y - 0 * 0 is y, bit for bit).
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "analysis/attenuation_batch.h"
#include "analysis/block_kernel.h"
#include "analysis/dense_tail.h"
#include "analysis/derivative_stamps.h"
#include "analysis/sparse_structure.h"
#include "model/complex_value.h"

namespace kiv {

class LaneElimination {
 public:
  static constexpr int kLanes = 8;

  // isa: the widest vectors to use. From AVX2 on, the lanes run in two
  // registers of four per value (StampRowWide, ApplyPivotWide,
  // NormaliseRowWide), and the dense tail in the set's own width; every set
  // gives the same bits.
  explicit LaneElimination(const SparseStructure& structure, VectorIsa isa = BestVectorIsa());

  // out[i] = the attenuation at frequencies[i], for every i.
  void Solve(std::span<const double> frequencies, std::span<Complex> out);

  // The same, and slopes[i] = A'/A (group_delay.h) from one more
  // right-hand side through the same elimination (lane_derivative.cpp), the
  // attenuations unchanged to the bit. Where that solve cannot be trusted
  // (a pivot the elimination skipped, a value that is not finite) the slope
  // is left as it was and i listed in unsolved(), for a solver of its own.
  // stamps: MakeDerivativeStamps of the same structure; it must outlive the
  // call.
  void Solve(std::span<const double> frequencies, std::span<Complex> out, std::span<Complex> slopes,
             const DerivativeStamps& stamps);
  // The frequencies of the last Solve with slopes that it left unsolved.
  const std::vector<int>& unsolved() const { return unsolved_; }

  // Frequencies so far that met a non-finite operand and resumed (for tests).
  long long resumed() const { return resumed_; }

  // Solve throws Cancelled soon after the token is cancelled (polled once
  // per row, and between panels of the dense block). nullptr: never.
  void WatchCancel(const CancelToken* token) {
    cancel_ = token;
    tail_.WatchCancel(token);
  }

  // The dense blocks' tiles are shared with the team (dense_tail.h).
  void ShareDenseBlock(BlockTeam* team) { tail_.ShareBlock(team); }

 private:
  // One complex value per lane, parts apart so the lane loops vectorise.
  struct Lanes {
    alignas(32) double re[kLanes];
    alignas(32) double im[kLanes];
  };
  struct LaneFlags {
    bool used[kLanes] = {};
  };
  enum class LaneState { kRunning, kAllNaN, kResumes };

  void SolveGroup(const double* frequencies, int count, Complex* out, Complex* slopes, int first);
  FinishedRows Finished(int lane) const;
  void Stamp(const double* frequencies);
  void StampWide(const double* frequencies);
  void StampLanes(const double* frequencies);
  void EliminateRow(int row);
  void StampRow(int row);
  void StampRowWide(int row);
  void ApplyPivot(int pivot, Lanes* target);
  void NormaliseRow(int row);
  void ApplyPivotWide(int pivot, Lanes* target);
  void NormaliseRowWide(int row);
  void CopyOutputRow(int row);
  bool EliminateQuickly();
  void DivideOutputRow(Complex* answer) const;
  void Fail(int lane, LaneState failure);

  // The derivative solve (lane_derivative.cpp): Y = U^T D U, the normalised
  // rows U and the pivots D as the elimination left them.
  void PrepareSlopes(const DerivativeStamps& stamps);
  void SlopesInLanes(const double* frequencies, const bool* wanted, Complex* slopes, bool* solved);
  bool SlopeWithBlock(int lane, double f, Complex& slope);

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
  int resume_row_[kLanes];  // the row where a lane met a non-finite operand
  int current_row_ = 0;     // the row being eliminated; n + 1 in the output row's continuation
  DenseTail tail_;
  long long resumed_ = 0;

  // Only with slopes: what the derivative solve reads and works in.
  bool keep_pivots_ = false;
  const DerivativeStamps* stamps_ = nullptr;
  std::vector<Lanes> pivot_;         // [row] the diagonal before normalising
  std::vector<int> slope_rows_;      // rows before the block the equations determine
  std::vector<int> slope_block_;     // the same in the block, block numbering
  std::vector<Lanes> dy_;            // [part] d/d(omega) of its admittance
  std::vector<Lanes> voltage_;       // [row] V
  std::vector<Lanes> slope_rhs_;     // [row] r, then U^-T r, D^-1 U^-T r and V'
  std::vector<Complex> voltage1_;    // [row] one lane's V, with a block
  std::vector<Complex> slope_rhs1_;  // [row] one lane's r ... V', with a block
  std::vector<int> unsolved_;
};

}  // namespace kiv
