#pragma once
// The record of render states a display was last told, one per display. The cached setters
// compare a wanted state with it and reach the driver only on a change; materials that save
// and restore blend state read it.
#include <cstdint>

#include "brov/base/Color.h"
#include "brov/gfx/DisplayTypes.h"

namespace Brov {

struct DisplayState {
  // The most lights any display offers; a display's own maximum is at most this.
  static constexpr int kMaxLights = 8;

  int cullState = DCULL_BACK;  // logical mode: 0 none, 1 back faces
  Src::Factor blendSource = Src::One;
  Dst::Factor blendDestination = Dst::Zero;
  bool blendOn = false;
  bool lightingOn = false;
  Color sceneColor{1.0f, 1.0f, 1.0f, 1.0f};  // handed to vertex programs
  DTexGenMode texGenMode = DTEXGEN_NONE;      // the last generation set, whatever its stage
  uint32_t texGenCoordinates = 0;
  uint8_t lightEnabled[kMaxLights] = {};
};

}  // namespace Brov
