// Zero shifting: partial removal of the pole at infinity, then the trap.
#include "design/elliptic_ladder_extraction.h"

namespace kiv::design {

namespace {

// An order of trial that is left once it has cost this many steps: the
// search over orders of up to nine zeros ends in a few steps in practice.
constexpr int MAX_TRAP_STEPS = 100000;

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

}  // namespace

ExtractedLadder ExtractLadderWithTraps(const PrecisePolynomial& numerator,
                                       const PrecisePolynomial& denominator,
                                       const std::vector<Precise>& zeros) {
  // Highest zeros at the ends, the lowest in the middle: from the sorted
  // list (increasing), the highest first, then alternately at either end.
  std::vector<Precise> sorted(zeros.rbegin(), zeros.rend());
  std::vector<Precise> order(sorted.size());
  std::size_t front = 0, back = sorted.size();
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i % 2 == 0)
      order[front++] = sorted[i];
    else
      order[--back] = sorted[i];
  }
  ExtractedLadder ladder;
  int steps = 0;
  ladder.found = Search({numerator, denominator}, order, ladder, steps);
  if (!ladder.found) ladder.arms.clear();
  return ladder;
}

}  // namespace kiv::design
