/*
 * Tests ExportPlot, which picks PNG, SVG or PDF from the path's extension, calls the draw callback
 * and writes the file, returning an error text or nullopt. The fixture records DrawSmallPlot on a
 * RecordingSurface once, and each export replays that recording. This lets the PNG be compared
 * pixel for pixel with the same drawing made directly on an ImageSurface. The far-away curve
 * points and the non-ASCII caption test what the SVG keeps.
 */
#include "gui/render/plot_export.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <climits>
#include <string>

#include "gui/render/image_surface.h"
#include "plot/recording_surface.h"

namespace kiv {
namespace {

constexpr int WIDTH = 120;
constexpr int HEIGHT = 90;
// Holds a fullwidth tilde and a Greek mu, which must reach the SVG unchanged.
constexpr const char* CAPTION = "1.0 kHz～2.0 kHz 10 μs";
// Qt writes a text as one <text> per script run: the Greek letter is its own.
constexpr const char* CAPTION_LATIN_RUN = ">1.0 kHz～2.0 kHz 10 </text>";

// A small plot: cleared area, grey grid, a label and caption, a black curve
// that leaves the picture far away and comes back.
void DrawSmallPlot(DrawingSurface& surface) {
  // Painting the whole client area white first gives every pixel a value set by the drawing
  // itself.
  surface.SelectPen(COLOR_WHITE);
  surface.SelectBrush(COLOR_WHITE);
  surface.Rectangle(0, 0, surface.ClientWidth(), surface.ClientHeight());
  surface.SelectPen(COLOR_LIGHT_GREY);
  surface.SetTextColor(COLOR_BLACK);
  surface.SetBackgroundColor(COLOR_WHITE);
  for (int x = 10; x <= 110; x += 20) {
    surface.MoveTo(x, 10);
    surface.LineTo(x, 71);
  }
  surface.TextOut(5, 72, "0.5");
  surface.TextOut(30, 72, CAPTION);
  surface.SelectPen(COLOR_BLACK);
  surface.MoveTo(10, 40);
  surface.LineTo(40, 20);
  // This y and the x below lie far outside the picture, near the int limits; the SVG test requires
  // that neither number appears in the file.
  surface.LineTo(50, 2000000000);
  surface.LineTo(60, 30);
  surface.LineTo(-2147483000, 5);
}

class PlotExportTest : public testing::Test {
 protected:
  // Recorded once per test; every Export replays the same commands.
  PlotExportTest() { DrawSmallPlot(recording_); }

  // Exports the recorded plot, as the front ends do.
  std::optional<std::string> Export(const std::string& path) const {
    return ExportPlot(path, WIDTH, HEIGHT,
                      [&](DrawingSurface& surface) { recording_.Replay(surface); });
  }

  std::string PathOf(const char* name) const { return dir_.filePath(name).toStdString(); }

