#pragma once
// The small value types the render system hands to the display: blend factors, culling,
// texture-coordinate generation, primitives, fog, comparisons, light kinds and rectangles.
#include <cstdint>

namespace Brov {

namespace Src {
// Blend source factors, numbered as material descriptions name them.
enum Factor : int {
  Zero = 0,
  One = 1,
  DstColor = 2,
  OneMinusDstColor = 3,
  SrcAlpha = 4,
  OneMinusSrcAlpha = 5,
  DstAlpha = 6,
  OneMinusDstAlpha = 7,
  SrcAlphaSaturate = 8,
};
}  // namespace Src

namespace Dst {
// Blend destination factors.
enum Factor : int {
  Zero = 0,
  One = 1,
  SrcColor = 2,
  OneMinusSrcColor = 3,
  SrcAlpha = 4,
  OneMinusSrcAlpha = 5,
  DstAlpha = 6,
  OneMinusDstAlpha = 7,
};
}  // namespace Dst

// Logical culling modes. The driver takes 2 (front faces) for back-face culling while the
// display draws a mirrored view.
enum DCull : int { DCULL_NONE = 0, DCULL_BACK = 1, DCULL_FRONT = 2 };

// Texture-coordinate generation: 3 sphere map, 5 reflection vectors for cube maps.
enum DTexGenMode : int {
  DTEXGEN_NONE = 0,
  DTEXGEN_OBJECT_LINEAR = 1,
  DTEXGEN_EYE_LINEAR = 2,
  DTEXGEN_SPHERE_MAP = 3,
  DTEXGEN_NORMAL_MAP = 4,
  DTEXGEN_REFLECTION_MAP = 5,
};

// Primitive kinds of the draws; a geometry chunk's flag bits map to 1 to 5.
enum DPrimitive : int {
  DPRIM_POINT_LIST = 0,
  DPRIM_LINE_LIST = 1,
  DPRIM_LINE_STRIP = 2,
  DPRIM_TRIANGLE_LIST = 3,
  DPRIM_TRIANGLE_STRIP = 4,
  DPRIM_TRIANGLE_FAN = 5,
};

enum DFogMode : int { DFOG_OFF = 0, DFOG_LINEAR = 1, DFOG_EXP = 2, DFOG_EXP2 = 3 };

// Comparison functions of the alpha and depth tests.
enum DCompare : int {
  DCMP_NEVER = 0,
  DCMP_LESS = 1,
  DCMP_LESS_EQUAL = 2,
  DCMP_EQUAL = 3,
  DCMP_GREATER_EQUAL = 4,
  DCMP_GREATER = 5,
  DCMP_NOT_EQUAL = 6,
  DCMP_ALWAYS = 7,
};

// Kinds of fixed-function light; 3 is the parallel (directional) light.
enum DLightTypes : int32_t { DLIGHT_POINT = 1, DLIGHT_SPOT = 2, DLIGHT_DIRECTIONAL = 3 };

// Vertex formats of the user-primitive draw: 3 is a position (three floats) and a packed
// colour, 16 bytes a vertex.
enum DUserVertexFormat : int { DUSERVERTEX_POSITION_COLOR = 3 };

// What Clear clears.
enum DClearFlags : uint32_t { DCLEAR_COLOR = 1, DCLEAR_DEPTH = 2, DCLEAR_STENCIL = 4 };

// A rectangle of the render target in pixels.
struct DisplayRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const DisplayRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// The display's debug settings, read by the geometry's debug overlays: the overlay mask
// (1 wireframe, 2 vertex normals, 4 face normals, 8 axes), two further switches and the
// length that normals and axes are drawn with.
struct DisplayDebugSettings {
  uint32_t overlayMask = 0;
  bool firstSwitch = false;
  bool secondSwitch = false;
  float length = 1.0f;
};

// How a viewport's rectangle lies on the render target: the part inside the target (clipped,
// origin at the top left), the whole rectangle, and the scale and offset from one to the other
// (scale = whole size / clipped size, offset = whole origin - clipped origin).
struct DisplayMapping {
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t clippedX = 0, clippedY = 0, clippedWidth = 0, clippedHeight = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
};

}  // namespace Brov
