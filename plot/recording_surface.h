// A drawing surface that keeps every drawing call, in order, instead of
// drawing: the tests compare the calls, and the front ends replay them onto
// an image, an SVG or a PDF surface.
//
//   RecordingSurface recorder(1080, 820);
//   DrawFrequencyResponse(recorder, model, batch);
//   EXPECT_EQ(recorder.calls()[3], DrawCall::MoveTo(50, 50));
//   recorder.Replay(image_surface);
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "plot/drawing_surface.h"

namespace kiv {

enum class DrawCallKind {
  kSelectPen,           // color
  kSelectBrush,         // color
  kRectangle,           // x, y, right, bottom
  kMoveTo,              // x, y
  kLineTo,              // x, y
  kSetTextColor,        // color
  kSetBackgroundColor,  // color
  kTextOut,             // x, y, text
};

// One call to a DrawingSurface. Fields a kind does not use stay zero/empty,
// so that two records compare equal exactly when the calls were the same.
struct DrawCall {
  DrawCallKind kind = DrawCallKind::kMoveTo;
  int x = 0;       // left for a rectangle
  int y = 0;       // top for a rectangle
  int right = 0;   // rectangle only, exclusive
  int bottom = 0;  // rectangle only, exclusive
  Rgb color = 0;
  std::string text;  // UTF-8, TextOut only

  static DrawCall SelectPen(Rgb color);
  static DrawCall SelectBrush(Rgb color);
  static DrawCall Rectangle(int left, int top, int right, int bottom);
  static DrawCall MoveTo(int x, int y);
  static DrawCall LineTo(int x, int y);
  static DrawCall SetTextColor(Rgb color);
  static DrawCall SetBackgroundColor(Rgb color);
  static DrawCall TextOut(int x, int y, std::string text);

  bool operator==(const DrawCall&) const = default;

  // Issues this call on a surface.
  void ReplayOn(DrawingSurface& surface) const;
};

// "LineTo(1050, 750)", "SelectPen(#C0C0C0)", "TextOut(0, 44, \"0.0\")".
std::string ToString(const DrawCall& call);
std::ostream& operator<<(std::ostream& out, const DrawCall& call);

class RecordingSurface : public DrawingSurface {
 public:
  RecordingSurface(int client_width, int client_height)
      : client_width_(client_width), client_height_(client_height) {}

  int ClientWidth() const override { return client_width_; }
  int ClientHeight() const override { return client_height_; }

  void SelectPen(Rgb color) override;
  void SelectBrush(Rgb color) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void SetTextColor(Rgb color) override;
  void SetBackgroundColor(Rgb color) override;
  void TextOut(int x, int y, std::string_view text) override;

  const std::vector<DrawCall>& calls() const { return calls_; }
  void Clear() { calls_.clear(); }

  // Issues every recorded call on `target`, in the recorded order.
  void Replay(DrawingSurface& target) const;

 private:
  int client_width_;
  int client_height_;
  std::vector<DrawCall> calls_;
};

}  // namespace kiv
