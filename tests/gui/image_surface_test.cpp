/*
 * Tests the image-backed drawing surface and its line rasteriser against independent pixel-set
 * models. Lines are drawn two ways: DrawLine uses a fresh surface with one MoveTo and LineTo, then
 * reads back its black pixels, and WalkedPixels calls the clip-and-walk helpers directly. Both are
 * checked against ReferenceLine, a step-by-step Bresenham, or ExactLine, a closed-form per-column
 * formula that stays fast for end points anywhere in int range. Rectangle and text tests read
 * pixels back by exact RGB value, so any blended shade would fail them.
 */
#include "gui/render/image_surface.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRawFont>
#include <QString>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "gui/render/line_raster.h"
#include "gui/render/plot_text.h"

namespace kiv {
namespace {

using Pixel = std::pair<int, int>;  // x, y
using PixelSet = std::set<Pixel>;

constexpr QRgb WHITE = 0xFFFFFFFF;
constexpr QRgb BLACK = 0xFF000000;
constexpr QRgb GREY = 0xFFC0C0C0;

// Scans every pixel row by row and keeps only exact matches, so a blended or anti-aliased shade
// never counts toward a colour.
PixelSet PixelsOfColor(const QImage& image, QRgb color) {
  PixelSet pixels;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == color) pixels.insert({x, y});
    }
  }
  return pixels;
}

PixelSet DrawLine(int width, int height, int x0, int y0, int x1, int y1) {
  // The tests expect a new surface to be white (the far-outside text test checks this), so the
  // black pixels are exactly the line.
  ImageSurface surface(width, height);
  surface.SelectPen(COLOR_BLACK);
  surface.MoveTo(x0, y0);
  surface.LineTo(x1, y1);
  return PixelsOfColor(surface.Image(), BLACK);
}

// The pixels the clipped walk visits; each must be inside the image (a walk
// that left it would write outside the picture's memory) and visited once.
PixelSet WalkedPixels(int width, int height, int x0, int y0, int x1, int y1) {
  PixelSet pixels;
  std::size_t visits = 0;
  ForEachLinePixel(ClipLine(x0, y0, x1, y1, width, height), [&](int x, int y) {
    EXPECT_TRUE(x >= 0 && x < width && y >= 0 && y < height) << "visits " << x << ", " << y;
    pixels.insert({x, y});
    ++visits;
  });
  // A pixel visited twice leaves the set smaller than the count, which the set alone would hide.
  EXPECT_EQ(visits, pixels.size());
  return pixels;
}

// The textbook incremental Bresenham over every step, end point left out;
// a halfway minor value goes to the smaller coordinate (a tie steps only
// when the minor coordinate falls).
PixelSet ReferenceLine(int width, int height, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                       std::int64_t y1) {
  PixelSet pixels;
  const std::int64_t dx = x1 - x0;
  const std::int64_t dy = y1 - y0;
  // Ties go to x: a 45-degree line such as (7, 7) walks along x, and either axis would give the
  // same pixels.
  const bool x_major = std::llabs(dx) >= std::llabs(dy);
  // n is the number of steps, one pixel each with the end point excluded; a zero-length line gives
  // n = 0 and an empty set.
  const std::int64_t n = x_major ? std::llabs(dx) : std::llabs(dy);
  const std::int64_t a = x_major ? std::llabs(dy) : std::llabs(dx);
  const std::int64_t su = (x_major ? dx : dy) > 0 ? 1 : -1;
  // A zero minor distance counts as positive here; with a = 0 the decision starts at -n, only ever
  // gains 0 and never steps.
  const std::int64_t sv = (x_major ? dy : dx) < 0 ? -1 : 1;
  std::int64_t u = x_major ? x0 : y0;
  std::int64_t v = x_major ? y0 : x0;
  std::int64_t decision = 2 * a - n;  // 2n (offset at the next step - 1/2)
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t x = x_major ? u : v;
    const std::int64_t y = x_major ? v : u;
    if (x >= 0 && x < width && y >= 0 && y < height) pixels.insert({int(x), int(y)});
    // Worked example (0,0)->(4,2): n = 4, a = 2, decision starts at 0. Step 0 is a tie with sv =
    // 1, so it stays on row 0; step 1 sees 4 and moves to row 1, giving (0,0) (1,0) (2,1) (3,1).
    // Drawn backwards, sv = -1 and the same ties step down, giving (4,2) (3,1) (2,1) (1,0).
    if (decision > 0 || (decision == 0 && sv < 0)) {
      v += sv;
      decision -= 2 * n;
    }
    decision += 2 * a;
    u += su;
  }
  return pixels;
}

