/*
 * Creates debug boxes through a replaceable function, so this code needs no knowledge of the
 * concrete box type.
 */
#include "brov/scene/DebugBox.h"

namespace Brov {

namespace {
// Null until SetMaker is called, and until then Make returns null.
DebugBox::Maker g_maker = nullptr;
constexpr int kSegmentsPerAxis = 1;
constexpr uint32_t kTwoSided = 4;
}  // namespace

DebugBox::~DebugBox() = default;

void DebugBox::SetMaker(Maker maker) { g_maker = maker; }

DebugBox* DebugBox::Make(RenderKernel* kernel, const Color& colour, const Vector3& size) {
  DebugBox* box = g_maker ? g_maker(kernel, colour, size, kSegmentsPerAxis, kTwoSided) : nullptr;
  if (box) box->ClearBoxState(8);
  return box;
}

}  // namespace Brov
