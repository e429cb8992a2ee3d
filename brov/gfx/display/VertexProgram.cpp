#include "brov/VertexProgram.h"

#include "brov/VertexType.h"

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
  lastCount_ = table ? count : 0;
}

void VertexProgram::EndUse() {
  ++ends_;
  inUse_ = false;
}

}  // namespace Brov