// For b > 0, C++ division truncates toward zero, which is already the ceiling for negative a; a
// positive a with a remainder needs one more. For example, 7/2 gives 4 and -7/2 gives -3.
__int128 CeilDiv(__int128 a, __int128 b) {  // b > 0
  return a / b + ((a % b != 0 && a > 0) ? 1 : 0);
}

// Column by column (row by row for a steep line) from the exact line:
// minor = start + d * i / n rounded to nearest, halfway to the smaller,
// i.e. ceil(exact - 1/2) = start + ceil((2 d i - n) / (2 n)).
PixelSet ExactLine(int width, int height, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                   std::int64_t y1) {
  PixelSet pixels;
  const std::int64_t dx = x1 - x0;
  const std::int64_t dy = y1 - y0;
  const bool x_major = std::llabs(dx) >= std::llabs(dy);
  const std::int64_t dmajor = x_major ? dx : dy;
  const std::int64_t dminor = x_major ? dy : dx;
  const std::int64_t n = std::llabs(dmajor);
  const int major_limit = x_major ? width : height;
  const int minor_limit = x_major ? height : width;
  // Only the image's columns (rows when steep) are visited, so the cost is bounded by the image
  // size however far away the end points lie.
  for (int major = 0; major < major_limit; ++major) {
    // i is this column's step index along the line; columns before the start or at and after the
    // end (i >= n) are skipped, which also leaves a zero-length line empty and never divides by 2n
    // = 0.
    const std::int64_t i = (major - (x_major ? x0 : y0)) * (dmajor > 0 ? 1 : -1);
    if (i < 0 || i >= n) continue;
    // 2 * dminor * i can reach about 2^65 for int end points, beyond int64, hence __int128. For
    // (0,0)->(4,2) at i = 1: ceil((4 - 4) / 8) = 0, the halfway 0.5 going down to row 0; at i = 2:
    // ceil(4 / 8) = 1.
    const __int128 minor =
        (x_major ? y0 : x0) + CeilDiv(__int128{2} * dminor * i - n, __int128{2} * n);
    if (minor < 0 || minor >= minor_limit) continue;
    pixels.insert(x_major ? Pixel{major, int(minor)} : Pixel{int(minor), major});
  }
  return pixels;
}

TEST(ImageSurfaceLine, LeavesOutTheEndPointInEveryDirection) {
  struct Case {
    int dx, dy;
  };
  // Horizontal, vertical, diagonal and one line in each octant.
  const std::vector<Case> cases = {{9, 0},   {-9, 0},  {0, 9},  {0, -9}, {7, 7},  {-7, 7},
                                   {7, -7},  {-7, -7}, {9, 4},  {4, 9},  {-4, 9}, {-9, 4},
                                   {-9, -4}, {-4, -9}, {4, -9}, {9, -4}, {1, 0},  {0, -1}};
  constexpr int SIZE = 32;
  constexpr int CENTRE = 16;
  // Each line starts at the centre of a 32-pixel image and is at most 9 long, so nothing is
  // clipped and the count equals the longer of |dx| and |dy|.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dy " << c.dy);
    const PixelSet drawn = DrawLine(SIZE, SIZE, CENTRE, CENTRE, CENTRE + c.dx, CENTRE + c.dy);
    EXPECT_EQ(drawn.size(), static_cast<size_t>(std::max(std::abs(c.dx), std::abs(c.dy))));
    EXPECT_TRUE(drawn.count({CENTRE, CENTRE}));
    EXPECT_FALSE(drawn.count({CENTRE + c.dx, CENTRE + c.dy}));
    EXPECT_EQ(drawn, ReferenceLine(SIZE, SIZE, CENTRE, CENTRE, CENTRE + c.dx, CENTRE + c.dy));
  }
}

