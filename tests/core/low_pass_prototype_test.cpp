#include "design/low_pass_prototype.h"

#include <gtest/gtest.h>

#include <boost/math/quadrature/gauss.hpp>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "model/new_circuit_model.h"
#include "prototype_ladder_circuit.h"

namespace kiv::design {
namespace {

using LossFn = std::function<long double(long double omega)>;  // 10 log10 D(omega^2)

constexpr double kLevelToleranceDb = 1e-6;
const std::vector<double> kOmegas = {1e-3, 0.1,  0.3, 0.5, 0.7, 0.8, 0.9, 0.95, 0.99, 1.0,
                                     1.01, 1.05, 1.1, 1.3, 1.6, 2.0, 3.0, 5.0,  10.0, 30.0};

long double Db(long double power_ratio) { return 10 * std::log10(power_ratio); }

// References, each from the approximation's own definition.
LossFn ButterworthLoss(int n) {
  return [n](long double w) { return Db(1 + std::pow(w, 2.0L * n)); };
}

long double ChebyshevT(int n, long double w) {
  if (std::fabs(w) <= 1) return std::cos(n * std::acos(w));
  return std::cosh(n * std::acosh(std::fabs(w)));  // even in w for the squares used here
}
long double EpsilonSquared(double ripple_db) { return std::pow(10.0L, ripple_db / 10.0L) - 1; }
LossFn ChebyshevLoss(int n, double ripple_db) {
  const long double eps2 = EpsilonSquared(ripple_db);
  return [=](long double w) { return Db(1 + eps2 * ChebyshevT(n, w) * ChebyshevT(n, w)); };
}

// |theta_n(jw)|^2 / theta_n(0)^2 of the reverse Bessel polynomial, whose
// -3.01 dB frequency is found here by bisection.
LossFn BesselLoss(int n) {
  std::vector<long double> b(n + 1);
  for (int k = 0; k <= n; ++k) {
    long double c = 1;  // (2n - k)! / (2^(n-k) k! (n-k)!)
    for (int i = n - k + 1; i <= 2 * n - k; ++i) c *= i;
    for (int i = 2; i <= k; ++i) c /= i;
    c /= std::pow(2.0L, n - k);
    b[k] = c;
  }
  const auto ratio = [b, n](long double w) {
    long double re = 0, im = 0, power = 1;  // sum b_k (jw)^k
    for (int k = 0; k <= n; ++k, power *= w) {
      const long double term = b[k] * power;
      switch (k % 4) {
        case 0:
          re += term;
          break;
        case 1:
          im += term;
          break;
        case 2:
          re -= term;
          break;
        default:
          im -= term;
          break;
      }
    }
    return (re * re + im * im) / (b[0] * b[0]);
  };
  long double low = 0, high = 10;
  for (int i = 0; i < 200; ++i) {
    const long double mid = (low + high) / 2;
    (ratio(mid) < 2 ? low : high) = mid;
  }
  const long double w0 = (low + high) / 2;
  return [ratio, w0](long double w) { return Db(ratio(w * w0)); };
}

// Papoulis's L_n(w^2) = integral from -1 to 2w^2 - 1 of g(u) du, by Gauss
// quadrature of g evaluated by the Legendre recurrence (exact: g is a
// polynomial of degree below 30).
LossFn LegendreLoss(int n) {
  const int k = n % 2 == 1 ? (n - 1) / 2 : (n - 2) / 2;
  const auto g = [n, k](long double u) {
    long double previous = 0, current = 1, sum = 0;  // P_(i-1), P_i
    for (int i = 0; i <= k; ++i) {
      const bool used = n % 2 == 1 || i % 2 == k % 2;
      if (used) sum += (2 * i + 1) * current;
      const long double next = ((2 * i + 1) * u * current - i * previous) / (i + 1);
      previous = current;
      current = next;
    }
    if (n % 2 == 1) return sum * sum / (2.0L * (k + 1) * (k + 1));
    return (u + 1) * sum * sum / ((k + 1.0L) * (k + 2.0L));
  };
  return [g](long double w) {
    const long double l =
        boost::math::quadrature::gauss<long double, 15>::integrate(g, -1.0L, 2 * w * w - 1);
    return Db(1 + l);
  };
}

struct Termination {
  double load;
  FirstElement first;
};

// The ladder, analysed by the exact solver, reads the approximation's loss
// plus the terminations' mismatch at DC, where source and load meet
// through the ladder directly: 10 log10 D(w^2) - 10 log10 D(0) + mismatch.
void ExpectLadderReadsLoss(const Approximation& a, const Termination& t, const LossFn& loss) {
  SCOPED_TRACE("order " + std::to_string(a.order) + ", RL/Rs " + std::to_string(t.load) +
               (t.first == FirstElement::kShunt ? ", shunt first" : ", series first"));
  const PrototypeResult p = SynthesiseLowPass(a, t.load, t.first);
  ASSERT_TRUE(p.ok()) << p.error;
  ASSERT_EQ(static_cast<int>(p.prototype.arms.size()), a.order);
  EXPECT_EQ(p.prototype.arms[0].series, t.first == FirstElement::kSeries);
  for (const PrototypeArm& arm : p.prototype.arms) {
    EXPECT_GT(arm.series ? arm.inductance : arm.capacitance, 0);
    EXPECT_EQ(arm.series ? arm.capacitance : arm.inductance, 0);
  }
  const long double r = t.load;
  const long double mismatch_db = Db((1 + r) * (1 + r) / (4 * r));
  const long double dc_db = loss(0);
  EXPECT_NEAR(p.prototype.flat_factor, std::pow(10.0L, (dc_db - mismatch_db) / 10), 1e-12);

  auto model = NewCircuitModel();
  test::PutPrototype(*model, p.prototype);
  const std::vector<double> level = test::PrototypeLevelsDb(*model, p.prototype.load, kOmegas);
  for (std::size_t i = 0; i < kOmegas.size(); ++i) {
    const long double expected = loss(kOmegas[i]) - dc_db + mismatch_db;
    EXPECT_NEAR(level[i], expected, kLevelToleranceDb) << "at " << kOmegas[i] << " rad/s";
    EXPECT_NEAR(ApproximationLossDb(a, kOmegas[i]), loss(kOmegas[i]), 1e-9)
        << "at " << kOmegas[i] << " rad/s";
  }
}

// Equal and unequal terminations, both first elements. An even order's
// ladder realises RL <= Rs with a shunt first element and RL >= Rs with a
// series one (refusals below), so those take the ratio on their side.
std::vector<Termination> TerminationsFor(int order) {
  std::vector<Termination> t;
  for (FirstElement first : {FirstElement::kShunt, FirstElement::kSeries}) {
    t.push_back({1.0, first});
    for (double r : {0.37, 4.5}) {
      const bool realisable = order % 2 == 1 || (first == FirstElement::kShunt) == (r < 1);
      if (realisable) t.push_back({r, first});
    }
  }
  return t;
}

TEST(LowPassPrototype, ButterworthLadderReadsItsLossAtEveryOrder) {
  for (int n = 1; n <= MAX_ORDER; ++n)
    for (const Termination& t : TerminationsFor(n))
      ExpectLadderReadsLoss({Response::kButterworth, n}, t, ButterworthLoss(n));
}

TEST(LowPassPrototype, BesselLadderReadsItsLossAtEveryOrder) {
  for (int n = 1; n <= MAX_ORDER; ++n)
    for (const Termination& t : TerminationsFor(n))
      ExpectLadderReadsLoss({Response::kBessel, n}, t, BesselLoss(n));
}

TEST(LowPassPrototype, LegendreLadderReadsItsLossAtEveryOrder) {
  for (int n = 1; n <= MAX_ORDER; ++n)
    for (const Termination& t : TerminationsFor(n))
      ExpectLadderReadsLoss({Response::kLegendre, n}, t, LegendreLoss(n));
}

// Nearly equal terminations: F's zeros crowd around the origin (a double
// zero there for an even-order Legendre ladder between equal ones), where a
// root search easily lets two of them meet.
TEST(LowPassPrototype, NearlyEqualTerminationsGiveTheirOwnLadder) {
  for (double r : {1 + 1e-6, 1 + 1e-12, 1 - 1e-9})
    for (int n : {3, 4, 9, 10, 19, 20}) {
      const FirstElement first = r > 1 ? FirstElement::kSeries : FirstElement::kShunt;
      ExpectLadderReadsLoss({Response::kLegendre, n}, {r, first}, LegendreLoss(n));
      ExpectLadderReadsLoss({Response::kBessel, n}, {r, first}, BesselLoss(n));
      ExpectLadderReadsLoss({Response::kButterworth, n}, {r, first}, ButterworthLoss(n));
    }
}

// The definition above, anchored on the polynomials Papoulis and Fukada
// published: L_2 = x^2, L_3 = 3x^3 - 3x^2 + x, L_4 = 6x^4 - 8x^3 + 3x^2,
// L_5 = 20x^5 - 40x^4 + 28x^3 - 8x^2 + x (x = w^2).
TEST(LowPassPrototype, LegendreLossIsThePublishedPolynomialAtLowOrders) {
  const std::vector<std::vector<long double>> published = {
      {0, 0, 1}, {0, 1, -3, 3}, {0, 0, 3, -8, 6}, {0, 1, -8, 28, -40, 20}};
  for (int n = 2; n <= 5; ++n)
    for (long double w : {0.2L, 0.7L, 1.0L, 1.9L}) {
      long double l = 0, power = 1;
      for (long double c : published[n - 2]) l += c * power, power *= w * w;
      EXPECT_NEAR(LegendreLoss(n)(w), Db(1 + l), 1e-12) << "order " << n << " at " << w;
    }
}

// The largest RL/Rs an even-order Chebyshev ladder with a shunt first
// element realises: 4r / (1 + r)^2 = 1 / (1 + eps^2), Matthaei's
// 1 / coth^2(beta / 4).
long double ChebyshevShuntBound(double ripple_db) {
  const long double beta =
      std::log(1 / std::tanh(ripple_db * std::numbers::ln10_v<long double> / 40));
  const long double t = std::tanh(beta / 4);
  return t * t;
}

TEST(LowPassPrototype, ChebyshevLadderReadsItsLossAtEveryOrderAndRipple) {
  for (double ripple : {0.01, 0.1, 1.0, 3.0}) {
    SCOPED_TRACE("ripple " + std::to_string(ripple) + " dB");
    const double bound = static_cast<double>(ChebyshevShuntBound(ripple));
    for (int n = 1; n <= MAX_ORDER; ++n) {
      std::vector<Termination> terminations = TerminationsFor(n);
      if (n % 2 == 0)  // at the bound (K = 1) and beyond it
        terminations = {{bound, FirstElement::kShunt},
                        {0.5 * bound, FirstElement::kShunt},
                        {1 / bound, FirstElement::kSeries},
                        {3 / bound, FirstElement::kSeries}};
      for (const Termination& t : terminations)
        ExpectLadderReadsLoss({Response::kChebyshev, n, ripple}, t, ChebyshevLoss(n, ripple));
    }
  }
}

// The element values of the tables, from their closed forms.
TEST(LowPassPrototype, ButterworthEqualTerminationsGiveTheClosedFormValues) {
  for (int n : {1, 2, 3, 4, 7, 10, 15, 19, 20})
    for (FirstElement first : {FirstElement::kShunt, FirstElement::kSeries}) {
      const PrototypeResult p = SynthesiseLowPass({Response::kButterworth, n}, 1.0, first);
      ASSERT_TRUE(p.ok()) << p.error;
      for (int k = 1; k <= n; ++k) {
        const PrototypeArm& arm = p.prototype.arms[k - 1];
        const long double g = 2 * std::sin((2 * k - 1) * std::numbers::pi_v<long double> / (2 * n));
        EXPECT_NEAR(arm.series ? arm.inductance : arm.capacitance, g, 1e-14 * g)
            << "order " << n << ", g" << k;
      }
    }
}

// Matthaei, Young and Jones: beta = ln coth(ripple / 17.37), gamma =
// sinh(beta / 2n), a_k = sin((2k - 1) pi / 2n), b_k = gamma^2 + sin^2(k pi / n),
// g1 = 2 a1 / gamma, g_k = 4 a_(k-1) a_k / (b_(k-1) g_(k-1)); the load
// g_(n+1) is 1 for odd n and coth^2(beta / 4) (a conductance after a series
// inductor) for even n.
TEST(LowPassPrototype, ChebyshevGivesTheClosedFormValues) {
  for (double ripple : {0.01, 0.1, 0.5, 1.0, 3.0})
    for (int n : {1, 2, 3, 4, 5, 8, 9, 12, 15, 19, 20}) {
      const long double pi = std::numbers::pi_v<long double>;
      const long double beta =
          std::log(1 / std::tanh(ripple * std::numbers::ln10_v<long double> / 40));
      const long double gamma = std::sinh(beta / (2 * n));
      std::vector<long double> g(n + 1);
      const auto a = [&](int k) { return std::sin((2 * k - 1) * pi / (2 * n)); };
      const auto b = [&](int k) { return gamma * gamma + std::pow(std::sin(k * pi / n), 2); };
      g[1] = 2 * a(1) / gamma;
      for (int k = 2; k <= n; ++k) g[k] = 4 * a(k - 1) * a(k) / (b(k - 1) * g[k - 1]);
      const long double load_conductance = n % 2 == 1 ? 1 : std::pow(1 / std::tanh(beta / 4), 2);
      const PrototypeResult p =
          SynthesiseLowPass({Response::kChebyshev, n, ripple},
                            static_cast<double>(1 / load_conductance), FirstElement::kShunt);
      ASSERT_TRUE(p.ok()) << p.error << " (order " << n << ", ripple " << ripple << ")";
      for (int k = 1; k <= n; ++k) {
        const PrototypeArm& arm = p.prototype.arms[k - 1];
        EXPECT_NEAR(arm.series ? arm.inductance : arm.capacitance, g[k], 1e-12 * g[k])
            << "order " << n << ", ripple " << ripple << ", g" << k;
      }
    }
}

double NumberAfter(const std::string& text, const std::string& prefix) {
  EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
  return std::stod(text.substr(prefix.size()));
}

TEST(LowPassPrototype, EvenChebyshevBetweenEqualTerminationsIsRefusedWithWhatWorks) {
  for (FirstElement first : {FirstElement::kShunt, FirstElement::kSeries})
    for (int n : {2, 4, 20}) {
      const Approximation a{Response::kChebyshev, n, 0.5};
      const PrototypeResult p = SynthesiseLowPass(a, 1.0, first);
      ASSERT_FALSE(p.ok());
      EXPECT_NE(p.error.find("Chebyshev"), std::string::npos) << p.error;
      ASSERT_EQ(p.choices.size(), 3u);
      EXPECT_EQ(p.choices[0], n < MAX_ORDER ? "order " + std::to_string(n + 1) : "order 19");
      const long double bound = ChebyshevShuntBound(0.5);
      const bool shunt = first == FirstElement::kShunt;
      const double own = NumberAfter(p.choices[1], "RL/Rs = ");
      EXPECT_NEAR(own, shunt ? bound : 1 / bound, 1e-14 * own);
      const std::string other_first =
          shunt ? " with the first element series" : " with the first element shunt";
      ASSERT_GE(p.choices[2].size(), other_first.size());
      EXPECT_EQ(p.choices[2].substr(p.choices[2].size() - other_first.size()), other_first);
      const double other = NumberAfter(p.choices[2], "RL/Rs = ");
      EXPECT_NEAR(other, shunt ? 1 / bound : bound, 1e-14 * other);
      // Each printed ratio reads back to a ladder, with its first element.
      EXPECT_TRUE(SynthesiseLowPass(a, own, first).ok());
      const FirstElement flipped = shunt ? FirstElement::kSeries : FirstElement::kShunt;
      EXPECT_TRUE(SynthesiseLowPass(a, other, flipped).ok());
      Approximation odd = a;
      odd.order = n < MAX_ORDER ? n + 1 : n - 1;
      EXPECT_TRUE(SynthesiseLowPass(odd, 1.0, first).ok());
    }
}

TEST(LowPassPrototype, EvenOrderLoadOnTheOtherSideIsRefusedWithWhatWorks) {
  struct Case {
    Approximation a;
    double load;
    FirstElement first;
  };
  const Case cases[] = {
      {{Response::kButterworth, 4}, 2.0, FirstElement::kShunt},
      {{Response::kBessel, 6}, 0.25, FirstElement::kSeries},
      {{Response::kLegendre, 20}, 1.5, FirstElement::kShunt},
      {{Response::kChebyshev, 8, 0.1}, 4.0, FirstElement::kShunt},
  };
  for (const Case& c : cases) {
    const PrototypeResult p = SynthesiseLowPass(c.a, c.load, c.first);
    ASSERT_FALSE(p.ok());
    ASSERT_EQ(p.choices.size(), 3u) << p.error;
    const bool shunt = c.first == FirstElement::kShunt;
    EXPECT_EQ(p.choices[1], shunt ? "the first element series" : "the first element shunt");
    const FirstElement flipped = shunt ? FirstElement::kSeries : FirstElement::kShunt;
    EXPECT_TRUE(SynthesiseLowPass(c.a, c.load, flipped).ok());
    const double inverse = NumberAfter(p.choices[2], "RL/Rs = ");
    EXPECT_EQ(inverse, 1 / c.load);
    EXPECT_TRUE(SynthesiseLowPass(c.a, inverse, c.first).ok());
  }
}

TEST(LowPassPrototype, ArgumentsNoResponseAcceptsAreRefused) {
  struct Case {
    Approximation a;
    double load;
  };
  const Case cases[] = {
      {{Response::kButterworth, 0}, 1.0},    {{Response::kBessel, MAX_ORDER + 1}, 1.0},
      {{Response::kLegendre, 3}, 0.0},       {{Response::kButterworth, 3}, -1.0},
      {{Response::kButterworth, 3}, NAN},    {{Response::kButterworth, 3}, INFINITY},
      {{Response::kChebyshev, 3, 0.0}, 1.0}, {{Response::kChebyshev, 3, -0.5}, 1.0},
      {{Response::kChebyshev, 3, NAN}, 1.0},
  };
  for (const Case& c : cases) {
    const PrototypeResult p = SynthesiseLowPass(c.a, c.load, FirstElement::kShunt);
    EXPECT_FALSE(p.ok()) << "order " << c.a.order << ", load " << c.load;
    EXPECT_FALSE(p.error.empty());
  }
}

// The least order against the references' own loss at the edge.
TEST(LowPassPrototype, LeastOrderIsTheFirstThatMeetsTheStopBand) {
  for (double edge : {1.2, 1.5, 2.0, 4.0})
    for (double stop_db : {10.0, 30.0, 60.0, 100.0}) {
      const auto check = [&](Approximation a, const std::function<LossFn(int)>& loss) {
        int expected = 0;
        for (int n = 1; n <= MAX_ORDER && expected == 0; ++n)
          if (loss(n)(edge) >= stop_db) expected = n;
        EXPECT_EQ(LeastOrder(a, edge, stop_db), expected)
            << "edge " << edge << ", " << stop_db << " dB";
      };
      check({Response::kButterworth}, ButterworthLoss);
      check({Response::kBessel}, BesselLoss);
      check({Response::kLegendre}, LegendreLoss);
      check({Response::kChebyshev, 1, 0.5}, [](int n) { return ChebyshevLoss(n, 0.5); });
    }
}

}  // namespace
}  // namespace kiv::design
