/*
 * Filters repeated render state changes before they reach the driver, and converts colours to the
 * channel order in use. The cached setters compare a request with state_, pass a change to the
 * matching Apply operation and note it for the next comparison. Cull mode also depends on
 * mirrored_, so SetCullMode and SetMirrored both go through DriverCull. The colour order and the
 * current display are process-wide atomics, shared by every Display object.
 */
#include "brov/gfx/Display.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "brov/base/PString.h"
#include "brov/gfx/TextureCombinerManager.h"
#include "brov/gfx/VertexProgramManager.h"

namespace Brov {

namespace {

// With 1, red sits in bits 16 to 23 and blue in the low byte; with 2 they change places. For other
// values PackColor returns opaque white.
std::atomic<int> g_colorOrder{2};
std::atomic<Display*> g_currentDisplay{nullptr};

// Capability names, indexed by number.
const char* const kCapabilityNames[Display::D_CAPABILITY_COUNT] = {
    "D_MULTI_TEXTURE",      "D_MULTI_TEX_COMBINE",   "D_MULTI_TEX_COMBINE4",  "D_MULTI_TEX_MULTIPLY_ADD",
    "D_MULTI_TEX_FULL_SCALE", "D_AUTOMIP",           "D_RENDER_TO_TEXTURE",   "D_DEPTH_TEXTURE",
    "D_STENCIL_BUFFER",     "D_STENCIL_TWO_SIDE",    "D_STENCIL_WRAP",        "D_TEXGEN_OBJECT_SPACE",
    "D_BUFFER_SAVES",       "D_DEPTH_CLAMP",         "D_VERTEX_PROGRAM",      "D_VERTEX_PROGRAM_1",
    "D_VERTEX_PROGRAM_2",   "D_VERTEX_PROGRAM_3",    "D_PIXEL_SHADER_1_1",    "D_PIXEL_SHADER_1_3",
    "D_PIXEL_SHADER_1_4",   "D_PIXEL_SHADER_2_0",    "D_FRAGMENT_PROGRAM_1",  "D_SPHERE_MAPPING",
    "D_CUBE_MAPPING",       "D_DOT3_BUMPMAPPING",    "D_HW_VERTEX_PROCESSING", "D_VERTEX_BUFFERS",
    "D_BLEND_EQUATION",
};

// A component clamped to [0, 1] (NaN and anything not above 0 give 0), times 255, truncated.
uint32_t ColorByte(float value) {
  if (!(value > 0.0f)) value = 0.0f;
  if (value > 1.0f) value = 1.0f;
  return static_cast<uint32_t>(static_cast<int>(value * 255.0f)) & 0xFFu;
}

uint32_t SwapRedBlue(uint32_t colour) {
  // Alpha and green stay put: 0x11223344 becomes 0x11443322.
  return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}

}  // namespace

// Matches the whole name, case included; the position found is the capability number, so the order
// of kCapabilityNames must follow the numbering. A null text or an unknown name gives false.
bool Display::CheckExtensionString(const PString& name) const {
  const char* text = name.Text();
  if (!text) return false;
  for (int n = 0; n < D_CAPABILITY_COUNT; ++n)
    if (std::strcmp(text, kCapabilityNames[n]) == 0) return HasCapability(n);
  return false;
}

void Display::StartProgramManagers() {
  if (!vertexPrograms_) vertexPrograms_ = new VertexProgramManager(this);
  if (!combiners_) combiners_ = new TextureCombinerManager(this);
}

// Deletes in the reverse order of creation and clears the pointers, so a second call does nothing
// and StartProgramManagers can build new managers.
void Display::StopProgramManagers() {
  delete combiners_;
  combiners_ = nullptr;
  delete vertexPrograms_;
  vertexPrograms_ = nullptr;
}

void Display::SetAlphaBlendFunction(Src::Factor src, Dst::Factor dst) {
  if (state_.blendSource == src && state_.blendDestination == dst) return;
  ApplyBlendFunction(src, dst);
  state_.blendSource = src;
  state_.blendDestination = dst;
}

void Display::SetAlphaBlendMode(bool on) {
  if (state_.blendOn == on) return;
  ApplyBlendEnable(on);
  state_.blendOn = on;
}

void Display::SetTextureCoordGen(int stage, DTexGenMode mode, uint32_t coordinates) {
  if (state_.texGenMode == mode && state_.texGenCoordinates == coordinates) return;
  state_.texGenMode = mode;
  state_.texGenCoordinates = coordinates;
  ApplyTextureCoordGen(stage, mode, coordinates);
}

namespace {
// Mirroring reverses the winding of triangles, so the driver must cull the front to drop the faces
// that were meant as back. Other modes pass through unchanged.
int DriverCull(int logical, bool mirrored) {
  if (logical == DCULL_BACK) return mirrored ? DCULL_FRONT : DCULL_BACK;
  return logical;
}
}  // namespace

void Display::SetCullMode(DCull mode) {
  if (state_.cullState == mode) return;
  ApplyCull(DriverCull(mode, mirrored_ != 0));
  // Keeps the requested mode, not the one the driver got, so that SetMirrored can translate it
  // again.
  state_.cullState = mode;
}

void Display::SetLightingMode(bool on) {
  if (state_.lightingOn == on) return;
  ApplyLighting(on);
  state_.lightingOn = on;
}

void Display::SetMirrored(bool mirrored) {
  const uint8_t value = mirrored ? 1 : 0;
  if (mirrored_ == value) return;
  mirrored_ = value;
  // The record keeps the logical mode; the winding the driver culls changes with the flag.
  if (state_.cullState == DCULL_BACK) ApplyCull(DriverCull(state_.cullState, mirrored));
}

int Display::GetColorOrder() { return g_colorOrder.load(std::memory_order_relaxed); }
void Display::SetColorOrder(int order) { g_colorOrder.store(order, std::memory_order_relaxed); }

PackedColor Display::PackColor(const Color& colour) {
  const int order = GetColorOrder();
  if (order != 1 && order != 2) return 0xFFFFFFFFu;
  const uint32_t r = ColorByte(colour.r), g = ColorByte(colour.g), b = ColorByte(colour.b),
                 a = ColorByte(colour.a);
  if (order == 2) return a << 24 | b << 16 | g << 8 | r;
  return a << 24 | r << 16 | g << 8 | b;
}

// Converts in place from order 2 to order 1. Running it twice over the same array would swap the
// colours back.
void Display::ConvertColorArray(uint32_t* colours, int count) {
  if (GetColorOrder() != 1 || !colours) return;
  for (int i = 0; i < count; ++i) colours[i] = SwapRedBlue(colours[i]);
}

void Display::ConvertColorBytes(int count, int stride, void* first) {
  if (GetColorOrder() != 1 || !first) return;
  auto* bytes = static_cast<unsigned char*>(first);
  for (int i = 0; i < count; ++i) {
    unsigned char* c = bytes + static_cast<ptrdiff_t>(i) * stride;
    const unsigned char red = c[0];
    c[0] = c[2];
    c[2] = red;
  }
}

Display* Display::GetCurrent() { return g_currentDisplay.load(); }
void Display::SetCurrent(Display* display) { g_currentDisplay.store(display); }

}  // namespace Brov
