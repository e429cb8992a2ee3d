// The colours of an asset list's rows: a chosen row stands apart from the plain and the shaded
// rows with and without the keyboard focus, its text stays readable on it, and the focus still
// shows in the highlight.
#include "lists/ListRowColours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace gantrel;

struct PaletteCase {
  std::string name;
  ListRowPalette palette;
};

const PaletteCase kPalettes[] = {
    {"light", {{255, 255, 255}, {0, 0, 0}, {48, 140, 198}, {255, 255, 255}, {190, 190, 190}}},
    {"dark", {{42, 42, 42}, {220, 220, 220}, {42, 130, 218}, {255, 255, 255}, {110, 110, 110}}},
    {"blue on white", {{255, 255, 255}, {0, 0, 0}, {0, 120, 215}, {255, 255, 255}, {109, 109, 109}}},
    {"dark highlight on light", {{250, 250, 250}, {20, 20, 20}, {0, 0, 128}, {255, 255, 255}, {160, 160, 160}}},
};

TEST(ListRowColours, ChosenRowsStandApartFromThePlainAndTheShadedRowsWithAndWithoutFocus) {
  for (const PaletteCase& c : kPalettes) {
    SCOPED_TRACE(c.name);
    const ListRowPalette& p = c.palette;
    const Colour shade = OddRowShade(p.base);
    for (bool focus : {true, false}) {
      SCOPED_TRACE(focus ? "with focus" : "without focus");
      // Unchosen rows: plain and shaded, in the text colour, whatever the focus.
      const RowColours even = ListRowColours(p, 4, false, focus, true);
      const RowColours odd = ListRowColours(p, 5, false, focus, true);
      EXPECT_EQ(even.background, p.base);
      EXPECT_EQ(odd.background, shade);
      EXPECT_EQ(even.text, p.text);
      EXPECT_EQ(odd.text, p.text);
      for (int row : {4, 5}) {
        const RowColours chosen = ListRowColours(p, row, true, focus, true);
        EXPECT_GE(ColourDistance(chosen.background, p.base), kChosenRowDistance);
        EXPECT_GE(ColourDistance(chosen.background, shade), kChosenRowDistance);
        // The text reads on it: it is as far from the background as one of the palette's two
        // text colours is from the colour it is made for.
        const int needed = std::min(ColourDistance(p.text, p.base), ColourDistance(p.highlightedText, p.highlight)) / 2;
        EXPECT_GE(ColourDistance(chosen.text, chosen.background), needed);
        EXPECT_EQ(chosen.background, ListRowColours(p, row ^ 1, true, focus, true).background)
            << "a chosen row is not shaded";
        // A disabled asset's text is grey, chosen or not.
        EXPECT_EQ(ListRowColours(p, row, true, focus, false).text, p.disabledText);
        EXPECT_EQ(ListRowColours(p, row, false, focus, false).text, p.disabledText);
      }
    }
    // With the focus, the highlight; without it, another colour where the highlight leaves room
    // for one, so the user sees where the keyboard is.
    const RowColours focused = ListRowColours(p, 1, true, true, true);
    EXPECT_EQ(focused.background, p.highlight);
    EXPECT_EQ(focused.text, p.highlightedText);
    if (ColourDistance(p.highlight, p.base) >= 2 * kChosenRowDistance) {
      EXPECT_NE(ListRowColours(p, 1, true, false, true).background, p.highlight);
    }
  }
}

// The button face that lists elsewhere give a chosen row without the focus lies within a few
// steps of the shading, which is what made chosen rows hardly show.
TEST(ListRowColours, TheButtonFaceIsNotAChosenRowsBackground) {
  const ListRowPalette& light = kPalettes[0].palette;
  const Colour buttonFace{239, 239, 239};
  EXPECT_LT(ColourDistance(buttonFace, OddRowShade(light.base)), kChosenRowDistance);
  EXPECT_GE(ColourDistance(ListRowColours(light, 1, true, false, true).background, buttonFace), kChosenRowDistance);
}

}  // namespace
