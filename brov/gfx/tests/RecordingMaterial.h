#pragma once
// A material that draws nothing and writes each drawing call into a shared log instead, with
// the display state it found, for the tests of the rendering caches. The log is reserved ahead,
// so that recording allocates nothing while a frame is measured. The chunks the caches are
// given can be numbered stand-ins, since a cache only passes them on.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "brov/gfx/Display.h"
#include "brov/gfx/Material.h"

namespace Brov::Testing {

struct MaterialCall {
  enum Kind { kChunk, kNumChunks, kPrimitives } kind;
  const Material* material = nullptr;
  Display* display = nullptr;
  ViewPort* viewPort = nullptr;
  int pass = 0;
  unsigned count = 0;  // chunks (1 for one chunk)
  GeometryChunk* chunks[8] = {};
  const Material::LightArray* lights[8] = {};
  const Matrix4* matrices[8] = {};
  // Drawing of primitives: the counts, the kind and a copy of the first indices.
  unsigned indexCount = 0;
  unsigned primitiveCount = 0;
  DPrimitive primitive = DPRIM_POINT_LIST;
  uint16_t indices[32] = {};
  // The display's state at the call.
  bool alphaTest = false;
  bool blending = false;
  DCompare alphaFunction = DCMP_ALWAYS;
  float alphaReference = 0.0f;
  bool depthWrite = true;
};

class RecordingMaterial : public Material {
 public:
  explicit RecordingMaterial(std::vector<MaterialCall>* log) : log_(log) {}

  void RenderChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                   const Matrix4* matrix, int pass) const override {
    MaterialCall& call = Note(MaterialCall::kChunk, display, viewPort, pass);
    call.count = 1;
    call.chunks[0] = chunk;
    call.lights[0] = lights;
    call.matrices[0] = matrix;
  }
  void RenderNumChunks(Display* display, ViewPort* viewPort, GeometryChunk** chunks, const LightArray** lights,
                       const Matrix4** matrices, unsigned count, int pass) const override {
    MaterialCall& call = Note(MaterialCall::kNumChunks, display, viewPort, pass);
    call.count = count;
    for (unsigned i = 0; i < count && i < 8; ++i) {
      call.chunks[i] = chunks[i];
      call.lights[i] = lights[i];
      call.matrices[i] = matrices[i];
    }
  }
  void RenderPrimitives(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                        const Matrix4* matrix, unsigned indexCount, const uint16_t* indices, unsigned primitiveCount,
                        DPrimitive primitive, int pass) const override {
    MaterialCall& call = Note(MaterialCall::kPrimitives, display, viewPort, pass);
    call.count = 1;
    call.chunks[0] = chunk;
    call.lights[0] = lights;
    call.matrices[0] = matrix;
    call.indexCount = indexCount;
    call.primitiveCount = primitiveCount;
    call.primitive = primitive;
    if (indices) std::copy(indices, indices + std::min(indexCount, 32u), call.indices);
  }

 private:
  MaterialCall& Note(MaterialCall::Kind kind, Display* display, ViewPort* viewPort, int pass) const {
    MaterialCall call;
    call.kind = kind;
    call.material = this;
    call.display = display;
    call.viewPort = viewPort;
    call.pass = pass;
    if (display) {
      call.alphaTest = display->GetAlphaTestMode();
      call.blending = display->GetState().blendOn;
      call.alphaFunction = display->GetAlphaTestFunction();
      call.alphaReference = display->GetAlphaTestReference();
      call.depthWrite = display->GetDepthWriteMode();
    }
    log_->push_back(call);
    return log_->back();
  }

  std::vector<MaterialCall>* log_;
};

// The n-th stand-in chunk: an address never dereferenced.
inline GeometryChunk* FakeChunk(uintptr_t n) { return reinterpret_cast<GeometryChunk*>((n + 1) * 64); }

}  // namespace Brov::Testing
