#pragma once
// Drawing, text measuring and system sizes that record or answer fixed values, for tests of
// the drawing code: the painter keeps every call in order; text is 6 pixels a character and 13
// high (bold 7 a character); a small icon is 16, an edge 2, a frame 4, at 96 pixels per inch.
#include "Painter.h"

namespace gantrel {

struct PaintOp {
  enum Kind { Fill, Frame, Line, Polygon, Text, Image };
  Kind kind = Fill;
  Rect rect;
  Colour colour;
  std::vector<Point> points;  // Line: its two ends; Polygon: its corners; Image: its place
  std::string text;
  FontSpec font;
  unsigned flags = 0;
  bool opaque = false;
  Colour background;
  int image = -1;
  ImageEffect effect = ImageEffect::Plain;
  int percent = 0;
};

class RecordingPainter : public Painter {
 public:
  std::vector<PaintOp> ops;

  void FillRect(const Rect& r, Colour c) override;
  void FrameRect(const Rect& r, Colour c) override;
  void Line(Point a, Point b, Colour c) override;
  void FillPolygon(const std::vector<Point>& points, Colour c) override;
  void DrawText(const Rect& r, const std::string& s, const FontSpec& font, Colour colour, unsigned flags,
                const Colour* background) override;
  void DrawImage(int index, Point at, ImageEffect effect, Colour colour, int percent) override;

  // The recorded calls of one kind, in order.
  std::vector<PaintOp> Of(PaintOp::Kind kind) const;
};

class FakeTextMetrics : public TextMetrics {
 public:
  int TextWidth(const FontSpec& font, const std::string& s) override;
  int TextHeight(const FontSpec&) override { return 13; }
};

class FakeSystemMetrics : public SystemMetrics {
 public:
  int SmallIconSize() override { return 16; }
  int Edge() override { return 2; }
  int Frame() override { return 4; }
  int DialogFrame() override { return 3; }
  int PixelsPerInch() override { return 96; }
};

}  // namespace gantrel
