/*
 * Records each DrawingSurface call as a DrawCall value instead of drawing. The static factories
 * fill only the fields a kind uses, so the defaulted equality compares two calls exactly.
 * RecordingSurface appends one DrawCall per call to calls_, and Replay issues them again in order
 * through ReplayOn. ToString and operator<< render a call as readable text, such as in test
 * failure output.
 */
#include "plot/recording_surface.h"

#include <cstdio>
#include <utility>

namespace kiv {
namespace {

std::string ColorText(Rgb color) {
  char text[16];
  // Upper-case hex, zero-padded to six digits: 0xC0C0C0 gives "#C0C0C0". With a 32-bit unsigned,
  // the text is at most '#' and eight digits, well inside 16 bytes.
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(color));
  return text;
}

std::string Point(int x, int y) { return std::to_string(x) + ", " + std::to_string(y); }

// Starting from a default DrawCall leaves every unused field zero or empty, which equality depends
// on.
DrawCall Colored(DrawCallKind kind, Rgb color) {
  DrawCall call;
  call.kind = kind;
  call.color = color;
  return call;
}

// Same as Colored: only kind, x and y are set, and color and text keep their defaults.
DrawCall At(DrawCallKind kind, int x, int y) {
  DrawCall call;
  call.kind = kind;
  call.x = x;
  call.y = y;
  return call;
}

}  // namespace

DrawCall DrawCall::SelectPen(Rgb color) { return Colored(DrawCallKind::kSelectPen, color); }

DrawCall DrawCall::SelectBrush(Rgb color) { return Colored(DrawCallKind::kSelectBrush, color); }

DrawCall DrawCall::Rectangle(int left, int top, int right, int bottom) {
  // A rectangle stores left and top in x and y, which ReplayOn and ToString read back in that
  // order.
  DrawCall call = At(DrawCallKind::kRectangle, left, top);
  call.right = right;
  call.bottom = bottom;
  return call;
}

DrawCall DrawCall::MoveTo(int x, int y) { return At(DrawCallKind::kMoveTo, x, y); }

DrawCall DrawCall::LineTo(int x, int y) { return At(DrawCallKind::kLineTo, x, y); }

DrawCall DrawCall::SetTextColor(Rgb color) { return Colored(DrawCallKind::kSetTextColor, color); }

DrawCall DrawCall::SetBackgroundColor(Rgb color) {
  return Colored(DrawCallKind::kSetBackgroundColor, color);
}

DrawCall DrawCall::TextOut(int x, int y, std::string text) {
  DrawCall call = At(DrawCallKind::kTextOut, x, y);
  // The string taken by value is moved in, so it is not copied a second time.
  call.text = std::move(text);
  return call;
}

void DrawCall::ReplayOn(DrawingSurface& surface) const {
  switch (kind) {
    case DrawCallKind::kSelectPen:
      surface.SelectPen(color);
      return;
    case DrawCallKind::kSelectBrush:
      surface.SelectBrush(color);
      return;
    case DrawCallKind::kRectangle:
      surface.Rectangle(x, y, right, bottom);
      return;
    case DrawCallKind::kMoveTo:
      surface.MoveTo(x, y);
      return;
    case DrawCallKind::kLineTo:
      surface.LineTo(x, y);
      return;
    case DrawCallKind::kSetTextColor:
      surface.SetTextColor(color);
      return;
    case DrawCallKind::kSetBackgroundColor:
      surface.SetBackgroundColor(color);
      return;
    case DrawCallKind::kTextOut:
      // The record owns the string, so the view the surface receives stays valid for the whole
      // call.
      surface.TextOut(x, y, text);
      return;
  }
}

std::string ToString(const DrawCall& call) {
  switch (call.kind) {
    case DrawCallKind::kSelectPen:
      return "SelectPen(" + ColorText(call.color) + ")";
    case DrawCallKind::kSelectBrush:
      return "SelectBrush(" + ColorText(call.color) + ")";
    case DrawCallKind::kRectangle:
      return "Rectangle(" + Point(call.x, call.y) + ", " + Point(call.right, call.bottom) + ")";
    case DrawCallKind::kMoveTo:
      return "MoveTo(" + Point(call.x, call.y) + ")";
    case DrawCallKind::kLineTo:
      return "LineTo(" + Point(call.x, call.y) + ")";
    case DrawCallKind::kSetTextColor:
      return "SetTextColor(" + ColorText(call.color) + ")";
    case DrawCallKind::kSetBackgroundColor:
      return "SetBackgroundColor(" + ColorText(call.color) + ")";
    case DrawCallKind::kTextOut:
      return "TextOut(" + Point(call.x, call.y) + ", \"" + call.text + "\")";
  }
  // Reached only for a kind value outside the enumerators.
  return "unknown call";
}

// Lets gtest print the calls themselves when an EXPECT_EQ on DrawCall values fails.
std::ostream& operator<<(std::ostream& out, const DrawCall& call) { return out << ToString(call); }

void RecordingSurface::SelectPen(Rgb color) { calls_.push_back(DrawCall::SelectPen(color)); }

void RecordingSurface::SelectBrush(Rgb color) { calls_.push_back(DrawCall::SelectBrush(color)); }

void RecordingSurface::Rectangle(int left, int top, int right, int bottom) {
  calls_.push_back(DrawCall::Rectangle(left, top, right, bottom));
}

void RecordingSurface::MoveTo(int x, int y) { calls_.push_back(DrawCall::MoveTo(x, y)); }

void RecordingSurface::LineTo(int x, int y) { calls_.push_back(DrawCall::LineTo(x, y)); }

void RecordingSurface::SetTextColor(Rgb color) { calls_.push_back(DrawCall::SetTextColor(color)); }

void RecordingSurface::SetBackgroundColor(Rgb color) {
  calls_.push_back(DrawCall::SetBackgroundColor(color));
}

void RecordingSurface::TextOut(int x, int y, std::string_view text) {
  // The view is copied into an owned string because the caller's buffer may change after the call
  // returns; PlotCanvas, for one, overwrites its buffer for every label.
  calls_.push_back(DrawCall::TextOut(x, y, std::string(text)));
}

void RecordingSurface::Replay(DrawingSurface& target) const {
  // Only the drawing calls are replayed; the recorder's client size is not passed on, and the
  // target keeps its own.
  for (const DrawCall& call : calls_) call.ReplayOn(target);
}

}  // namespace kiv
