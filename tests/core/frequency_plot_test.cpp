#include "plot/frequency_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analysis/fast_solver.h"
#include "plot/recording_surface.h"
#include "plot/text_format.h"
#include "model/new_circuit_model.h"
#include "test_circuit.h"

namespace kiv {
namespace {

using Calls = std::vector<DrawCall>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr int CLIENT_WIDTH = 1080;
constexpr int CLIENT_HEIGHT = 820;

CircuitModelPtr Settings(double y_max, double y_memori, double gain_hosei = 0.0,
                                       double f_min = 0.0, double f_max = 1000.0) {
  auto model = NewCircuitModel();
  model->Y_max = y_max;
  model->Y_memori = y_memori;
  model->gain_hosei = gain_hosei;
  model->f_min = f_min;  // with 0 and 1000, f_i = i exactly
  model->f_max = f_max;
  return model;
}

// A batch that answers a(f) for every frequency it is asked for.
AttenuationBatch BatchOf(std::function<Complex(double)> a) {
  return [a](std::span<const double> frequencies, std::span<Complex> out) {
    for (std::size_t i = 0; i < frequencies.size(); ++i) out[i] = a(frequencies[i]);
  };
}

AttenuationBatch ConstantBatch(Complex a) {
  return BatchOf([a](double) { return a; });
}

Calls ExpectedFrame(const CircuitModel& model) {
  Calls frame = {DrawCall::SelectPen(COLOR_WHITE),
                 DrawCall::SelectBrush(COLOR_WHITE),
                 DrawCall::Rectangle(0, 0, CLIENT_WIDTH, CLIENT_HEIGHT),
                 DrawCall::SelectPen(COLOR_LIGHT_GREY),
                 DrawCall::SetTextColor(COLOR_BLACK),
                 DrawCall::SetBackgroundColor(COLOR_WHITE)};
  const char* fractions[] = {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5",
                             "0.6", "0.7", "0.8", "0.9", "1.0"};
  for (int i = 0; i <= 10; ++i) {
    frame.push_back(DrawCall::MoveTo(50 + 100 * i, 50));
    frame.push_back(DrawCall::LineTo(50 + 100 * i, 750));
    frame.push_back(DrawCall::TextOut(40 + 100 * i, 770, fractions[i]));
  }
  frame.push_back(DrawCall::TextOut(460, 790, FrequencyCaption(model.f_min, model.f_max)));
  return frame;
}

// The parts of a recorded frequency plot that vary with the settings. The
// fixed parts (clearing, vertical grid, x labels, caption, the bottom line
// and the black pen before the curve) are checked on the way.
struct FrequencyPicture {
  Calls grid;  // the horizontal grid lines with their labels, bottom line excluded
  std::string bottom_label;
  Calls curve;  // everything after the black pen
  FrequencyPlotSummary summary;
};

FrequencyPicture Draw(const CircuitModel& model, const AttenuationBatch& batch) {
  RecordingSurface surface(CLIENT_WIDTH, CLIENT_HEIGHT);
  FrequencyPicture picture;
  picture.summary = DrawFrequencyResponse(surface, model, batch);
  const Calls& calls = surface.calls();
  const Calls frame = ExpectedFrame(model);
  EXPECT_TRUE(calls.size() >= frame.size() && std::equal(frame.begin(), frame.end(), calls.begin()))
      << "the frame (clearing, vertical grid, x labels, caption) differs";
  const auto pen = std::find(calls.begin(), calls.end(), DrawCall::SelectPen(COLOR_BLACK));
  const auto grid_begin = calls.begin() + static_cast<long>(std::min(frame.size(), calls.size()));
  if (pen == calls.end() || pen - grid_begin < 3) {
    ADD_FAILURE() << "no black pen after the bottom line";
    return picture;
  }
  EXPECT_EQ(pen[-3], DrawCall::MoveTo(50, 750));
  EXPECT_EQ(pen[-2], DrawCall::LineTo(1050, 750));
  EXPECT_EQ(pen[-1].kind, DrawCallKind::kTextOut);
  EXPECT_EQ(pen[-1].x, 0);
  EXPECT_EQ(pen[-1].y, 744);
  picture.grid.assign(grid_begin, pen - 3);
  picture.bottom_label = pen[-1].text;
  picture.curve.assign(pen + 1, calls.end());
  return picture;
}

struct GridLine {
  int row;
  std::string label;
};

Calls GridCalls(const std::vector<GridLine>& lines) {
  Calls calls;
  for (const GridLine& line : lines) {
    calls.push_back(DrawCall::MoveTo(50, line.row));
    calls.push_back(DrawCall::LineTo(1050, line.row));
    calls.push_back(DrawCall::TextOut(0, line.row - 6, line.label));
  }
  return calls;
}

// The curve when every point lies in one row.
Calls FlatCurve(int row) {
  Calls calls = {DrawCall::MoveTo(50, row)};
  for (int i = 0; i <= 1000; ++i) calls.push_back(DrawCall::LineTo(50 + i, row));
  return calls;
}

struct GridCase {
  const char* name;
  double y_max;
  double y_memori;
  std::vector<GridLine> lines;
  std::string bottom_label;
};

TEST(FrequencyPlot, HorizontalGridLinesLabelsAndBottomLineFollowTheScale) {
  const GridCase cases[] = {
      {"80 / 10: s = 8.75, offsets rounded half up",
       80,
       10,
       {{50, "0.0"},
        {138, "10.0"},
        {225, "20.0"},
        {313, "30.0"},
        {400, "40.0"},
        {488, "50.0"},
        {575, "60.0"},
        {663, "70.0"}},
       "80.0"},
      {"70 / 10: every 100 rows",
       70,
       10,
       {{50, "0.0"},
        {150, "10.0"},
        {250, "20.0"},
        {350, "30.0"},
        {450, "40.0"},
        {550, "50.0"},
        {650, "60.0"}},
       "70.0"},
      {"Y_memori above Y_max: the top line only", 80, 100, {{50, "0.0"}}, "80.0"},
      {"both negative: the same rows, negative labels",
       -80,
       -10,
       {{50, "-0.0"},
        {138, "-10.0"},
        {225, "-20.0"},
        {313, "-30.0"},
        {400, "-40.0"},
        {488, "-50.0"},
        {575, "-60.0"},
        {663, "-70.0"}},
       "-80.0"},
      {"Y_max 0: 0 * inf has no row, inf ends the loop", 0, 10, {}, "0.0"},
  };
  for (const GridCase& c : cases) {
    auto model = Settings(c.y_max, c.y_memori);
    const FrequencyPicture picture = Draw(*model, ConstantBatch({1.0, 0.0}));
    EXPECT_EQ(picture.grid, GridCalls(c.lines)) << c.name;
    EXPECT_EQ(picture.bottom_label, c.bottom_label) << c.name;
  }
}

// Settings for which the plain loop would never end, or would draw
// thousands of lines: the plot still ends, with at most 701 grid lines.
TEST(FrequencyPlot, DegenerateGridSettingsEndWithABoundedGrid) {
  struct Case {
    double y_max;
    double y_memori;
    int lines;
    int first_row;  // of the first line drawn, when there is one
  };
  const Case cases[] = {
      {80, 0, 701, 50},       // step 0: the top line again and again
      {0, 0, 0, 0},           // 0 * inf and inf * 0 are NaN: no row ever
      {80, -10, 701, 50},     // opposite signs: the lines climb above the window
      {-80, 10, 701, 50},     // the other way round
      {NaN, 10, 0, 0},        // NaN offsets
      {80, NaN, 0, 0},        // the same from Y_memori
      {Inf, 10, 701, 50},     // s = 0: every offset is 0
      {80, Inf, 0, 0},        // NaN for k = 0, then +inf ends the loop
      {80, 1e-9, 701, 50},    // a step far below a pixel
      {1e-307, 1e300, 0, 0},  // s overflows to inf: NaN, then inf
  };
  for (const Case& c : cases) {
    auto model = Settings(c.y_max, c.y_memori);
    const FrequencyPicture picture = Draw(*model, ConstantBatch({1.0, 0.0}));
    ASSERT_EQ(picture.grid.size(), 3u * c.lines) << c.y_max << " / " << c.y_memori;
    if (c.lines > 0) {
      EXPECT_EQ(picture.grid[0], DrawCall::MoveTo(50, c.first_row));
    }
    for (std::size_t i = 0; i < picture.grid.size(); i += 3) {
      EXPECT_LT(picture.grid[i].y, 750) << c.y_max << " / " << c.y_memori;
    }
  }
}

// Up to 701 lines the grid is exactly the plain loop's; beyond, it stops
// after line k = 700.
TEST(FrequencyPlot, FineGridsAreDrawnInFullUpTo701Lines) {
  struct Case {
    double y_max;
    double y_memori;
    int lines;
    int last_row;
    const char* last_label;
  };
  const Case cases[] = {
      {700, 1, 700, 749, "699.0"},      // one pixel apart: rows 50..749
      {700, 0.999, 701, 749, "699.3"},  // offset 699 for k = 700, 700 for k = 701
      {80, 0.1, 701, 663, "70.0"},      // the plain loop would draw 800
  };
  for (const Case& c : cases) {
    auto model = Settings(c.y_max, c.y_memori);
    const FrequencyPicture picture = Draw(*model, ConstantBatch({1.0, 0.0}));
    ASSERT_EQ(picture.grid.size(), 3u * c.lines) << c.y_max << " / " << c.y_memori;
    EXPECT_EQ(picture.grid[picture.grid.size() - 3], DrawCall::MoveTo(50, c.last_row));
    EXPECT_EQ(picture.grid.back().text, c.last_label);
  }
}

TEST(FrequencyPlot, CaptionNamesTheSweepLimitsWithSixDecimals) {
  auto model = Settings(80, 10, 0, 100, 100000);
  RecordingSurface surface(CLIENT_WIDTH, CLIENT_HEIGHT);
  DrawFrequencyResponse(surface, *model, ConstantBatch({1.0, 0.0}));
  ASSERT_GT(surface.calls().size(), 39u);
  EXPECT_EQ(surface.calls()[39], DrawCall::TextOut(460, 790,
                                                   "100.000000[Hz]\xEF\xBD\x9E"
                                                   "100000.000000[Hz]"));
}

TEST(FrequencyPlot, LevelsLieInTheRowOfTheirScaledValueTruncatedTowardZero) {
  struct Case {
    const char* name;
    Complex a;
    double y_max;
    double gain_hosei;
    int row;
  };
  const Case cases[] = {
      {"0 dB on the top edge", {1, 0}, 80, 0, 50},
      {"Y_max on the bottom edge", {1e4, 0}, 80, 0, 750},
      {"20 dB on the grid line 20.0", {10, 0}, 80, 0, 225},
      {"the magnitude counts, not the sign", {-10, 0}, 80, 0, 225},
      {"nor the phase", {0, 10}, 80, 0, 225},
      {"gain_hosei is subtracted", {10, 0}, 80, 20, 50},
      {"d * s = -3.7 truncates to -3", {1, 0}, 70, 0.37, 47},
      {"a negative Y_max mirrors the curve", {10, 0}, -80, 0, -124},
      {"an infinite Y_max flattens it onto the top edge", {10, 0}, Inf, 0, 50},
  };
  for (const Case& c : cases) {
    auto model = Settings(c.y_max, 10, c.gain_hosei);
    const FrequencyPicture picture = Draw(*model, ConstantBatch(c.a));
    EXPECT_EQ(picture.curve, FlatCurve(c.row)) << c.name;
    EXPECT_EQ(picture.summary.drawn_points, 1002) << c.name;
    EXPECT_FALSE(picture.summary.notice) << c.name;
  }
}

TEST(FrequencyPlot, AsksTheBatchOnceForTheStartingPointAndTheSweep) {
  struct Case {
    double f_min;
    double f_max;
  };
  for (const Case c : {Case{100, 100000}, Case{5000, 10}, Case{-3, 0.7}}) {
    auto model = Settings(80, 10, 0, c.f_min, c.f_max);
    std::vector<std::vector<double>> asked;
    const AttenuationBatch batch = [&](std::span<const double> f, std::span<Complex> out) {
      asked.emplace_back(f.begin(), f.end());
      std::fill(out.begin(), out.end(), Complex{1.0, 0.0});
    };
    RecordingSurface surface(CLIENT_WIDTH, CLIENT_HEIGHT);
    DrawFrequencyResponse(surface, *model, batch);
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(asked[0].size(), 1002u);
    EXPECT_EQ(asked[0][0], c.f_min);
    EXPECT_EQ(asked[0][1], c.f_min);
    const double step = (c.f_max - c.f_min) / 1000;
    EXPECT_EQ(asked[0][501], step * 500 + c.f_min);
    EXPECT_EQ(asked[0][1001], step * 1000 + c.f_min);  // not always f_max to the last bit
    const auto frequencies = FrequencyPlotFrequencies(*model);
    EXPECT_TRUE(std::equal(frequencies.begin(), frequencies.end(), asked[0].begin()));
  }
}

// f_max = inf makes the step infinite and f_0 = inf * 0 + f_min NaN: only
// the starting point, solved at f_min itself, has a row.
TEST(FrequencyPlot, StartingPointIsSolvedAtFMinItself) {
  auto model = Settings(80, 10, 0, 5, Inf);
  const FrequencyPicture picture = Draw(*model, BatchOf([](double f) {
    return f == 5 ? Complex{10, 0} : Complex{NaN, NaN};
  }));
  EXPECT_EQ(picture.curve, (Calls{DrawCall::MoveTo(50, 225)}));
  EXPECT_EQ(picture.summary.drawn_points, 1);
}

TEST(FrequencyPlot, CurveBreaksAtPointsWithoutARowAndResumesWithMoveTo) {
  auto model = Settings(80, 10);
  // f_i = i: NaN at 3, |A| = 0 (-inf dB) at 4, inf at 7, 20 dB elsewhere.
  const FrequencyPicture picture = Draw(*model, BatchOf([](double f) -> Complex {
    if (f == 3) return {NaN, 0};
    if (f == 4) return {0, 0};
    if (f == 7) return {Inf, 1};
    return {10, 0};
  }));
  Calls expected = {DrawCall::MoveTo(50, 225), DrawCall::LineTo(50, 225), DrawCall::LineTo(51, 225),
                    DrawCall::LineTo(52, 225), DrawCall::MoveTo(55, 225), DrawCall::LineTo(56, 225),
                    DrawCall::MoveTo(58, 225)};
  for (int i = 9; i <= 1000; ++i) expected.push_back(DrawCall::LineTo(50 + i, 225));
  EXPECT_EQ(picture.curve, expected);
  EXPECT_EQ(picture.summary.drawn_points, 1002 - 3);
  EXPECT_FALSE(picture.summary.notice);
}

TEST(FrequencyPlot, CurveWithoutADrawableStartBeginsAtTheFirstDrawablePoint) {
  auto model = Settings(80, 10);
  const FrequencyPicture picture = Draw(*model, BatchOf([](double f) {
    return f < 5 ? Complex{NaN, NaN} : Complex{1e4, 0};
  }));
  ASSERT_GE(picture.curve.size(), 2u);
  EXPECT_EQ(picture.curve[0], DrawCall::MoveTo(55, 750));
  EXPECT_EQ(picture.curve[1], DrawCall::LineTo(56, 750));
  EXPECT_EQ(picture.curve.size(), 1u + (1000 - 5));
}

// With Y_max = 700 (s = 1) and |A| = 1 the row is 50 + trunc(0.5 - gain_hosei).
TEST(FrequencyPlot, RowsExistOnlyWithinTheIntRange) {
  struct Case {
    double gain_hosei;
    bool drawn;
    int row;
  };
  const Case cases[] = {
      {-2147483597.0, true, INT_MAX},      // 50 + 2147483597
      {-2147483598.0, false, 0},           // 50 + 2147483598 overflows
      {-1e300, false, 0},                  // far beyond
      {2147483649.0, true, INT_MIN + 50},  // trunc(-2147483648.5) = INT_MIN
      {2147483650.0, false, 0},            // trunc(-2147483649.5) is below INT_MIN
  };
  for (const Case& c : cases) {
    auto model = Settings(700, 10, c.gain_hosei);
    const FrequencyPicture picture = Draw(*model, ConstantBatch({1, 0}));
    if (c.drawn) {
      EXPECT_EQ(picture.curve, FlatCurve(c.row)) << c.gain_hosei;
    } else {
      EXPECT_TRUE(picture.curve.empty()) << c.gain_hosei;
      EXPECT_EQ(picture.summary.drawn_points, 0);
      ASSERT_TRUE(picture.summary.notice);
      EXPECT_NE(picture.summary.notice->find("too far"), std::string::npos);
    }
  }
}

TEST(FrequencyPlot, EmptyCurveComesWithANoticeSayingWhy) {
  struct Case {
    double y_max;
    Complex a;
    const char* reason;
  };
  const Case cases[] = {
      {0, {10, 0}, "Y_max is 0"},
      {NaN, {10, 0}, "Y_max is not a number"},
      {80, {NaN, NaN}, "not a number at every frequency"},
      {80, {0, 0}, "0, infinite or not a number"},
  };
  for (const Case& c : cases) {
    auto model = Settings(c.y_max, 10);
    const FrequencyPicture picture = Draw(*model, ConstantBatch(c.a));
    EXPECT_TRUE(picture.curve.empty()) << c.reason;
    EXPECT_EQ(picture.summary.drawn_points, 0) << c.reason;
    ASSERT_TRUE(picture.summary.notice) << c.reason;
    EXPECT_NE(picture.summary.notice->find(c.reason), std::string::npos) << *picture.summary.notice;
  }
}

// Real circuits through the literal solver.
using test::Part;

CircuitModelPtr Circuit(const std::vector<Part>& parts, int output_node) {
  auto model = Settings(80, 10, 0, 100, 100000);
  test::PutElements(*model, parts, output_node);
  return model;
}

TEST(FrequencyPlot, ResistiveDividerThroughTheLiteralSolverIsAFlatLineAtItsAttenuation) {
  // 9 ohms over 1 ohm: the output is a tenth of the source, 20 dB at every frequency.
  auto model = Circuit({{'R', 9, 1, 2}, {'R', 1, 2, 0}}, 2);
  EXPECT_EQ(Draw(*model, MakeLiteralAttenuationBatch(*model)).curve, FlatCurve(225));
  model->gain_hosei = 20;
  EXPECT_EQ(Draw(*model, MakeLiteralAttenuationBatch(*model)).curve, FlatCurve(50));
}

TEST(FrequencyPlot, LowPassThroughTheLiteralSolverFallsFromTheTopEdge) {
  // 1 kohm and 1 uF: corner at 159 Hz, 60 dB down near 159 kHz.
  auto model = Circuit({{'R', 1e3, 1, 2}, {'C', 1e-6, 2, 0}}, 2);
  model->f_min = 1;
  model->f_max = 1e5;
  const FrequencyPicture picture = Draw(*model, MakeLiteralAttenuationBatch(*model));
  ASSERT_EQ(picture.curve.size(), 1002u);
  EXPECT_EQ(picture.curve.front(), DrawCall::MoveTo(50, 50));
  for (std::size_t i = 2; i < picture.curve.size(); ++i) {
    EXPECT_GE(picture.curve[i].y, picture.curve[i - 1].y) << "point " << i;
  }
  // 20 log10 |1 + j 2 pi f R C| at 1e5 Hz is 55.96 dB: row 50 + 490.
  EXPECT_EQ(picture.curve.back(), DrawCall::LineTo(1050, 540));
}

TEST(FrequencyPlot, OutputNodeNotJoinedToTheSourceLeavesANotice) {
  auto model = Circuit({{'R', 1, 1, 0}, {'R', 1, 2, 0}}, 2);
  const FrequencyPicture picture = Draw(*model, MakeLiteralAttenuationBatch(*model));
  EXPECT_TRUE(picture.curve.empty());
  ASSERT_TRUE(picture.summary.notice);
  EXPECT_NE(picture.summary.notice->find("output_node"), std::string::npos);
}

}  // namespace
}  // namespace kiv
