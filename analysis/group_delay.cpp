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
// frequency costs one numeric factorisation and two triangular solves.
class DelaySolver {
 public:
  explicit DelaySolver(const CircuitModel& model)
      : model_(model), index_(UnknownIndexes(model)) {
    unknowns_ = static_cast<int>(std::count_if(index_.begin(), index_.end(),
                                               [](int i) { return i >= 0; }));
  }

  double operator()(double f) {
    const int o = model_.output_node;
    if (f == 0.0 || !std::isfinite(f) || o < SOURCE_NODE || o > model_.node_count) return NAN;
    if (o == SOURCE_NODE) return 0.0;  // the output is the source itself
    if (index_[o] < 0) return NAN;
    const double omega = f * TWO_PI;
    Assemble(omega);
    if (!analysed_) {
      lu_.analyzePattern(y_);
      analysed_ = true;
    }
    lu_.factorize(y_);
    if (lu_.info() != Eigen::Success) return NAN;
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
    const double tau = -(dv[index_[o]] / v[index_[o]]).imag();
    return std::isfinite(tau) ? tau : NAN;
  }

 private:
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

  // Y and b at omega, and b'. An element to the source moves its part to
  // the right-hand side (V1 = 1); one to ground stamps only its diagonal.
  void Assemble(double omega) {
    triplets_.clear();
    b_ = Vector::Zero(unknowns_);
    db_ = Vector::Zero(unknowns_);
    for (int e = 0; e < model_.element_count; ++e) {
      const Value y = Admittance(e, omega);
      const Value dy = AdmittanceDerivative(e, omega);
      const int node_a = model_.element_node_a[e], node_b = model_.element_node_b[e];
      for (const auto& [self, other] : {std::pair{node_a, node_b}, std::pair{node_b, node_a}}) {
        const int i = index_[self];
        if (i < 0) continue;
        triplets_.emplace_back(i, i, y);
        if (index_[other] >= 0) triplets_.emplace_back(i, index_[other], -y);
        if (other == SOURCE_NODE) {
          b_[i] += y;
          db_[i] += dy;
        }
      }
    }
    y_.resize(unknowns_, unknowns_);
    y_.setFromTriplets(triplets_.begin(), triplets_.end());
  }

  const CircuitModel& model_;
  std::vector<int> index_;  // [node] -> unknown number, or -1
  int unknowns_ = 0;
  std::vector<Eigen::Triplet<Value>> triplets_;
  Matrix y_;
  Vector b_, db_;
  Eigen::SparseLU<Matrix, Eigen::COLAMDOrdering<int>> lu_;
  bool analysed_ = false;
};

int ThreadCount(int requested, std::size_t chunks) {
  long long count = requested;
  if (count < 1) count = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::clamp<long long>(count, 1, std::max<long long>(chunks, 1)));
}

}  // namespace

std::vector<double> ComputeGroupDelays(const CircuitModel& model,
                                       std::span<const double> frequencies,
                                       const ProgressFn& progress, int threads) {
  std::vector<double> delays(frequencies.size(), NAN);
  if (frequencies.empty() || FindUnknownElementKind(model) || !HasUsableNodes(model)) {
    return delays;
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
        for (std::size_t i = begin; i < end; ++i) delays[i] = solve(frequencies[i]);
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
  if (progress) progress(total, total);
  return delays;
}

}  // namespace kiv
