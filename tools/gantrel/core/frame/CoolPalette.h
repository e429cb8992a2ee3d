#pragma once
// The flat colours that the bars and the program's menus paint with, blended from the
// system's colours; one for the whole process, made again whenever a bar's resources are.
#include "Painter.h"

namespace gantrel {

struct CoolPalette {
  Colour face;
  Colour highlight;
  Colour gray;
  Colour menuText;        // normal text
  Colour menuTextActive;  // text of hot, pressed or checked items (the same colour)
  Colour lightFace;
  Colour gutter;
  Colour hotFill;
  Colour checkedFill;
  Colour pressedFill;
  Colour imageShadow;
};

CoolPalette MakeCoolPalette(const SystemColours& system);

// The process's palette, and the system colours it was made from.
const CoolPalette& CurrentCoolPalette();
void SetCurrentCoolPalette(const CoolPalette& palette);

// The classic light-gray desktop's colours, the default until the windowing layer gives its own.
SystemColours DefaultSystemColours();
// The system colours that new bar resources blend from; the windowing layer sets them.
const SystemColours& CurrentSystemColours();
void SetCurrentSystemColours(const SystemColours& colours);

}  // namespace gantrel