TEST(ImageSurfaceLine, HalfwayPixelsTakeTheSmallerCoordinateWhicheverTheDirection) {
  // Slope 1/2: steps 1 and 3 lie exactly halfway between two rows.
  EXPECT_EQ(DrawLine(8, 8, 0, 0, 4, 2), (PixelSet{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
  // Backwards, the pixels are the forward line's with (0, 0) traded for (4, 2): the same halfway
  // choices, made from the other end.
  EXPECT_EQ(DrawLine(8, 8, 4, 2, 0, 0), (PixelSet{{4, 2}, {3, 1}, {2, 1}, {1, 0}}));
  // Steep: the halfway columns go left.
  EXPECT_EQ(DrawLine(8, 8, 5, 0, 3, 4), (PixelSet{{5, 0}, {4, 1}, {4, 2}, {3, 3}}));
}

TEST(ImageSurfaceLine, LineToTheCurrentPointDrawsNothingAndMovesOn) {
  ImageSurface surface(10, 10);
  surface.SelectPen(COLOR_BLACK);
  surface.MoveTo(3, 4);
  surface.LineTo(3, 4);
  EXPECT_TRUE(PixelsOfColor(surface.Image(), BLACK).empty());
  surface.LineTo(6, 4);  // continues from (3, 4)
  surface.LineTo(6, 7);  // and from (6, 4)
  EXPECT_EQ(PixelsOfColor(surface.Image(), BLACK),
            (PixelSet{{3, 4}, {4, 4}, {5, 4}, {6, 4}, {6, 5}, {6, 6}}));
}

TEST(ImageSurfaceLine, ClippedLinesMatchBresenhamOverEveryStep) {
  constexpr int WIDTH = 37;
  constexpr int HEIGHT = 23;
  // REACH keeps every line a few thousand steps at most, so walking each step of the reference
  // stays affordable over 6000 lines.
  constexpr int REACH = 3000;
  // Fixed seeds make every run draw the same lines, and SCOPED_TRACE prints a failing line's end
  // points.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> coordinate(-REACH, REACH);
  std::uniform_int_distribution<int> inside_x(0, WIDTH - 1);
  std::uniform_int_distribution<int> inside_y(0, HEIGHT - 1);
  // Lines at the image's edges: they start and end within a few pixels of it.
  std::uniform_int_distribution<int> edge_x(-6, WIDTH + 5);
  std::uniform_int_distribution<int> edge_y(-6, HEIGHT + 5);
  for (int line = 0; line < 6000; ++line) {
    int x0 = coordinate(random), y0 = coordinate(random);
    int x1 = coordinate(random), y1 = coordinate(random);
    // The kinds rotate: line % 3 == 0 starts inside and ends anywhere, 1 keeps both ends near the
    // edges, and 2 keeps both random end points.
    if (line % 3 == 0) {  // from inside out
      x0 = inside_x(random);
      y0 = inside_y(random);
    } else if (line % 3 == 1) {
      x0 = edge_x(random), y0 = edge_y(random);
      x1 = edge_x(random), y1 = edge_y(random);
    }
    SCOPED_TRACE(testing::Message()
                 << "(" << x0 << ", " << y0 << ") -> (" << x1 << ", " << y1 << ")");
    const PixelSet expected = ReferenceLine(WIDTH, HEIGHT, x0, y0, x1, y1);
    // ASSERT stops at the first mismatch so one bad line does not flood the log; the walk and the
    // surface face the same expected set.
    ASSERT_EQ(WalkedPixels(WIDTH, HEIGHT, x0, y0, x1, y1), expected);
    ASSERT_EQ(DrawLine(WIDTH, HEIGHT, x0, y0, x1, y1), expected);
  }
}

// Lines billions of pixels long: a rasteriser that walked their whole length
// would not finish this test.
TEST(ImageSurfaceLine, FarAwayEndPointsDrawTheExactInImagePixels) {
  constexpr int WIDTH = 64;
  constexpr int HEIGHT = 48;
  std::mt19937 random(777);
  // Differences of these end points reach 2^32 - 1, which is why the models use 64-bit and 128-bit
  // arithmetic.
  std::uniform_int_distribution<int> anywhere(INT_MIN, INT_MAX);
  std::uniform_int_distribution<int> near(-100, 100);
  for (int line = 0; line < 2000; ++line) {
    int x0 = anywhere(random), y0 = anywhere(random);
    int x1 = anywhere(random), y1 = anywhere(random);
    if (line % 2 == 0) {  // half start near the image, so they cross it
      x0 = near(random);
      y0 = near(random);
    }
    SCOPED_TRACE(testing::Message()
                 << "(" << x0 << ", " << y0 << ") -> (" << x1 << ", " << y1 << ")");
    // ExactLine rather than ReferenceLine, since the reference takes one loop pass per step.
    const PixelSet expected = ExactLine(WIDTH, HEIGHT, x0, y0, x1, y1);
    ASSERT_EQ(WalkedPixels(WIDTH, HEIGHT, x0, y0, x1, y1), expected);
    ASSERT_EQ(DrawLine(WIDTH, HEIGHT, x0, y0, x1, y1), expected);
  }
  // In {INT_MIN, 20, INT_MAX, 21}, n = 2^32 - 1 and column 0 has step index 2^31, so the minor
  // term is ceil(1 / (2n)) = 1: the exact line passes y = 20.5 between x = -1 and x = 0, and every
  // in-image pixel lies on row 21.
  for (const auto& [x0, y0, x1, y1] :
       std::vector<std::array<int, 4>>{{50, 30, 51, 2000000000},  // steep, down past the bottom
                                       {50, 30, -2147483000, 5},  // flat, far to the left
                                       {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                                       {INT_MAX, -2147483607, -2147483607, INT_MAX},  // x + y = 40
                                       {INT_MIN, 20, INT_MAX, 21},
                                       {10, INT_MAX, 11, INT_MIN}}) {
    SCOPED_TRACE(testing::Message()
                 << "(" << x0 << ", " << y0 << ") -> (" << x1 << ", " << y1 << ")");
    const PixelSet drawn = DrawLine(WIDTH, HEIGHT, x0, y0, x1, y1);
    // Every one of these lines passes through the image, so each must draw something.
    EXPECT_FALSE(drawn.empty());
    EXPECT_EQ(WalkedPixels(WIDTH, HEIGHT, x0, y0, x1, y1), drawn);
    EXPECT_EQ(drawn, ExactLine(WIDTH, HEIGHT, x0, y0, x1, y1));
  }
  // The two first: a straight run from the start to the image's edge.
  PixelSet column;
  // The steep line keeps x = 50 from its start point at row 30 down to the last row, 47.
  for (int y = 30; y < HEIGHT; ++y) column.insert({50, y});
  EXPECT_EQ(DrawLine(WIDTH, HEIGHT, 50, 30, 51, 2000000000), column);
  PixelSet row;
  // The flat line runs left from its start at x = 50 to column 0, staying on row 30.
  for (int x = 0; x <= 50; ++x) row.insert({x, 30});
  EXPECT_EQ(DrawLine(WIDTH, HEIGHT, 50, 30, -2147483000, 5), row);
}

TEST(ImageSurfaceRectangle, ClearingRectangleCoversExactlyTheClientArea) {
  ImageSurface surface(23, 17);
  surface.Clear(COLOR_BLACK);
  surface.SelectPen(COLOR_WHITE);
  surface.SelectBrush(COLOR_WHITE);
  // Right and bottom are exclusive, so (0, 0, width, height) covers every pixel and none beyond.
  surface.Rectangle(0, 0, surface.ClientWidth(), surface.ClientHeight());
  EXPECT_EQ(PixelsOfColor(surface.Image(), WHITE).size(), 23u * 17u);
}

TEST(ImageSurfaceRectangle, OutlineInThePenInsideInTheBrushRightAndBottomExclusive) {
  ImageSurface surface(10, 10);
  surface.SelectPen(COLOR_BLACK);
  surface.SelectBrush(COLOR_LIGHT_GREY);
  surface.Rectangle(2, 3, 7, 8);  // pixels x 2..6, y 3..7
  const QImage& image = surface.Image();
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 7 && y >= 3 && y < 8;
      // The one-pixel outline sits on the rectangle's outermost pixels within the exclusive
      // bounds; the brush fills only what lies inside it.
      const bool ring = inside && (x == 2 || x == 6 || y == 3 || y == 7);
      const QRgb expected = !inside ? WHITE : ring ? BLACK : GREY;
      EXPECT_EQ(image.pixel(x, y), expected) << x << ", " << y;
    }
  }
}

TEST(ImageSurfaceRectangle, FarCornersAreClippedAndSwappedCornersOrdered) {
  ImageSurface surface(12, 9);
  surface.SelectPen(COLOR_BLACK);
  surface.SelectBrush(COLOR_LIGHT_GREY);
  // The corners come in reverse order and far outside; once ordered and clipped, the outline lies
  // beyond every edge, so only brush grey remains.
  surface.Rectangle(INT_MAX, INT_MAX, INT_MIN, INT_MIN);  // outline all off the image
  EXPECT_EQ(PixelsOfColor(surface.Image(), GREY).size(), 12u * 9u);
  // A rectangle one pixel tall has no interior, so the clipped row is all pen.
  surface.Rectangle(INT_MIN, 4, INT_MAX, 5);  // one row: all outline
  EXPECT_EQ(PixelsOfColor(surface.Image(), BLACK).size(), 12u);
}

// Draws a one-line text with its top-left corner at (x, y) and returns the
// box it should cover.
QRect TextBox(const QString& text, int x, int y) {
  // The 1x1 image only gives the painter a device; PlotTextBox measures the text in the plot font,
  // and the box is then moved to (x, y).
  QImage scratch(1, 1, QImage::Format_RGB32);
  QPainter painter(&scratch);
  painter.setFont(PlotFont());
  return PlotTextBox(painter, text).translated(x, y);
}

TEST(ImageSurfaceText, LabelBoxHidesEarlierLinesAndLaterLinesShowOverIt) {
  ImageSurface surface(80, 40);
  surface.SelectPen(COLOR_BLACK);
  surface.MoveTo(0, 12);
  surface.LineTo(80, 12);  // under the label
  surface.SetTextColor(COLOR_LIGHT_GREY);
  surface.SetBackgroundColor(COLOR_WHITE);
  surface.TextOut(20, 5, "0.5");
  const QRect box = TextBox(QStringLiteral("0.5"), 20, 5);
  // Checks the test's premise: the label must cover column 30 of the line beneath it, or the
  // checks below would prove nothing.
  ASSERT_TRUE(box.contains(30, 12));
  surface.MoveTo(30, 0);
  surface.LineTo(30, 40);  // over it

  const QImage& image = surface.Image();
  for (int x = 0; x < 80; ++x) {
    // Columns inside the box are covered by the opaque background, except column 30, where the
    // later vertical line was drawn on top.
    const bool hidden = x >= box.left() && x <= box.right() && x != 30;
    EXPECT_EQ(image.pixel(x, 12) == BLACK, !hidden) << x;
  }
  for (int y = 0; y < 40; ++y) EXPECT_EQ(image.pixel(30, y), BLACK) << y;
  // The box is opaque white with grey glyphs, exactly where it should be.
  const PixelSet grey = PixelsOfColor(image, GREY);
  EXPECT_FALSE(grey.empty());
  for (const auto& [x, y] : grey) EXPECT_TRUE(box.contains(x, y)) << x << ", " << y;
  // The pixels just outside the box stay black, so the background covers the box and no more.
  EXPECT_EQ(image.pixel(box.left() - 1, 12), BLACK);
  EXPECT_EQ(image.pixel(box.right() + 1, 12), BLACK);
}

TEST(ImageSurfaceText, FontHasTheJapaneseWaveDashAndMicroGlyphs) {
  const QRawFont raw = QRawFont::fromFont(PlotFont());
  EXPECT_EQ(raw.familyName(), QString::fromLatin1(PLOT_FONT_FAMILY));
  // The list holds both the Greek small mu and the separate micro sign.
  for (char32_t c : {U'～', U'μ', U'µ', U'周', U'波', U'数', U'特', U'性', U'応', U'答'}) {
    EXPECT_TRUE(raw.supportsCharacter(c)) << static_cast<unsigned>(c);
  }
}

TEST(ImageSurfaceText, JapaneseTextsRenderInBlackAndWhiteOnly) {
  ImageSurface surface(300, 30);
  surface.SetTextColor(COLOR_BLACK);
  surface.SetBackgroundColor(COLOR_WHITE);
  for (const char* text : {"～", "μ", "周波数特性"}) {
    surface.Clear(COLOR_WHITE);
    surface.TextOut(4, 6, text);
    const QRect box = TextBox(QString::fromUtf8(text), 4, 6);
    const PixelSet ink = PixelsOfColor(surface.Image(), BLACK);
    EXPECT_GT(ink.size(), 5u) << text;
    for (const auto& [x, y] : ink) EXPECT_TRUE(box.contains(x, y)) << text;
    // Every pixel is either ink or background, so the glyphs are drawn without grey edges.
    EXPECT_EQ(ink.size() + PixelsOfColor(surface.Image(), WHITE).size(), 300u * 30u) << text;
  }
}

TEST(ImageSurfaceText, TextStartingOutsideIsClippedNotMoved) {
  ImageSurface whole(60, 40);
  whole.TextOut(20, 15, "88 μ");
  ImageSurface clipped(60, 40);
  clipped.TextOut(-7, -5, "88 μ");  // the same text 27 left and 20 up
  // Compares only the overlap: clipped(x, y) must equal whole(x + 27, y + 20) wherever that lies
  // inside the 60 x 40 image.
  for (int y = 0; y + 20 < 40; ++y) {
    for (int x = 0; x + 27 < 60; ++x) {
      ASSERT_EQ(clipped.Image().pixel(x, y), whole.Image().pixel(x + 27, y + 20)) << x << ", " << y;
    }
  }
  EXPECT_FALSE(PixelsOfColor(clipped.Image(), BLACK).empty());
}

TEST(ImageSurfaceText, TextFarOutsideDrawsNothing) {
  ImageSurface surface(50, 30);
  for (const auto& [x, y] : std::vector<Pixel>{{INT_MAX, 5},
                                               {INT_MAX - 3, 5},
                                               {INT_MIN, 5},
                                               {5, INT_MIN},
                                               {5, INT_MAX},
                                               {-2000000000, 0}}) {
    // Near INT_MAX, x plus the text's width passes int range; every one of these positions lies
    // wholly outside, so every pixel must stay white.
    surface.TextOut(x, y, "1.0 kHz");
  }
  EXPECT_EQ(PixelsOfColor(surface.Image(), WHITE).size(), 50u * 30u);
}

TEST(ImageSurface, ResizeGivesAWhitePictureOfTheNewSizeAndKeepsThePen) {
  ImageSurface surface(10, 10);
  surface.SelectPen(COLOR_LIGHT_GREY);
  // Clearing to black before resizing shows that the new picture is freshly white rather than the
  // old content.
  surface.Clear(COLOR_BLACK);
  surface.Resize(30, 20);
  EXPECT_EQ(surface.ClientWidth(), 30);
  EXPECT_EQ(surface.ClientHeight(), 20);
  EXPECT_EQ(surface.Image().format(), QImage::Format_RGB32);
  EXPECT_EQ(PixelsOfColor(surface.Image(), WHITE).size(), 30u * 20u);
  surface.MoveTo(0, 19);
  surface.LineTo(30, 19);
  EXPECT_EQ(PixelsOfColor(surface.Image(), GREY).size(), 30u);
  surface.Resize(0, 0);  // an empty picture takes any drawing
  surface.LineTo(5, 5);
  surface.Rectangle(0, 0, 5, 5);
  surface.TextOut(0, 0, "x");
  // A 0 x 0 QImage is null; the drawing calls above must leave it that way.
  EXPECT_TRUE(surface.Image().isNull());
}

}  // namespace
}  // namespace kiv
