/*
 * Keeps a record of how a vertex program is used: the last matrix table, the last lighting, the
 * local constants and how often each was set. Lighting and constant calls are also passed on to
 * the display if there is one. The vertex type is held by a reference from constructor to
 * destructor.
 */
#include "brov/gfx/VertexProgram.h"

#include <cstring>

#include "brov/gfx/Display.h"
#include "brov/gfx/VertexType.h"

namespace Brov {

VertexProgram::VertexProgram(VertexType* type) : type_(type) {
  if (type_) type_->AddReference();
}

VertexProgram::~VertexProgram() {
  if (type_) type_->Release();
}

void VertexProgram::BeginUse(const InfluenceMatrix* const* table, uint32_t count) {
  ++begins_;
  inUse_ = true;
  lastTable_ = table;
  // A null table always goes with a count of 0.
  lastCount_ = table ? count : 0;
}

void VertexProgram::EndUse() {
  ++ends_;
  inUse_ = false;
}

void VertexProgram::SetLighting(const FastDynamicArray<DisplayLight*, 13>* lights, const float sceneColour[4],
                                const DisplayMaterial& colours, const Matrix4& view) {
  ++lightings_;
  lastLighting_.lightCount = lights ? lights->Count() : 0;
  for (int i = 0; i < 4; ++i) lastLighting_.sceneColour[i] = sceneColour ? sceneColour[i] : 0.0f;
  lastLighting_.colours = colours;
  lastLighting_.view = view;
  if (display_) display_->VertexProgramLighting(*this, lastLighting_.lightCount);
}

bool VertexProgram::SetLocalConstant(uint32_t index, const float values[4]) {
  const bool accepted = index < kLocalConstants && values;
  // The display hears of refused constants too, so this comes before the early return.
  if (display_) display_->VertexProgramConstant(*this, index, accepted);
  if (!accepted) return false;
  std::memcpy(constants_[index], values, sizeof constants_[index]);
  ++constantSets_;
  return true;
}

}  // namespace Brov
