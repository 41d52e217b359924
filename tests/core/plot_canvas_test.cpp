#include "plot/plot_canvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "plot/recording_surface.h"

namespace kiv {
namespace {

using Calls = std::vector<DrawCall>;

TEST(PlotCanvas, PreparePlotClearsExactlyTheClientRectangleThenLeavesGreyPenAndBlackOnWhite) {
  for (const auto& [width, height] : {std::pair{1080, 820}, std::pair{300, 200}, std::pair{0, 0}}) {
    RecordingSurface surface(width, height);
    PlotCanvas canvas(surface);
    canvas.PreparePlot();
    EXPECT_EQ(surface.calls(), (Calls{
                                   DrawCall::SelectPen(COLOR_WHITE),
                                   DrawCall::SelectBrush(COLOR_WHITE),
                                   DrawCall::Rectangle(0, 0, width, height),
                                   DrawCall::SelectPen(COLOR_LIGHT_GREY),
                                   DrawCall::SetTextColor(COLOR_BLACK),
                                   DrawCall::SetBackgroundColor(COLOR_WHITE),
                               }))
        << width << " x " << height;
  }
}

TEST(PlotCanvas, XAxisLabelsReadExactlyTenthsTenPixelsLeftOfTheirColumns) {
  RecordingSurface surface(1080, 820);
  PlotCanvas canvas(surface);
  for (int i = 0; i < GRID_COLUMN_COUNT; ++i) canvas.DrawXAxisLabel(i);
  const char* texts[] = {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5",
                         "0.6", "0.7", "0.8", "0.9", "1.0"};
  Calls expected;
  for (int i = 0; i < GRID_COLUMN_COUNT; ++i) {
    expected.push_back(DrawCall::TextOut(40 + 100 * i, 770, texts[i]));
  }
  EXPECT_EQ(surface.calls(), expected);
}

TEST(PlotCanvas, PensLinesLabelsAndCaptionReachTheSurfaceUnchanged) {
  RecordingSurface surface(100, 100);  // smaller than the plot: nothing is scaled or clipped here
  PlotCanvas canvas(surface);
  canvas.SelectPen(Pen::kBlack);
  canvas.SelectPen(Pen::kGrey);
  canvas.SelectPen(Pen::kWhite);
  canvas.MoveTo(-5, INT_MIN);
  canvas.LineTo(INT_MAX, 2000);
  canvas.DrawLabel(0, -3, "-0.0");
  canvas.DrawCaption("caption");
  EXPECT_EQ(surface.calls(), (Calls{
                                 DrawCall::SelectPen(0x000000),
                                 DrawCall::SelectPen(0xC0C0C0),
                                 DrawCall::SelectPen(0xFFFFFF),
                                 DrawCall::MoveTo(-5, INT_MIN),
                                 DrawCall::LineTo(INT_MAX, 2000),
                                 DrawCall::TextOut(0, -3, "-0.0"),
                                 DrawCall::TextOut(460, 790, "caption"),
                             }));
}

TEST(RecordingSurface, ReplayIssuesEveryCallInOrderAndRecordsPrintReadably) {
  RecordingSurface original(640, 480);
  PlotCanvas canvas(original);
  canvas.PreparePlot();
  canvas.MoveTo(50, 50);
  canvas.LineTo(1050, 750);
  canvas.DrawLabel(0, 44, "0.0");
  RecordingSurface copy(1, 1);
  original.Replay(copy);
  EXPECT_EQ(copy.calls(), original.calls());

  std::vector<std::string> printed;
  for (const DrawCall& call : original.calls()) printed.push_back(ToString(call));
  EXPECT_EQ(printed,
            (std::vector<std::string>{
                "SelectPen(#FFFFFF)", "SelectBrush(#FFFFFF)", "Rectangle(0, 0, 640, 480)",
                "SelectPen(#C0C0C0)", "SetTextColor(#000000)", "SetBackgroundColor(#FFFFFF)",
                "MoveTo(50, 50)", "LineTo(1050, 750)", "TextOut(0, 44, \"0.0\")"}));
  EXPECT_NE(DrawCall::MoveTo(1, 2), DrawCall::LineTo(1, 2));
  EXPECT_NE(DrawCall::TextOut(1, 2, "a"), DrawCall::TextOut(1, 2, "b"));
}

}  // namespace
}  // namespace kiv
