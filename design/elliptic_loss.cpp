// The elliptic approximation's loss, stop-band edge and least order.
#include <cmath>
#include <limits>
#include <stdexcept>

#include "design/elliptic_approximation.h"
#include "design/elliptic_characteristic.h"

namespace kiv::design {

namespace {

// An order whose own edge is within this of the required edge meets it:
// the edge is computed to far better, and a requirement typed from a
// printed edge should not need the next order.
const double EDGE_SLACK = 1e-12;

}  // namespace

EllipticLoss::EllipticLoss(const Approximation& approximation) {
  EllipticCharacteristic e;
  try {
    e = MakeEllipticCharacteristic(approximation);
  } catch (const std::domain_error&) {
    return;  // out of the elliptic integrals' reach: no loss (NaN)
  } catch (const std::runtime_error&) {
    return;
  }
  if (!e.error.empty()) return;
  ok_ = true;
  odd_ = e.order % 2 == 1;
  eps2_ = static_cast<double>(e.eps * e.eps);
  scale_ = static_cast<double>(e.scale);
  a_ = static_cast<double>(e.a);
  b_ = static_cast<double>(e.b);
  c_ = static_cast<double>(e.c);
  for (const Precise& z : e.zeros) {
    zeros2_.push_back(static_cast<double>(z * z));
    poles2_.push_back(static_cast<double>(1 / (e.k * e.k * z * z)));
  }
}

double EllipticLoss::Db(double omega) const {
  if (!ok_ || !(omega >= 0)) return std::numeric_limits<double>::quiet_NaN();
  const double x = omega * omega;
  const double w2 = (a_ * x + c_) / (1 + b_ * x);
  double r = odd_ ? omega * scale_ : scale_;
  for (std::size_t i = 0; i < zeros2_.size(); ++i) {
    if (w2 == poles2_[i]) return std::numeric_limits<double>::infinity();
    r *= (w2 - zeros2_[i]) / (w2 - poles2_[i]);
  }
  return 10 * std::log10(1 + eps2_ * r * r);
}

double EllipticLossDb(const Approximation& approximation, double omega) {
  return EllipticLoss(approximation).Db(omega);
}

double EllipticStopbandEdge(const Approximation& approximation) {
  Precise eps, eps_s;
  try {
    if (CheckEllipticRequirement(approximation, eps, eps_s).empty())
      return static_cast<double>(
          EdgeOfOrder(approximation.order, approximation.form, NomeLogarithm(eps, eps_s)));
  } catch (const std::domain_error&) {
  } catch (const std::runtime_error&) {
  }
  return std::numeric_limits<double>::quiet_NaN();
}

int EllipticLeastOrder(Approximation approximation, double omega_stop, double stopband_db) {
  if (!(omega_stop > 1)) return 0;
  approximation.stopband_db = stopband_db;
  approximation.order = 1;
  try {
    Precise eps, eps_s;
    if (!CheckEllipticRequirement(approximation, eps, eps_s).empty()) return 0;
    const Precise log_q1 = NomeLogarithm(eps, eps_s);
    for (int n = 1; n <= MAX_ORDER; ++n)
      if (EdgeOfOrder(n, approximation.form, log_q1) <= omega_stop * (1 + EDGE_SLACK)) return n;
  } catch (const std::domain_error&) {
  } catch (const std::runtime_error&) {
  }
  return 0;
}

}  // namespace kiv::design
