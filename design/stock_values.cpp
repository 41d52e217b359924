#include "design/stock_values.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>

namespace kiv::design {
namespace {

// IEC 60063, the values of one decade times 10. E12 and E6 are every
// second and every fourth E24 value. E24 and below are older than the
// formula round(10^(i/24)) and differ from it at 2.7, 3.0, 3.3, 3.6, 3.9,
// 4.3, 4.7 and 8.2.
constexpr std::array<int, 24> kE24 = {10, 11, 12, 13, 15, 16, 18, 20, 22, 24, 27, 30,
                                      33, 36, 39, 43, 47, 51, 56, 62, 68, 75, 82, 91};

// The values of one decade times 100. E96 and E48 are every second and
// every fourth E192 value; these follow round(100 * 10^(i/192)) but for
// 9.20, where the formula gives 9.19.
constexpr std::array<int, 192> kE192 = {
    100, 101, 102, 104, 105, 106, 107, 109, 110, 111, 113, 114, 115, 117, 118, 120, 121, 123,
    124, 126, 127, 129, 130, 132, 133, 135, 137, 138, 140, 142, 143, 145, 147, 149, 150, 152,
    154, 156, 158, 160, 162, 164, 165, 167, 169, 172, 174, 176, 178, 180, 182, 184, 187, 189,
    191, 193, 196, 198, 200, 203, 205, 208, 210, 213, 215, 218, 221, 223, 226, 229, 232, 234,
    237, 240, 243, 246, 249, 252, 255, 258, 261, 264, 267, 271, 274, 277, 280, 284, 287, 291,
    294, 298, 301, 305, 309, 312, 316, 320, 324, 328, 332, 336, 340, 344, 348, 352, 357, 361,
    365, 370, 374, 379, 383, 388, 392, 397, 402, 407, 412, 417, 422, 427, 432, 437, 442, 448,
    453, 459, 464, 470, 475, 481, 487, 493, 499, 505, 511, 517, 523, 530, 536, 542, 549, 556,
    562, 569, 576, 583, 590, 597, 604, 612, 619, 626, 634, 642, 649, 657, 665, 673, 681, 690,
    698, 706, 715, 723, 732, 741, 750, 759, 768, 777, 787, 796, 806, 816, 825, 835, 845, 856,
    866, 876, 887, 898, 909, 920, 931, 942, 953, 965, 976, 988,
};

struct SeriesTable {
  std::span<const int> values;
  std::size_t stride;  // take every stride-th value
  int digits;          // the values are the significands times 10^digits
};

SeriesTable TableOf(StockSeries series) {
  switch (series) {
    case StockSeries::kE6:
      return {kE24, 4, 1};
    case StockSeries::kE12:
      return {kE24, 2, 1};
    case StockSeries::kE24:
      return {kE24, 1, 1};
    case StockSeries::kE48:
      return {kE192, 4, 2};
    case StockSeries::kE96:
      return {kE192, 2, 2};
    case StockSeries::kE192:
      return {kE192, 1, 2};
  }
  return {kE24, 1, 1};
}

// The double nearest to digits * 10^exponent, read as a decimal, so that
// 4.7e-9 is the value a person types, not 47 * 1e-10 with its own rounding.
double DecimalValue(int digits, int exponent) {
  char text[32];
  std::snprintf(text, sizeof text, "%de%d", digits, exponent);
  return std::strtod(text, nullptr);
}

}  // namespace

std::optional<StockSeries> StockSeriesNamed(std::string_view name) {
  if (name == "E6") return StockSeries::kE6;
  if (name == "E12") return StockSeries::kE12;
  if (name == "E24") return StockSeries::kE24;
  if (name == "E48") return StockSeries::kE48;
  if (name == "E96") return StockSeries::kE96;
  if (name == "E192") return StockSeries::kE192;
  return std::nullopt;
}

const char* StockSeriesName(StockSeries series) {
  switch (series) {
    case StockSeries::kE6:
      return "E6";
    case StockSeries::kE12:
      return "E12";
    case StockSeries::kE24:
      return "E24";
    case StockSeries::kE48:
      return "E48";
    case StockSeries::kE96:
      return "E96";
    case StockSeries::kE192:
      return "E192";
  }
  return "";
}

std::vector<double> StockSignificands(StockSeries series) {
  const SeriesTable table = TableOf(series);
  std::vector<double> out;
  for (std::size_t i = 0; i < table.values.size(); i += table.stride) {
    out.push_back(DecimalValue(table.values[i], -table.digits));
  }
  return out;
}

double NearestStockValue(double value, StockSeries series) {
  if (!(value > 0.0) || !std::isfinite(value)) return value;
  const SeriesTable table = TableOf(series);
  // The decade: value = m * 10^e with 1 <= m < 10 (log10 may land a hair
  // off at a power of ten, so the decades below and above are tried too).
  const int decade = static_cast<int>(std::floor(std::log10(value)));
  int best_digits = 0;
  int best_exponent = 0;
  double best_approximation = 0.0;
  double best_distance = std::numeric_limits<double>::infinity();
  for (int e = decade - 1; e <= decade + 1; ++e) {
    const double unit = std::pow(10.0, e - table.digits);
    for (std::size_t i = 0; i < table.values.size(); i += table.stride) {
      const double candidate = table.values[i] * unit;
      const double distance = std::abs(std::log(value / candidate));
      // A value on the geometric midpoint goes to the larger neighbour.
      if (distance < best_distance ||
          (distance == best_distance && candidate > best_approximation)) {
        best_digits = table.values[i];
        best_exponent = e - table.digits;
        best_approximation = candidate;
        best_distance = distance;
      }
    }
  }
  return DecimalValue(best_digits, best_exponent);
}

bool IsStockValue(double value, StockSeries series) {
  return value > 0.0 && NearestStockValue(value, series) == value;
}

}  // namespace kiv::design
