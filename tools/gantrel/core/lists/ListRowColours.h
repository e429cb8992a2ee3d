#pragma once
// The colours an asset list paints its rows' text in and behind (the report view's cells, the
// thumbnail view's text lines): the odd rows' shading, the chosen rows' highlight with and
// without the keyboard focus, and the grey text of disabled assets. A chosen row shows plainly
// whether or not the list has the focus: without it, its background is the highlight mixed into
// the window colour as far as it takes to stand apart from the plain and the shaded rows alike
// (the button face, which other lists use there, is about the shading's own colour), and its text
// stays the text colour wherever that mix stays light enough for it.
#include "frame/Geometry.h"

namespace gantrel {

// The palette colours a row is painted from.
struct ListRowPalette {
  Colour base;  // the list's window colour, behind the even rows
  Colour text;
  Colour highlight;
  Colour highlightedText;
  Colour disabledText;
};

struct RowColours {
  Colour background;
  Colour text;
};

// How far apart two colours are here: the sum of their channels' differences.
int ColourDistance(Colour a, Colour b);
// The least distance between a chosen row's background and either unchosen row's background.
inline constexpr int kChosenRowDistance = 96;

// The odd rows' shading: the window colour a little darker.
Colour OddRowShade(Colour base);

// The colours of row `row` (its number in the list: odd rows are shaded), chosen or not, in a
// list with or without the keyboard focus, of an asset enabled or not.
RowColours ListRowColours(const ListRowPalette& palette, int row, bool chosen, bool focus, bool enabled);

}  // namespace gantrel
