// The elliptic rational function from complete elliptic integrals and
// Jacobi elliptic functions, after the Jacobi-function formulation of the
// elliptic approximation (zeros at cd((2i-1)K/n), poles of the loss at
// j cd((u_i - j v0) K)). The Jacobi functions come from the cosine through
// the Landen moduli of k, computed once: a few products per value where a
// general routine would take an AGM and an arcsine per level.
#include "design/elliptic_characteristic.h"

#include <boost/math/constants/constants.hpp>
#include <boost/math/special_functions/ellint_1.hpp>
#include <boost/math/special_functions/ellint_rf.hpp>
#include <cmath>

namespace kiv::design {

namespace {

// Made at first use, not before main: an allocation that fails before main
// cannot end with kiv's out-of-memory message.
const Precise& Pi() {
  static const Precise value = boost::math::constants::pi<Precise>();
  return value;
}

// Where the complement of the nome is the smaller one, k' is computed from
// it instead: the product converges fast either way and the modulus near 1
// keeps its digits in k'.
const Precise NOME_SWITCH = 0.3;

// K(k) from the complement, so that k near 1 loses nothing: K = RF(0, k'^2, 1).
Precise CompleteIntegral(const Precise& kp) {
  return boost::math::ellint_rf(Precise(0), kp * kp, Precise(1));
}

// k = 4 sqrt(q) prod_m ((1 + q^2m) / (1 + q^(2m-1)))^4.
Precise ModulusFromNome(const Precise& q) {
  const Precise tiny = std::numeric_limits<Precise>::epsilon() / 16;
  Precise product = 1;
  Precise q_odd = q;  // q^(2m-1)
  for (int m = 1; m < 1000 && q_odd > tiny; ++m) {
    const Precise q_even = q_odd * q;
    const Precise f = (1 + q_even) / (1 + q_odd);
    product *= (f * f) * (f * f);
    q_odd = q_even * q;
  }
  return 4 * sqrt(q) * product;
}

// The descending Landen moduli k_1 > k_2 > ... of k, down to where they
// no longer matter: k_(m+1) = (k_m / (1 + k_m'))^2, starting from k' given
// (near k = 1 it is the accurate one).
std::vector<Precise> LandenModuli(const Precise& k, const Precise& kp) {
  const Precise tiny = std::numeric_limits<Precise>::epsilon();
  std::vector<Precise> v;
  Precise m = k, mp = kp;
  while (m > tiny && v.size() < 64) {
    const Precise f = m / (1 + mp);
    m = f * f;
    mp = sqrt((1 - m) * (1 + m));
    v.push_back(m);
  }
  return v;
}

PreciseComplex Add(const PreciseComplex& a, const Precise& b) { return {a.re + b, a.im}; }

// From the cosine (cd) or sine (sn) of u pi/2, the modulus-0 limit, up
// through the Landen moduli: w <- (1 + v) w / (1 + v w^2). The argument is
// in units of K: cd(u K, k) for complex u.
PreciseComplex AscendLanden(PreciseComplex w, const std::vector<Precise>& v) {
  for (std::size_t i = v.size(); i-- > 0;) {
    const PreciseComplex w2 = w * w;
    w = PreciseComplex{(1 + v[i]) * w.re, (1 + v[i]) * w.im} /
        Add(PreciseComplex{v[i] * w2.re, v[i] * w2.im}, Precise(1));
  }
  return w;
}

// cd((x + j y) K, k): cos((x + j y) pi/2) = cos a cosh b - j sin a sinh b.
PreciseComplex CdInUnitsOfK(const Precise& x, const Precise& y, const std::vector<Precise>& v) {
  const Precise a = x * Pi() / 2, b = y * Pi() / 2;
  return AscendLanden({cos(a) * cosh(b), -sin(a) * sinh(b)}, v);
}

// sn(j y K, k), purely imaginary: sin(j y pi/2) = j sinh(y pi/2).
PreciseComplex SnOfImaginaryInUnitsOfK(const Precise& y, const std::vector<Precise>& v) {
  return AscendLanden({Precise(0), sinh(y * Pi() / 2)}, v);
}

PreciseComplex SquareRootLeft(const PreciseComplex& z) {
  const Precise magnitude = sqrt(z.re * z.re + z.im * z.im);
  if (magnitude == 0) return {Precise(0), Precise(0)};
  const Precise t = sqrt((magnitude + abs(z.re)) / 2);
  PreciseComplex r = z.re >= 0 ? PreciseComplex{t, z.im / (2 * t)}
                               : PreciseComplex{abs(z.im) / (2 * t), z.im >= 0 ? t : Precise(-t)};
  if (r.re > 0 || (r.re == 0 && r.im < 0)) r = {-r.re, -r.im};
  return r;
}

PreciseComplex Conjugate(const PreciseComplex& z) { return {z.re, -z.im}; }

}  // namespace

Precise NomeLogarithm(const Precise& eps, const Precise& eps_s) {
  const Precise k1 = eps / eps_s;
  const Precise k1p = sqrt((1 - k1) * (1 + k1));
  return -Pi() * CompleteIntegral(k1) / CompleteIntegral(k1p);
}

void ModulusOfOrder(int order, const Precise& log_q1, Precise& k, Precise& kp) {
  const Precise log_q = log_q1 / order;
  if (exp(log_q) <= NOME_SWITCH) {
    k = ModulusFromNome(exp(log_q));
    kp = sqrt((1 - k) * (1 + k));
  } else {
    kp = ModulusFromNome(exp(Pi() * Pi() / log_q));
    k = sqrt((1 - kp) * (1 + kp));
  }
}

std::string CheckEllipticRequirement(const Approximation& approximation, Precise& eps,
                                     Precise& eps_s) {
  if (approximation.order < 1 || approximation.order > MAX_ORDER)
    return "The order must be from 1 to " + std::to_string(MAX_ORDER) + ".";
  if (!(approximation.ripple_db > 0) || !std::isfinite(approximation.ripple_db))
    return "The pass-band ripple must be above 0 dB.";
  if (!(approximation.stopband_db > approximation.ripple_db) ||
      !std::isfinite(approximation.stopband_db))
    return "The stop band's attenuation must be above the pass-band ripple.";
  // 10^(x/10) - 1 = expm1(x ln10 / 10), exact for a small ripple.
  const Precise ln10_10 = log(Precise(10)) / 10;
  eps = sqrt(expm1(Precise(approximation.ripple_db) * ln10_10));
  eps_s = sqrt(expm1(Precise(approximation.stopband_db) * ln10_10));
  return {};
}

void FormMap(EllipticForm form, const Precise& lowest_zero, const Precise& k, Precise& a,
             Precise& b, Precise& c) {
  const Precise highest = 1 / (k * lowest_zero);
  c = form == EllipticForm::kLowestReflectionZeroAtDc ? lowest_zero * lowest_zero : Precise(0);
  b = (1 - c) / (highest * highest - 1);
  a = b * highest * highest;
}

Precise EdgeOfOrder(int order, EllipticForm form, const Precise& log_q1) {
  Precise k, kp;
  ModulusOfOrder(order, log_q1, k, kp);
  const Precise w2 = 1 / (k * k);
  if (order % 2 == 1 || form == EllipticForm::kStandard) return sqrt(w2);
  const Precise lowest =
      CdInUnitsOfK(Precise(order - 1) / order, Precise(0), LandenModuli(k, kp)).re;
  Precise a, b, c;
  FormMap(form, lowest, k, a, b, c);
  return sqrt((w2 - c) / (a - b * w2));
}

EllipticCharacteristic MakeEllipticCharacteristic(const Approximation& approximation) {
  EllipticCharacteristic e;
  Precise eps_s;
  e.error = CheckEllipticRequirement(approximation, e.eps, eps_s);
  if (!e.error.empty()) return e;
  const int n = approximation.order;
  e.order = n;
  e.form = n % 2 == 0 ? approximation.form : EllipticForm::kStandard;
  ModulusOfOrder(n, NomeLogarithm(e.eps, eps_s), e.k, e.kp);
  const Precise k1 = e.eps / eps_s;
  e.k1p = sqrt((1 - k1) * (1 + k1));
  e.big_k1 = CompleteIntegral(e.k1p);

  e.landen = LandenModuli(e.k, e.kp);
  for (int i = 1; i <= n / 2; ++i)
    e.zeros.push_back(CdInUnitsOfK(Precise(2 * i - 1) / n, Precise(0), e.landen).re);
  // R_n(1)^2 = 1 sets the constant.
  Precise at_one = 1;
  for (const Precise& z : e.zeros) {
    const Precise pole = 1 / (e.k * z);
    at_one *= (1 - z * z) / (1 - pole * pole);
  }
  e.scale = 1 / abs(at_one);

  if (e.form != EllipticForm::kStandard) FormMap(e.form, e.zeros.back(), e.k, e.a, e.b, e.c);
  return e;
}

Precise EllipticCharacteristic::LossDb(const Precise& omega) const {
  const Precise x = omega * omega;
  const Precise w2 = (a * x + c) / (1 + b * x);
  Precise r = order % 2 == 1 ? Precise(omega * scale) : scale;
  for (const Precise& z : zeros) {
    const Precise pole = 1 / (k * z);
    const Precise below = w2 - pole * pole;
    if (below == 0) return std::numeric_limits<Precise>::infinity();
    r *= (w2 - z * z) / below;
  }
  return 10 * log10(1 + eps * eps * r * r);
}

std::vector<Precise> EllipticCharacteristic::TransmissionZeros() const {
  std::vector<Precise> result;
  const std::size_t kept = form == EllipticForm::kStandard ? zeros.size() : zeros.size() - 1;
  // z_i decrease, so the poles 1/(k z_i) increase; the form drops the last.
  for (std::size_t i = 0; i < kept; ++i) {
    const Precise pole = 1 / (k * zeros[i]);
    const Precise w2 = pole * pole;
    result.push_back(sqrt((w2 - c) / (a - b * w2)));
  }
  return result;
}

Precise EllipticCharacteristic::StopbandEdge() const {
  const Precise w2 = 1 / (k * k);
  return sqrt((w2 - c) / (a - b * w2));
}

std::vector<PreciseComplex> EllipticCharacteristic::LossRoots(const Precise& inverse_eps_x) const {
  const int n = order;
  // v0 = F(atan(1/eps_x), k1') / (n K1): where R_n = +-j/eps_x.
  const Precise v0 = boost::math::ellint_1(k1p, Precise(atan(inverse_eps_x))) / (n * big_k1);
  std::vector<PreciseComplex> roots;
  for (int i = 1; i <= n / 2; ++i) {
    const PreciseComplex cd = CdInUnitsOfK(Precise(2 * i - 1) / n, -v0, landen);
    PreciseComplex p{-cd.im, cd.re};  // j cd
    if (p.re > 0) p = {-p.re, -p.im};
    roots.push_back(p);
    roots.push_back(Conjugate(p));
  }
  if (n % 2 == 1) {
    const PreciseComplex sn = SnOfImaginaryInUnitsOfK(v0, landen);
    roots.push_back({-sn.im, Precise(0)});  // j sn(j v0 K)
  }
  if (form == EllipticForm::kStandard) return roots;

  // The form's roots: s^2 = -w^2 maps as s_new^2 = (s_n^2 + c) / (a + b s_n^2).
  std::vector<PreciseComplex> mapped;
  for (std::size_t i = 0; i < roots.size(); i += 2) {
    const PreciseComplex& p = roots[i];
    const PreciseComplex p2{p.re * p.re - p.im * p.im, 2 * p.re * p.im};
    const PreciseComplex s2 =
        PreciseComplex{p2.re + c, p2.im} / PreciseComplex{a + b * p2.re, b * p2.im};
    const PreciseComplex s = SquareRootLeft(s2);
    mapped.push_back(s);
    mapped.push_back(s.im == 0 ? s : Conjugate(s));
  }
  return mapped;
}

}  // namespace kiv::design
