// Zero shifting: partial removal of the pole at infinity, then the trap.
#include "design/elliptic_ladder_extraction.h"

#include <algorithm>

namespace kiv::design {

namespace {

// The search over every order gives up after this many traps tried
// (about 15 ms): the V shapes below find the ladders that exist, and an
// order that none of them gives is rarely found in a longer search.
constexpr int MAX_TRAP_STEPS = 500;

struct Remainder {
  PrecisePolynomial a;  // admittance numerator
  PrecisePolynomial b;  // admittance denominator
};

// One trap at omega from the admittance a / b; false when a value is not
// positive or the remainder has lost its pole at infinity.
bool RemoveTrap(const Remainder& in, const Precise& omega, Remainder& out, ExtractedArm& shunt,
                ExtractedArm& trap) {
  const PreciseComplex a = EvaluateAtJOmega(in.a, omega);
  const PreciseComplex b = EvaluateAtJOmega(in.b, omega);
  const PreciseComplex y = a / b;
  const Precise c = y.im / omega;
  if (!(c > 0)) return false;
  // a1 = a - c s b keeps the degree of a; its top must stay positive.
  PrecisePolynomial a1 = in.a;
  for (std::size_t i = 0; i < in.b.size(); ++i) a1[i + 1] -= c * in.b[i];
  if (!(a1.back() > 0)) return false;
  const PrecisePolynomial q = DivideBySquarePlus(a1, omega);
  // The tank's residue: 1/C_t = b(j w) / (j w q(j w)), real.
  const PreciseComplex qv = EvaluateAtJOmega(q, omega);
  const PreciseComplex residue = b / PreciseComplex{-omega * qv.im, omega * qv.re};
  const Precise inverse_ct = residue.re;
  if (!(inverse_ct > 0)) return false;
  PrecisePolynomial b1 = in.b;
  for (std::size_t i = 0; i < q.size() && i + 1 < b1.size(); ++i) b1[i + 1] -= inverse_ct * q[i];
  out.b = DivideBySquarePlus(b1, omega);
  out.a = q;
  if (out.b.empty() || out.a.size() != out.b.size() + 1) return false;
  shunt = {ExtractedArm::kShuntCapacitor, Precise(0), c};
  trap = {ExtractedArm::kSeriesTrap, inverse_ct / (omega * omega), 1 / inverse_ct};
  return true;
}

// The plain ladder that is left: poles at infinity removed whole, admittance
// and impedance in turn, down to the load.
bool RemovePlainLadder(Remainder r, ExtractedLadder& ladder) {
  bool admittance = true;
  while (r.b.size() > 1 || r.a.size() > 1) {
    if (r.a.size() != r.b.size() + 1) return false;
    const Precise v = r.a.back() / r.b.back();
    if (!(v > 0)) return false;
    ladder.arms.push_back(admittance ? ExtractedArm{ExtractedArm::kShuntCapacitor, 0, v}
                                     : ExtractedArm{ExtractedArm::kSeriesInductor, v, 0});
    PrecisePolynomial rest = r.a;
    for (std::size_t i = 0; i < r.b.size(); ++i) rest[i + 1] -= v * r.b[i];
    // In exact arithmetic the remainder is a constant at the end, else of one
    // degree below b (the next element is in the other kind of arm).
    rest.resize(r.b.size() == 1 ? 1 : r.b.size() - 1);
    if (r.b.size() == 1) {
      r.a = rest;
    } else {
      r.a = r.b;
      r.b = rest;
      admittance = !admittance;
    }
  }
  const Precise g = r.a[0] / r.b[0];
  if (!(g > 0)) return false;
  ladder.load_conductance = g;
  ladder.load_is_resistance = !admittance;
  return true;
}

bool Search(const Remainder& r, std::vector<Precise> left, ExtractedLadder& ladder, int& steps) {
  if (left.empty()) return RemovePlainLadder(r, ladder);
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (++steps > MAX_TRAP_STEPS) return false;
    Remainder next;
    ExtractedArm shunt, trap;
    if (!RemoveTrap(r, left[i], next, shunt, trap)) continue;
    const std::size_t kept = ladder.arms.size();
    ladder.arms.push_back(shunt);
    ladder.arms.push_back(trap);
    std::vector<Precise> rest = left;
    rest.erase(rest.begin() + i);
    if (Search(next, rest, ladder, steps)) return true;
    ladder.arms.resize(kept);
  }
  return false;
}

// The V-shaped order with the lowest zero at position p (of m): the next
// zeros go to its right and left in turn, each side rising outwards, the
// rest to the side with room once the other is full.
std::vector<Precise> VShapedOrder(const std::vector<Precise>& increasing, std::size_t p) {
  const std::size_t m = increasing.size();
  std::vector<Precise> left, right;  // each from the lowest outwards
  for (std::size_t i = 1; i < m; ++i) {
    const bool to_right = (i % 2 == 1 && right.size() < m - 1 - p) || left.size() == p;
    (to_right ? right : left).push_back(increasing[i]);
  }
  std::vector<Precise> order(left.rbegin(), left.rend());
  order.push_back(increasing[0]);
  order.insert(order.end(), right.begin(), right.end());
  return order;
}

bool ExtractInOrder(const Remainder& start, const std::vector<Precise>& order,
                    ExtractedLadder& ladder) {
  Remainder r = start;
  ladder.arms.clear();
  for (const Precise& w : order) {
    Remainder next;
    ExtractedArm shunt, trap;
    if (!RemoveTrap(r, w, next, shunt, trap)) return false;
    ladder.arms.push_back(shunt);
    ladder.arms.push_back(trap);
    r = next;
  }
  return RemovePlainLadder(r, ladder);
}

}  // namespace

ExtractedLadder ExtractLadderWithTraps(const PrecisePolynomial& numerator,
                                       const PrecisePolynomial& denominator,
                                       const std::vector<Precise>& zeros) {
  ExtractedLadder ladder;
  const Remainder start{numerator, denominator};
  const std::size_t m = zeros.size();
  if (m == 0) {
    ladder.found = RemovePlainLadder(start, ladder);
    return ladder;
  }
  // The V shapes, from the lowest zero in the middle outwards.
  for (std::size_t k = 0; k < 2 * m; ++k) {
    const std::size_t middle = (m - 1) / 2;
    const std::size_t p = k % 2 == 0 ? middle + k / 2 : middle - (k + 1) / 2;  // wraps: skipped
    if (p >= m) continue;
    if (ExtractInOrder(start, VShapedOrder(zeros, p), ladder)) {
      ladder.found = true;
      return ladder;
    }
  }
  // Then every order, depth first, within a bound.
  int steps = 0;
  ladder.arms.clear();
  ladder.found = Search(start, VShapedOrder(zeros, (m - 1) / 2), ladder, steps);
  if (!ladder.found) ladder.arms.clear();
  return ladder;
}

}  // namespace kiv::design
