#include "analysis/group_delay.h"

#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <exception>
#include <mutex>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>

#include "analysis/nodal_solver.h"

namespace kiv {
namespace {

using Value = std::complex<double>;
using Matrix = Eigen::SparseMatrix<Value, Eigen::ColMajor>;
using Vector = Eigen::Matrix<Value, Eigen::Dynamic, 1>;

constexpr std::size_t kChunk = 64;  // frequencies a thread takes at a time

// Which nodes are unknowns: those joined by elements to the source or to
// ground. A part of the circuit joined to neither floats (its equations are
// singular) and cannot reach the output anyway.
std::vector<int> UnknownIndexes(const CircuitModel& model) {
  const int n = model.node_count;
  std::vector<int> parent(n + 1);
  std::iota(parent.begin(), parent.end(), 0);
  auto root = [&parent](int x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  for (int e = 0; e < model.element_count; ++e) {
    parent[root(model.element_node_a[e])] = root(model.element_node_b[e]);
  }
  std::vector<int> index(n + 1, -1);
  int count = 0;
  for (int node = 2; node <= n; ++node) {
    const int r = root(node);
    if (r == root(GROUND_NODE) || r == root(SOURCE_NODE)) index[node] = count++;
  }
  return index;
}

// One thread's solver: the circuit's pattern is analysed once, then each
// frequency costs filling the matrix in place, one numeric factorisation
// and two triangular solves.
class DelaySolver {
 public:
  explicit DelaySolver(const CircuitModel& model)
      : model_(model), index_(UnknownIndexes(model)) {
    unknowns_ = static_cast<int>(std::count_if(index_.begin(), index_.end(),
                                               [](int i) { return i >= 0; }));
    BuildPattern();
  }

  // A'/A = -V'(output) / V(output); a part that is not finite is NaN.
  Value operator()(double f) {
    const Value none(NAN, NAN);
    const int o = model_.output_node;
    if (f == 0.0 || !std::isfinite(f) || o < SOURCE_NODE || o > model_.node_count) return none;
    if (o == SOURCE_NODE) return 0.0;  // the output is the source itself
    if (index_[o] < 0) return none;
    const double omega = f * TWO_PI;
    Assemble(omega);
    lu_.factorize(y_);
    if (lu_.info() != Eigen::Success) return none;
    const Vector v = lu_.solve(b_);
    // b' - Y' V, Y' and b' from the reactive elements only.
    Vector r = db_;
    for (int e = 0; e < model_.element_count; ++e) {
      const Value dy = AdmittanceDerivative(e, omega);
      if (dy == Value{}) continue;
      const Value across = Voltage(v, model_.element_node_a[e]) -
                           Voltage(v, model_.element_node_b[e]);
      const int a = index_[model_.element_node_a[e]], b = index_[model_.element_node_b[e]];
      if (a >= 0) r[a] -= dy * across;
      if (b >= 0) r[b] += dy * across;
    }
    const Vector dv = lu_.solve(r);
    const Value slope = -(dv[index_[o]] / v[index_[o]]);
    auto finite = [](double part) { return std::isfinite(part) ? part : NAN; };
    return {finite(slope.real()), finite(slope.imag())};
  }

 private:
  // Where an element's admittance goes: matrix slots (-1: none) and the
  // right-hand side (-1: not joined to the source).
  struct Stamp {
    int diagonal_a = -1, diagonal_b = -1;  // += y
    int coupling_ab = -1, coupling_ba = -1;  // -= y
    int source_row = -1;  // b += y, b' += y': the element joins this unknown to V1
  };

  Value Admittance(int e, double omega) const {
    const double value = model_.element_value[e];
    switch (model_.element_kind[e]) {
      case ELEMENT_INDUCTOR: return {0.0, -1.0 / (omega * value)};
      case ELEMENT_CAPACITOR: return {0.0, omega * value};
      default: return {1.0 / value, 0.0};
    }
  }

  // d/d(omega) of the admittance: j C, j / (omega^2 L), 0.
  Value AdmittanceDerivative(int e, double omega) const {
    const double value = model_.element_value[e];
    switch (model_.element_kind[e]) {
      case ELEMENT_INDUCTOR: return {0.0, 1.0 / (omega * omega * value)};
      case ELEMENT_CAPACITOR: return {0.0, value};
      default: return {};
    }
  }

  Value Voltage(const Vector& v, int node) const {
    if (node == SOURCE_NODE) return 1.0;
    return index_[node] >= 0 ? v[index_[node]] : Value{};
  }

  // The matrix's pattern, each element's slots in it, and the ordering. An
  // element to ground stamps only its diagonal; one to the source moves its
  // coupling to the right-hand side (V1 = 1).
  void BuildPattern() {
    std::vector<Eigen::Triplet<Value>> entries;
    for (int e = 0; e < model_.element_count; ++e) {
      const int a = index_[model_.element_node_a[e]], b = index_[model_.element_node_b[e]];
      if (a >= 0) entries.emplace_back(a, a, 1.0);
      if (b >= 0) entries.emplace_back(b, b, 1.0);
      if (a >= 0 && b >= 0) {
        entries.emplace_back(a, b, 1.0);
        entries.emplace_back(b, a, 1.0);
      }
    }
    y_.resize(unknowns_, unknowns_);
    y_.setFromTriplets(entries.begin(), entries.end());
    y_.makeCompressed();
    auto slot = [this](int row, int column) {
      return row < 0 || column < 0 ? -1 : static_cast<int>(&y_.coeffRef(row, column) - y_.valuePtr());
    };
    for (int e = 0; e < model_.element_count; ++e) {
      const int node_a = model_.element_node_a[e], node_b = model_.element_node_b[e];
      const int a = index_[node_a], b = index_[node_b];
      Stamp stamp{slot(a, a), slot(b, b), slot(a, b), slot(b, a), -1};
      if (node_b == SOURCE_NODE) stamp.source_row = a;
      if (node_a == SOURCE_NODE) stamp.source_row = b;
      stamps_.push_back(stamp);
    }
    if (unknowns_ > 0) lu_.analyzePattern(y_);
  }

  // Y and b at omega, and b'.
  void Assemble(double omega) {
    Value* values = y_.valuePtr();
    std::fill_n(values, y_.nonZeros(), Value{});
    b_ = Vector::Zero(unknowns_);
    db_ = Vector::Zero(unknowns_);
    for (int e = 0; e < model_.element_count; ++e) {
      const Value y = Admittance(e, omega);
      const Stamp& stamp = stamps_[e];
      for (int diagonal : {stamp.diagonal_a, stamp.diagonal_b}) {
        if (diagonal >= 0) values[diagonal] += y;
      }
      for (int coupling : {stamp.coupling_ab, stamp.coupling_ba}) {
        if (coupling >= 0) values[coupling] -= y;
      }
      if (stamp.source_row >= 0) {
        b_[stamp.source_row] += y;
        db_[stamp.source_row] += AdmittanceDerivative(e, omega);
      }
    }
  }

  const CircuitModel& model_;
  std::vector<int> index_;  // [node] -> unknown number, or -1
  int unknowns_ = 0;
  std::vector<Stamp> stamps_;  // [element]
  Matrix y_;
  Vector b_, db_;
  Eigen::SparseLU<Matrix, Eigen::COLAMDOrdering<int>> lu_;
};

int ThreadCount(int requested, std::size_t chunks) {
  long long count = requested;
  if (count < 1) count = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::clamp<long long>(count, 1, std::max<long long>(chunks, 1)));
}

}  // namespace

std::vector<Complex> ComputeLogSlopes(const CircuitModel& model,
                                      std::span<const double> frequencies,
                                      const ProgressFn& progress, int threads,
                                      const CancelToken* cancel) {
  ThrowIfCancelled(cancel);
  std::vector<Complex> slopes(frequencies.size(), Complex{NAN, NAN});
  if (frequencies.empty() || FindUnknownElementKind(model) || !HasUsableNodes(model)) {
    return slopes;
  }
  const long long total = static_cast<long long>(frequencies.size());
  std::atomic<std::size_t> next{0};
  std::atomic<long long> done{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  auto work = [&](bool reports) {
    try {
      DelaySolver solve(model);
      for (;;) {
        const std::size_t begin = next.fetch_add(kChunk);
        if (begin >= frequencies.size()) break;
        const std::size_t end = std::min(begin + kChunk, frequencies.size());
        for (std::size_t i = begin; i < end; ++i) {
          ThrowIfCancelled(cancel);
          const Value slope = solve(frequencies[i]);
          slopes[i] = {slope.real(), slope.imag()};
        }
        const long long finished = done.fetch_add(end - begin) + (end - begin);
        if (reports && progress) progress(finished, total);
      }
    } catch (...) {
      next.store(frequencies.size());  // the others stop at their next chunk
      const std::lock_guard<std::mutex> lock(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  const int count = ThreadCount(threads, (frequencies.size() + kChunk - 1) / kChunk);
  std::vector<std::thread> helpers;
  for (int t = 1; t < count; ++t) {
    try {
      helpers.emplace_back(work, false);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: those running share the work
    }
  }
  work(true);
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
  ThrowIfCancelled(cancel);  // a request that came as the last chunks ended
  if (progress) progress(total, total);
  return slopes;
}

std::vector<double> ComputeGroupDelays(const CircuitModel& model,
                                       std::span<const double> frequencies,
                                       const ProgressFn& progress, int threads,
                                       const CancelToken* cancel) {
  const std::vector<Complex> slopes =
      ComputeLogSlopes(model, frequencies, progress, threads, cancel);
  std::vector<double> delays(slopes.size());
  std::transform(slopes.begin(), slopes.end(), delays.begin(), [](Complex s) { return s.im; });
  return delays;
}

}  // namespace kiv
