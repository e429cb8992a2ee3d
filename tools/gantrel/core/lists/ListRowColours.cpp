#include "ListRowColours.h"

#include <algorithm>
#include <cstdlib>

namespace gantrel {

int ColourDistance(Colour a, Colour b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

Colour OddRowShade(Colour base) {
  auto darker = [](uint8_t c) { return static_cast<uint8_t>(std::max(0, c - 8)); };
  return {darker(base.r), darker(base.g), darker(base.b)};
}

namespace {

// A chosen row's background without the focus: the least mix of the highlight into the window
// colour, in these steps (out of 255), that stands apart from both unchosen rows; the highlight
// itself when none does.
constexpr int kUnfocusedMixes[] = {102, 153, 204};
// Up to this mix the background stays near enough the window colour for the text colour.
constexpr int kTextColourMix = 128;

}  // namespace

RowColours ListRowColours(const ListRowPalette& palette, int row, bool chosen, bool focus, bool enabled) {
  RowColours colours{row % 2 ? OddRowShade(palette.base) : palette.base, palette.text};
  if (chosen && focus) {
    colours = {palette.highlight, palette.highlightedText};
  } else if (chosen) {
    const Colour shade = OddRowShade(palette.base);
    colours = {palette.highlight, palette.highlightedText};
    for (int mix : kUnfocusedMixes) {
      const Colour background = Blend(palette.base, palette.highlight, mix);
      if (ColourDistance(background, palette.base) >= kChosenRowDistance &&
          ColourDistance(background, shade) >= kChosenRowDistance) {
        colours = {background, mix <= kTextColourMix ? palette.text : palette.highlightedText};
        break;
      }
    }
  }
  if (!enabled) colours.text = palette.disabledText;
  return colours;
}

}  // namespace gantrel
