#include "plot/waveform_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analysis/fast_solver.h"
#include "plot/recording_surface.h"
#include "model/new_circuit_model.h"

namespace kiv {
namespace {

using Calls = std::vector<DrawCall>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr int CLIENT_WIDTH = 1080;
constexpr int CLIENT_HEIGHT = 820;

CircuitModelPtr Samples(const std::vector<double>& samples,
                                      double sampling_period = 10.0) {
  auto model = NewCircuitModel();
  std::copy(samples.begin(), samples.end(), model->samples.begin());
  model->sample_count = static_cast<int>(samples.size());
  model->sampling_period = sampling_period;
  return model;
}

AttenuationBatch ConstantBatch(Complex a) {
  return [a](std::span<const double>, std::span<Complex> out) {
    std::fill(out.begin(), out.end(), a);
  };
}

// Clearing, the two-piece vertical grid with the time labels, the caption,
// the horizontal grid, the value labels and the black pen.
Calls ExpectedFrame(const std::string& caption) {
  Calls frame = {DrawCall::SelectPen(COLOR_WHITE),
                 DrawCall::SelectBrush(COLOR_WHITE),
                 DrawCall::Rectangle(0, 0, CLIENT_WIDTH, CLIENT_HEIGHT),
                 DrawCall::SelectPen(COLOR_LIGHT_GREY),
                 DrawCall::SetTextColor(COLOR_BLACK),
                 DrawCall::SetBackgroundColor(COLOR_WHITE)};
  const char* fractions[] = {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5",
                             "0.6", "0.7", "0.8", "0.9", "1.0"};
  for (int i = 0; i <= 10; ++i) {
    const int x = 50 + 100 * i;
    frame.push_back(DrawCall::MoveTo(x, 50));
    frame.push_back(DrawCall::LineTo(x, 330));
    frame.push_back(DrawCall::MoveTo(x, 470));
    frame.push_back(DrawCall::LineTo(x, 750));
    frame.push_back(DrawCall::TextOut(x - 10, 770, fractions[i]));
  }
  frame.push_back(DrawCall::TextOut(460, 790, caption));
  for (const int y : {50, 190, 330, 470, 610, 750}) {
    frame.push_back(DrawCall::MoveTo(50, y));
    frame.push_back(DrawCall::LineTo(1050, y));
  }
  for (const auto& [upper, lower, text] :
       {std::tuple{44, 464, " 1"}, std::tuple{184, 604, " 0"}, std::tuple{324, 744, " -1"}}) {
    frame.push_back(DrawCall::TextOut(0, upper, text));
    frame.push_back(DrawCall::TextOut(0, lower, text));
  }
  frame.push_back(DrawCall::SelectPen(COLOR_BLACK));
  return frame;
}

constexpr std::size_t FRAME_CALLS = 81;

struct WaveformPicture {
  Calls frame;
  Calls input;   // from the black pen to input_drawn
  Calls output;  // after input_drawn
  int input_drawn_calls = 0;
  int batch_calls_before_input_drawn = 0;
  WaveformPlotSummary summary;
};

WaveformPicture Draw(CircuitModel& model, const AttenuationBatch& batch) {
  RecordingSurface surface(CLIENT_WIDTH, CLIENT_HEIGHT);
  WaveformPicture picture;
  int batch_calls = 0;
  const AttenuationBatch counted = [&](std::span<const double> f, std::span<Complex> out) {
    ++batch_calls;
    batch(f, out);
  };
  std::size_t input_end = 0;
  picture.summary = DrawWaveformResponse(surface, model, counted, [&] {
    ++picture.input_drawn_calls;
    picture.batch_calls_before_input_drawn = batch_calls;
    input_end = surface.calls().size();
  });
  const Calls& calls = surface.calls();
  const std::size_t frame_end = std::min(FRAME_CALLS, calls.size());
  input_end = std::max(input_end, frame_end);
  picture.frame.assign(calls.begin(), calls.begin() + frame_end);
  picture.input.assign(calls.begin() + frame_end, calls.begin() + input_end);
  picture.output.assign(calls.begin() + input_end, calls.end());
  return picture;
}

// MoveTo the first point at x = 50, then one LineTo per sample.
Calls Curve(const std::vector<std::pair<int, int>>& points) {
  Calls calls = {DrawCall::MoveTo(50, points.front().second)};
  for (const auto& [x, y] : points) calls.push_back(DrawCall::LineTo(x, y));
  return calls;
}

TEST(WaveformPlot, FrameHasTwoPieceGridTimeLabelsCaptionAndValueLabels) {
  auto model = Samples({0, 0, 0, 0}, 10);
  const WaveformPicture picture = Draw(*model, ConstantBatch({1, 0}));
  EXPECT_EQ(picture.frame, ExpectedFrame("40.000000[\xCE\xBCs]"));
}

TEST(WaveformPlot, CaptionIsTheRecordDurationInMicroseconds) {
  auto long_record = Samples(std::vector<double>(1000, 0.0), 10);
  EXPECT_EQ(Draw(*long_record, ConstantBatch({1, 0})).frame[61],
            DrawCall::TextOut(460, 790, "10000.000000[\xCE\xBCs]"));
  auto negative_period = Samples({0, 0, 0}, -2.5);
  EXPECT_EQ(Draw(*negative_period, ConstantBatch({1, 0})).frame[61],
            DrawCall::TextOut(460, 790, "-7.500000[\xCE\xBCs]"));
}

TEST(WaveformPlot, InputValuesLieInFlooredRowsAtIntegerQuotientColumns) {
  auto model = Samples({1, 0.5, 0, -1, 2, 1.001});
  const WaveformPicture picture = Draw(*model, ConstantBatch({1, 0}));
  EXPECT_EQ(picture.input,
            Curve({{50, 50}, {216, 120}, {383, 190}, {550, 330}, {716, -90}, {883, 49}}));
}

TEST(WaveformPlot, ThreeThousandSamplesShareColumnsAsVerticalStrokes) {
  std::vector<double> samples(3000);
  for (std::size_t n = 0; n < samples.size(); ++n) samples[n] = n % 2 == 0 ? 1.0 : -1.0;
  auto model = Samples(samples);
  const WaveformPicture picture = Draw(*model, ConstantBatch({1, 0}));
  ASSERT_EQ(picture.input.size(), 3001u);
  const Calls first = {DrawCall::MoveTo(50, 50),  DrawCall::LineTo(50, 50),
                       DrawCall::LineTo(50, 330), DrawCall::LineTo(50, 50),
                       DrawCall::LineTo(51, 330), DrawCall::LineTo(51, 50),
                       DrawCall::LineTo(51, 330), DrawCall::LineTo(52, 50)};
  EXPECT_TRUE(std::equal(first.begin(), first.end(), picture.input.begin()));
  EXPECT_EQ(picture.input.back(), DrawCall::LineTo(1049, 330));  // n = 2999
}

// Through the literal solver: 1 ohm over 1 ohm halves the input (A = 2); the
// output node on the source node gives A = -1, the input upside down. Each
// value lies a quarter row (an eighth in the halved output) away from a row
// boundary, so the rounding of the transform cannot move it.
TEST(WaveformPlot, OutputOfARealCircuitIsDrawnInTheLowerPanel) {
  const std::vector<int> rows = {0, 40, 100, 200, 280, 140};  // upper-panel offsets
  std::vector<double> samples;
  for (const int r : rows) samples.push_back(1.0 - (r + 0.25) / 140.0);
  struct Case {
    const char* name;
    int output_node;
    std::vector<std::pair<int, int>> output;
  };
  const Case cases[] = {
      {"divider: half the input",
       2,
       {{50, 540}, {216, 560}, {383, 590}, {550, 640}, {716, 680}, {883, 610}}},
      {"output on the source: minus the input",
       1,
       {{50, 749}, {216, 709}, {383, 649}, {550, 549}, {716, 469}, {883, 609}}},
  };
  for (const Case& c : cases) {
    auto model = Samples(samples);
    model->element_count = 2;
    model->element_kind[0] = 'R';
    model->element_value[0] = 1;
    model->element_node_a[0] = 1;
    model->element_node_b[0] = 2;
    model->element_kind[1] = 'R';
    model->element_value[1] = 1;
    model->element_node_a[1] = 2;
    model->element_node_b[1] = 0;
    model->node_count = 2;
    model->output_node = c.output_node;
    const WaveformPicture picture = Draw(*model, MakeLiteralAttenuationBatch(*model));
    EXPECT_EQ(picture.input,
              Curve({{50, 50}, {216, 90}, {383, 150}, {550, 250}, {716, 330}, {883, 190}}))
        << c.name;
    EXPECT_EQ(picture.output, Curve(c.output)) << c.name;
    EXPECT_EQ(picture.summary.drawn_output_points, 6) << c.name;
    EXPECT_FALSE(picture.summary.notice) << c.name;
  }
}

TEST(WaveformPlot, EmptyOutputPanelComesWithANoticeSayingWhy) {
  struct Case {
    const char* name;
    Complex attenuation;
    double gain_hosei;
    const char* reason;
  };
  const Case cases[] = {
      {"output node not joined", {NaN, NaN}, 0.0, "not a number at every sample"},
      {"gain far too high", {1, 0}, 400.0, "too far from the panel"},
      {"attenuation near zero", {1e-160, 0}, 0.0, "too far from the panel"},
  };
  for (const Case& c : cases) {
    auto model = Samples({0.5, -0.25, 1, 0});
    model->gain_hosei = c.gain_hosei;
    const WaveformPicture picture = Draw(*model, ConstantBatch(c.attenuation));
    EXPECT_TRUE(picture.output.empty()) << c.name;
    EXPECT_EQ(picture.summary.drawn_output_points, 0) << c.name;
    ASSERT_TRUE(picture.summary.notice) << c.name;
    EXPECT_EQ(picture.summary.notice->rfind("no point of the output can be drawn: ", 0), 0u)
        << *picture.summary.notice;
    EXPECT_NE(picture.summary.notice->find(c.reason), std::string::npos)
        << c.name << ": " << *picture.summary.notice;
  }
}

TEST(WaveformPlot, UpperPanelIsCompleteBeforeTheTransformAsksForAttenuations) {
  auto model = Samples({0.5, -0.5});
  const WaveformPicture picture = Draw(*model, ConstantBatch({1, 0}));
  EXPECT_EQ(picture.input_drawn_calls, 1);
  EXPECT_EQ(picture.batch_calls_before_input_drawn, 0);
  EXPECT_EQ(picture.input, Curve({{50, 120}, {550, 260}}));
  EXPECT_EQ(picture.output.size(), 3u);  // MoveTo and two LineTo in the lower panel
}

TEST(WaveformPlot, SingleSampleGivesZeroLengthLinesAtTheLeftEdge) {
  auto model = Samples({0.5}, 10);
  // y = x G / A = 0.5 / 4 = 0.125: row 470 + floor(0.875 * 140) = 470 + 122.
  const WaveformPicture picture = Draw(*model, ConstantBatch({4, 0}));
  EXPECT_EQ(picture.frame[61], DrawCall::TextOut(460, 790, "10.000000[\xCE\xBCs]"));
  EXPECT_EQ(picture.input, (Calls{DrawCall::MoveTo(50, 120), DrawCall::LineTo(50, 120)}));
  EXPECT_EQ(picture.output, (Calls{DrawCall::MoveTo(50, 592), DrawCall::LineTo(50, 592)}));
}

// NaN and infinite samples have no row; they also make every output value
// NaN, so the lower panel stays empty.
TEST(WaveformPlot, CurveBreaksAtValuesWithoutARowAndResumesWithMoveTo) {
  auto model = Samples({0, NaN, Inf, 0.5, -Inf, 1e300, 0, 0});
  const WaveformPicture picture = Draw(*model, ConstantBatch({1, 0}));
  EXPECT_EQ(picture.input,
            (Calls{DrawCall::MoveTo(50, 190), DrawCall::LineTo(50, 190), DrawCall::MoveTo(425, 120),
                   DrawCall::MoveTo(800, 190), DrawCall::LineTo(925, 190)}));
  EXPECT_TRUE(picture.output.empty());
}

TEST(WaveformPlot, StartWithoutARowBeginsAtTheFirstDrawableSample) {
  auto model = Samples({NaN, 0, 1, 0});
  // A NaN sample makes the whole spectrum NaN: the batch is not what matters.
  const WaveformPicture picture = Draw(*model, ConstantBatch({1, 0}));
  EXPECT_EQ(picture.input, (Calls{DrawCall::MoveTo(300, 190), DrawCall::LineTo(550, 50),
                                  DrawCall::LineTo(800, 190)}));
}

TEST(WaveformPlot, SampleCountOutsideTheBuffersDrawsOnlyTheFrame) {
  for (const int count : {0, -5, MAX_SAMPLES + 1}) {
    auto model = Samples({});
    model->sample_count = count;
    const WaveformPicture picture = Draw(*model, ConstantBatch({1, 0}));
    EXPECT_EQ(picture.frame.size(), FRAME_CALLS) << count;
    EXPECT_TRUE(picture.input.empty()) << count;
    EXPECT_TRUE(picture.output.empty()) << count;
    EXPECT_EQ(picture.input_drawn_calls, 0) << count;
  }
}

}  // namespace
}  // namespace kiv