  static QByteArray Contents(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // A missing or unreadable file gives an empty array, so the checks after it fail rather than
    // read garbage.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir_;
  RecordingSurface recording_{WIDTH, HEIGHT};
};

TEST_F(PlotExportTest, PngHoldsExactlyTheRasterPicture) {
  const std::string path = PathOf("plot.png");
  ASSERT_EQ(Export(path), std::nullopt);
  ImageSurface expected(WIDTH, HEIGHT);
  DrawSmallPlot(expected);
  const QImage loaded(QString::fromStdString(path));
  ASSERT_FALSE(loaded.isNull());
  // Converting to RGB32 compares only colours, whatever format the loader chose; every pixel must
  // match the direct raster drawing.
  EXPECT_EQ(loaded.convertToFormat(QImage::Format_RGB32), expected.Image());
}

TEST_F(PlotExportTest, ExtensionIsMatchedInAnyCase) {
  const std::string path = PathOf("PLOT.Png");
  ASSERT_EQ(Export(path), std::nullopt);
  // The PNG signature shows the mixed-case extension still chose PNG.
  EXPECT_TRUE(Contents(path).startsWith("\x89PNG"));
  EXPECT_EQ(PictureFormatOf("a.SVG"), PictureFormat::kSvg);
  // Only the file name's extension counts: a directory called dir.png does not, and a.png.txt ends
  // in none of the three.
  EXPECT_EQ(PictureFormatOf("dir.png/a.PdF"), PictureFormat::kPdf);
  // A bare name with no dot has no extension, so no format.
  EXPECT_EQ(PictureFormatOf("png"), std::nullopt);
  EXPECT_EQ(PictureFormatOf("a.png.txt"), std::nullopt);
}

TEST_F(PlotExportTest, SvgKeepsTheTextsAndNoFarCoordinates) {
  const std::string path = PathOf("plot.svg");
  ASSERT_EQ(Export(path), std::nullopt);
  const QByteArray svg = Contents(path);
  EXPECT_TRUE(svg.contains("<svg"));
  // The view box is the picture size in pixels.
  EXPECT_TRUE(svg.contains("viewBox=\"0 0 120 90\""));
  EXPECT_TRUE(svg.contains(CAPTION_LATIN_RUN));
  EXPECT_TRUE(svg.contains(">μ</text>"));
  // The far coordinates must appear neither in exponent form nor written out.
  EXPECT_FALSE(svg.contains("2e+09"));
  EXPECT_FALSE(svg.contains("2000000000"));
  EXPECT_FALSE(svg.contains("2147483000"));
}

TEST_F(PlotExportTest, PdfIsOnePageOfThePictureSize) {
  const std::string path = PathOf("plot.pdf");
  ASSERT_EQ(Export(path), std::nullopt);
  const QByteArray pdf = Contents(path);
  EXPECT_TRUE(pdf.startsWith("%PDF"));
  const QRegularExpression media_box(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])");
  const QRegularExpressionMatch page = media_box.match(QString::fromLatin1(pdf));
  ASSERT_TRUE(page.hasMatch());
  // One PDF point per pixel: the page is exactly WIDTH by HEIGHT.
  EXPECT_EQ(page.captured(1).toDouble(), WIDTH);
  EXPECT_EQ(page.captured(2).toDouble(), HEIGHT);
  // A single MediaBox means a single page.
  EXPECT_EQ(pdf.count("/MediaBox"), 1);
}

TEST_F(PlotExportTest, UnknownExtensionIsAnErrorAndDrawsNothing) {
  for (const char* name : {"plot.bmp", "plot", "plot.png.txt"}) {
    const std::string path = PathOf(name);
    int draws = 0;
    // The counter shows the callback is never called for a rejected extension.
    const auto error = ExportPlot(path, WIDTH, HEIGHT, [&](DrawingSurface&) { ++draws; });
    ASSERT_TRUE(error.has_value()) << name;
    // The error names the path and lists the accepted extensions.
    EXPECT_NE(error->find(path), std::string::npos) << *error;
    EXPECT_NE(error->find(".png, .svg or .pdf"), std::string::npos) << *error;
    EXPECT_EQ(draws, 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
  }
}

TEST_F(PlotExportTest, UnwritablePathsGiveTheirReasonAndLeaveNoFile) {
  // A plain file, used below as if it were a directory, so writing beneath it must fail.
  const std::string blocker = PathOf("a-file");
  {
    QFile file(QString::fromStdString(blocker));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  for (const std::string& path :
       {PathOf("no-such-dir/plot.png"), PathOf("no-such-dir/plot.svg"), blocker + "/plot.pdf"}) {
    const auto error = Export(path);
    ASSERT_TRUE(error.has_value()) << path;
    // rfind at position 0 returning 0 is a prefix test.
    EXPECT_EQ(error->rfind("cannot write " + path + ": ", 0), 0u) << *error;
    // Some reason must follow the colon.
    EXPECT_GT(error->size(), ("cannot write " + path + ": ").size()) << "no reason given";
  }
  // Only the blocker remains: no failed export leaves a partial file or creates a directory.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
            QStringList{"a-file"});
}

TEST_F(PlotExportTest, DrawsOncePerExport) {
  for (const char* name : {"once.png", "once.svg", "once.pdf"}) {
    int draws = 0;
    ASSERT_EQ(ExportPlot(PathOf(name), WIDTH, HEIGHT,
                         [&](DrawingSurface& surface) {
                           ++draws;
                           DrawSmallPlot(surface);
                         }),
              std::nullopt);
    // Every format draws exactly once, never repeating the callback.
    EXPECT_EQ(draws, 1) << name;
  }
}

}  // namespace
}  // namespace kiv
