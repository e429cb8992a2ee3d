#pragma once
// What the program's drawing code needs of a drawing surface, of text measuring and of the
// system's sizes. The windowing layer adapts its painter, font metrics and style to these;
// tests use the recording forms.
#include "Geometry.h"

#include <string>
#include <vector>

namespace gantrel {

struct FontSpec {
  std::string family = "Tahoma";
  int pixelHeight = 11;
  int weight = 400;  // 400 normal, 700 bold
  bool underline = false;
  bool operator==(const FontSpec&) const = default;
};

namespace text {
constexpr unsigned Left = 0x0;
constexpr unsigned Centre = 0x1;
constexpr unsigned Right = 0x2;
constexpr unsigned VCentre = 0x4;
// '&' marks the next letter as underlined ("&&" stands for one '&').
constexpr unsigned Prefix = 0x8;
}  // namespace text

// How an image of an image list is put down.
enum class ImageEffect {
  Plain,
  Shadow,  // the image's shape in one colour
  Blend,   // the image mixed with a colour by a percentage
};

class Painter {
 public:
  virtual ~Painter() = default;
  virtual void FillRect(const Rect& r, Colour c) = 0;
  // A one-pixel frame along the inside of r.
  virtual void FrameRect(const Rect& r, Colour c) = 0;
  // A one-pixel line from a to b, b included.
  virtual void Line(Point a, Point b, Colour c) = 0;
  virtual void FillPolygon(const std::vector<Point>& points, Colour c) = 0;
  // Text inside r (clipped to it), aligned by text:: flags; drawn on `background` when one is
  // given, else transparent.
  virtual void DrawText(const Rect& r, const std::string& s, const FontSpec& font, Colour colour,
                        unsigned flags, const Colour* background = nullptr) = 0;
  // Image `index` of the image list in use with its top-left corner at `at`.
  virtual void DrawImage(int index, Point at, ImageEffect effect = ImageEffect::Plain, Colour colour = {},
                         int percent = 0) = 0;
};

class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  virtual int TextWidth(const FontSpec& font, const std::string& s) = 0;
  virtual int TextHeight(const FontSpec& font) = 0;
};

class SystemMetrics {
 public:
  virtual ~SystemMetrics() = default;
  virtual int SmallIconSize() = 0;  // width and height of a small icon
  virtual int Edge() = 0;           // a 3-D edge's thickness
  virtual int Frame() = 0;          // a sizing frame's thickness
  virtual int DialogFrame() = 0;    // a fixed dialog frame's thickness
  virtual int PixelsPerInch() = 0;
};

// The colours the program's windows take from the system.
struct SystemColours {
  Colour face;       // buttons and bars
  Colour highlight;  // selection
  Colour gray;       // disabled text
  Colour menuText;
  Colour window;     // white of lists and edits
  Colour shadow;     // dark edge of 3-D elements
  Colour menu;       // menu background
};

// A vertical gradient from `top` to `bottom` over r, one line per pixel row.
void DrawGradient(Painter& p, const Rect& r, Colour top, Colour bottom);

}  // namespace gantrel
