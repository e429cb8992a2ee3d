/*
 * Turns each drawing call into one record appended to a public list, so that drawing code can be
 * checked by what it asked for and in which order. Fields a call has no value for keep their
 * defaults. Text widths come from a fixed rule, independent of installed fonts.
 */
#include "RecordingPainter.h"

namespace gantrel {

void RecordingPainter::FillRect(const Rect& r, Colour c) {
  PaintOp op;
  op.kind = PaintOp::Fill;
  op.rect = r;
  op.colour = c;
  ops.push_back(op);
}

void RecordingPainter::FrameRect(const Rect& r, Colour c) {
  PaintOp op;
  op.kind = PaintOp::Frame;
  op.rect = r;
  op.colour = c;
  ops.push_back(op);
}

void RecordingPainter::Line(Point a, Point b, Colour c) {
  PaintOp op;
  op.kind = PaintOp::Line;
  op.points = {a, b};
  op.colour = c;
  ops.push_back(op);
}

void RecordingPainter::FillPolygon(const std::vector<Point>& points, Colour c) {
  PaintOp op;
  op.kind = PaintOp::Polygon;
  op.points = points;
  op.colour = c;
  ops.push_back(op);
}

// The background is copied, since the caller's pointer need not outlive the call; the opaque flag
// tells a black background from none.
void RecordingPainter::DrawText(const Rect& r, const std::string& s, const FontSpec& font, Colour colour,
                                unsigned flags, const Colour* background) {
  PaintOp op;
  op.kind = PaintOp::Text;
  op.rect = r;
  op.text = s;
  op.font = font;
  op.colour = colour;
  op.flags = flags;
  op.opaque = background != nullptr;
  if (background) op.background = *background;
  ops.push_back(op);
}

void RecordingPainter::DrawImage(int index, Point at, ImageEffect effect, Colour colour, int percent) {
  PaintOp op;
  op.kind = PaintOp::Image;
  op.image = index;
  op.points = {at};
  op.effect = effect;
  op.colour = colour;
  op.percent = percent;
  ops.push_back(op);
}

// Answers copies, so later drawing leaves the result unchanged; order between different kinds is
// lost.
std::vector<PaintOp> RecordingPainter::Of(PaintOp::Kind kind) const {
  std::vector<PaintOp> out;
  for (const PaintOp& op : ops)
    if (op.kind == kind) out.push_back(op);
  return out;
}

// Counts bytes, not letters: "abc" is 18 wide, or 21 from weight 700 up.
int FakeTextMetrics::TextWidth(const FontSpec& font, const std::string& s) {
  return static_cast<int>(s.size()) * (font.weight >= 700 ? 7 : 6);
}

}  // namespace gantrel
