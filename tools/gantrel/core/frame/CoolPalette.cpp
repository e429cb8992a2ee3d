/*
 * Keeps one set of system colours and one palette for the process, each built at first use, the
 * palette from the system colours of that moment. Setting new system colours leaves the palette as
 * it is until a caller makes another and sets it.
 */
#include "CoolPalette.h"

namespace gantrel {

namespace {

SystemColours& SystemColoursInUse() {
  static SystemColours colours = DefaultSystemColours();
  return colours;
}

CoolPalette& PaletteInUse() {
  static CoolPalette palette = MakeCoolPalette(SystemColoursInUse());
  return palette;
}

}  // namespace

CoolPalette MakeCoolPalette(const SystemColours& s) {
  CoolPalette p;
  p.face = s.face;
  p.highlight = s.highlight;
  p.gray = s.gray;
  p.menuText = s.menuText;
  p.menuTextActive = s.menuText;
  // The last argument is the second colour's share out of 255. With the default colours, red 212
  // against 255 gives 33 + 215 = 248 here and 179 + 39 = 218 for the gutter.
  p.lightFace = Blend(s.face, s.window, 215);
  p.gutter = Blend(s.face, s.window, 39);
  p.hotFill = Blend(s.highlight, s.window, 178);
  p.checkedFill = Blend(s.highlight, s.window, 200);
  p.pressedFill = Blend(s.highlight, s.window, 127);
  p.imageShadow = Blend(s.highlight, s.shadow, 200);
  return p;
}

const CoolPalette& CurrentCoolPalette() { return PaletteInUse(); }
void SetCurrentCoolPalette(const CoolPalette& palette) { PaletteInUse() = palette; }

SystemColours DefaultSystemColours() {
  SystemColours s;
  s.face = {212, 208, 200};
  s.highlight = {10, 36, 106};
  s.gray = {128, 128, 128};
  s.menuText = {0, 0, 0};
  s.window = {255, 255, 255};
  s.shadow = {128, 128, 128};
  s.menu = {212, 208, 200};
  return s;
}

const SystemColours& CurrentSystemColours() { return SystemColoursInUse(); }
void SetCurrentSystemColours(const SystemColours& colours) { SystemColoursInUse() = colours; }

}  // namespace gantrel
