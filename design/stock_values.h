// The preferred values parts are sold in (IEC 60063), and rounding to them.
//
//   std::optional<StockSeries> s = StockSeriesNamed("E24");
//   NearestStockValue(3.183e-9, *s)   -> 3.3e-9
//   NearestStockValue(9.6, StockSeries::kE24)   -> 10 (past the midpoint sqrt(91))
//
// Nearest is on a log scale: a part's deviation is a ratio, so 9.1 and 10
// meet at sqrt(9.1 * 10), not at 9.55. The value returned is the double
// nearest to the decimal value (4.7e-9 as typed), so it prints short.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kiv::design {

enum class StockSeries { kE6, kE12, kE24, kE48, kE96, kE192 };

std::optional<StockSeries> StockSeriesNamed(std::string_view name);  // "E24" -> kE24
const char* StockSeriesName(StockSeries series);

// The series' values of the decade from 1 to 10 (1.0 ... 9.1 for E24).
std::vector<double> StockSignificands(StockSeries series);

// The series' value nearest to value (> 0) on a log scale; a value on the
// geometric midpoint of two neighbours goes to the larger.
double NearestStockValue(double value, StockSeries series);

bool IsStockValue(double value, StockSeries series);

}  // namespace kiv::design
