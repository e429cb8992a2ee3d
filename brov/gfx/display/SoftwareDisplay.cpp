/*
 * Stands in for a graphics driver: it keeps the state it is given, logs calls through Record and
 * marks those it cannot honour through Refuse. Draws pass through VertexSource and IndexSource,
 * which settle where the data lies, and then Draw, which checks the ranges and measures the bounds
 * of the vertices used instead of producing pixels. SetProfile decides what is offered and sizes
 * the light tables, so the constructor runs it. The display owns its vertex type resources and
 * combiner set-ups, while textures are merely tracked under textureLock_. Multipass drawing needs
 * SetupMultipass before DrawMultipassPass.
 */
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/SoftwareDisplayTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "brov/base/Log.h"
#include "brov/gfx/TextureCombiner.h"
#include "brov/gfx/PackedVertex.h"
#include "brov/gfx/StaticBuffer.h"
#include "brov/gfx/VertexType.h"

namespace Brov {

namespace {

// Answers from values copied at creation, so later profile changes do not reach it: index 0 is the
// constant registers, 1 whether vertex programs are usable, 2 the combiner stages. Release deletes
// the object, so it must come from new.
class ProgramCapabilities : public DisplayProgramCapabilities {
 public:
  ProgramCapabilities(int a, int b, int c) : values_{a, b, c} {}
  int GetValue(int index) const override { return index >= 0 && index < 3 ? values_[index] : 0; }
  void Release() override { delete this; }

 private:
  int values_[3];
};

// The display's resource for one vertex type.
struct VertexTypeResource {
  VertexTypeID id;
  uint32_t stride;
};

// Vertices a primitive kind needs for count primitives; -1 for an unknown kind.
int64_t RequiredVertices(DPrimitive primitive, uint32_t count) {
  // Widened first, so that 3 * n cannot wrap for large counts. Four primitives need 5 vertices as
  // a line strip, 12 as a triangle list and 6 as a triangle strip or fan.
  const int64_t n = count;
  // Without this, a strip of no primitives would ask for 1 or 2 vertices. An unknown kind with a
  // count of 0 also gives 0, not -1.
  if (n == 0) return 0;
  switch (primitive) {
    case DPRIM_POINT_LIST: return n;
    case DPRIM_LINE_LIST: return 2 * n;
    case DPRIM_LINE_STRIP: return n + 1;
    case DPRIM_TRIANGLE_LIST: return 3 * n;
    case DPRIM_TRIANGLE_STRIP:
    case DPRIM_TRIANGLE_FAN: return n + 2;
  }
  return -1;
}

int32_t Clamp32(uint32_t value) { return value > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(value); }

LogClient* DisplayLog() {
  static LogClient* log = Log::GetClient("Display");
  return log;
}

}  // namespace

SoftwareDisplay::SoftwareDisplay(const DisplayProfile& profile) {
  world_.SetIdentity();
  for (Matrix4& m : textureMatrix_) m.SetIdentity();
  viewport_ = DisplayRect{0, 0, targetWidth_, targetHeight_};
  SetProfile(profile);
}

SoftwareDisplay::~SoftwareDisplay() {
  StopProgramManagers();
  for (KeptType& kept : types_) {
    void* handle = kept.type->GetDisplayHandle();
    // Works on a copy of the handle, which comes back null if the resource belonged to this
    // display. Just then is the type's own handle cleared; one from elsewhere stays in place.
    ReleaseVertexTypeResource(&handle);
    if (!handle) kept.type->SetDisplayHandle(nullptr);
    kept.type->Release();
  }
  types_.clear();
  for (void* resource : resources_) delete static_cast<VertexTypeResource*>(resource);
  resources_.clear();
  for (CombinerSetup* setup : setups_) delete setup;
  setups_.clear();
  {
    // Textures held elsewhere outlive the display: they stop reaching it.
    std::lock_guard<std::recursive_mutex> guard(textureLock_);
    for (const DisplayTexture* texture : liveTextures_)
      const_cast<SoftwareDisplayTexture*>(static_cast<const SoftwareDisplayTexture*>(texture))->Detach();
    liveTextures_.clear();
  }
  if (Display::GetCurrent() == this) Display::SetCurrent(nullptr);
}

// ---- Textures

DisplayTexture* SoftwareDisplay::CreateDisplayTexture() {
  std::lock_guard<std::recursive_mutex> guard(textureLock_);
  if (!profile_.textures) return nullptr;
  auto* texture = new SoftwareDisplayTexture(this);
  liveTextures_.push_back(texture);
  return texture;
}

// Clears the texture from the live list and from every stage it is bound to, so neither table
// keeps a pointer to it. Addresses alone are compared, so the texture itself is not touched.
void SoftwareDisplay::ForgetTexture(const DisplayTexture* texture) {
  std::lock_guard<std::recursive_mutex> guard(textureLock_);
  liveTextures_.erase(std::remove(liveTextures_.begin(), liveTextures_.end(), texture), liveTextures_.end());
  for (const DisplayTexture*& bound : boundTextures_)
    if (bound == texture) bound = nullptr;
}

// The lock is recursive because RecordTextureCall and Record take it again on this thread. A stage
// out of range changes no binding but is still logged, as refused. The table takes no reference to
// the texture, so it relies on ForgetTexture to drop the pointer in time.
void SoftwareDisplay::BindTexture(int stage, const DisplayTexture* texture) {
  std::lock_guard<std::recursive_mutex> guard(textureLock_);
  const bool ok = stage >= 0 && stage < kStages;
  if (ok) boundTextures_[stage] = texture;
  RecordTextureCall(DisplayCallKind::TextureSelect, stage, 0, 0, 0, !ok);
}

void SoftwareDisplay::DisableTextureStage(int stage) {
  std::lock_guard<std::recursive_mutex> guard(textureLock_);
  const bool ok = stage >= 0 && stage < kStages;
  if (ok) boundTextures_[stage] = nullptr;
  RecordTextureCall(DisplayCallKind::TextureStageOff, stage, 0, 0, 0, !ok);
}

const DisplayTexture* SoftwareDisplay::GetBoundTexture(int stage) const {
  std::lock_guard<std::recursive_mutex> guard(textureLock_);
  return stage >= 0 && stage < kStages ? boundTextures_[stage] : nullptr;
}

uint32_t SoftwareDisplay::GetLiveTextureCount() const {
  std::lock_guard<std::recursive_mutex> guard(textureLock_);
  return static_cast<uint32_t>(liveTextures_.size());
}

// Holds the lock across both steps because call refers into calls_, where a Record from another
// thread could move or drop the entry before Refuse marks it.
void SoftwareDisplay::RecordTextureCall(DisplayCallKind kind, int32_t a, int32_t b, int32_t c, int32_t d, bool refused) {
  std::lock_guard<std::recursive_mutex> guard(textureLock_);
  DisplayCall& call = Record(kind, a, b, c, d);
  if (refused) Refuse(call, "texture call refused");
}

// Sizes lights_ and lightSet_ to the same clamped count given to SetMaxLights, so one limit serves
// the light calls; a maximum of -3 becomes 0. A new profile forgets the lights set so far, and
// pointers from GetLight stop being valid.
void SoftwareDisplay::SetProfile(const DisplayProfile& profile) {
  profile_ = profile;
  profile_.maxLights = std::clamp(profile_.maxLights, 0, DisplayState::kMaxLights);
  profile_.combinerStages = std::max(profile_.combinerStages, 0);
  SetMaxLights(profile_.maxLights);
  SetVertexProgramsUsable(profile_.vertexProgramsUsable);
  lights_.assign(static_cast<size_t>(profile_.maxLights), DisplayLight(DLIGHT_DIRECTIONAL));
  lightSet_.assign(static_cast<size_t>(profile_.maxLights), 0);
}

void SoftwareDisplay::ClearCalls() {
  calls_.clear();
  std::fill(std::begin(counts_), std::end(counts_), 0u);
}

void SoftwareDisplay::SetRenderTargetSize(int width, int height) {
  targetWidth_ = std::max(width, 0);
  targetHeight_ = std::max(height, 0);
}

DisplayCall& SoftwareDisplay::Record(DisplayCallKind kind, int32_t a, int32_t b, int32_t c, int32_t d) {
  // Texture calls come from the threads that complete resources.
  std::lock_guard<std::recursive_mutex> guard(textureLock_);
  // At the limit the older half goes in one step, so the cost of shifting is spread over many
  // calls. counts_ is left alone and still includes the dropped entries.
  if (calls_.size() >= kLogLimit) calls_.erase(calls_.begin(), calls_.begin() + kLogLimit / 2);
  ++counts_[static_cast<int>(kind)];
  calls_.push_back(DisplayCall{kind, a, b, c, d, false});
  // Good until the next Record, which may move or erase entries, so callers must finish with it
  // before recording again.
  return calls_.back();
}

// Returns false so that callers can write the refusal and their own failure value, such as nullptr
// or -1, in one return statement. The call must come from the latest Record.
bool SoftwareDisplay::Refuse(DisplayCall& call, const char* why) {
  call.refused = true;
  LogClient* log = DisplayLog();
  if (log->IsEnabled(2)) {
    log->OutputStringAt(2, "Display call %d refused: %s", static_cast<int>(call.kind), why);
  }
  return false;
}

// ---- Programs

// Its programs compile when the profile allows it.
TextureCombiner* SoftwareDisplay::CreateTextureCombiner() { return new TextureCombiner(profile_.combinerPrograms); }

// ---- Capabilities

DisplayProgramCapabilities* SoftwareDisplay::GetProgramCapabilities(int which) {
  // The caller owns the returned object and gives it back through Release.
  if (which != 0) return nullptr;
  return new ProgramCapabilities(profile_.constantRegisters, profile_.vertexProgramsUsable ? 1 : 0,
                                 profile_.combinerStages);
}

bool SoftwareDisplay::HasCapability(int n) const {
  if (n < 0 || n >= D_CAPABILITY_COUNT) return false;
  // Bit n answers for capability n, so a mask of 5 lists capabilities 0 and 2. The range check
  // must come first, since shifting by a negative count is undefined.
  const bool listed = (profile_.capabilities >> n) & 1u;
  // Vertex programs and their processing are one switch of the profile.
  if (n == D_VERTEX_PROGRAM || n == D_HW_VERTEX_PROCESSING) return listed && profile_.vertexProgramsUsable;
  return listed;
}

// ---- Driver operations behind the cached setters

void SoftwareDisplay::ApplyBlendFunction(Src::Factor src, Dst::Factor dst) {
  Record(DisplayCallKind::BlendFunction, src, dst);
}
void SoftwareDisplay::ApplyBlendEnable(bool on) { Record(DisplayCallKind::BlendEnable, on); }
void SoftwareDisplay::ApplyTextureCoordGen(int stage, DTexGenMode mode, uint32_t coordinates) {
  Record(DisplayCallKind::TexCoordGen, stage, mode, Clamp32(coordinates));
}
void SoftwareDisplay::ApplyCull(int driverMode) {
  driverCull_ = driverMode;
  Record(DisplayCallKind::Cull, driverMode);
}
void SoftwareDisplay::ApplyLighting(bool on) { Record(DisplayCallKind::Lighting, on); }

// ---- Render state

void SoftwareDisplay::SetAlphaTestMode(bool on) {
  alphaTest_ = on;
  Record(DisplayCallKind::AlphaTest, on);
}

void SoftwareDisplay::SetAlphaTestFunction(DCompare function, float reference) {
  alphaFunction_ = function;
  alphaReference_ = reference;
  // The reference goes into the log in thousandths; values no integer holds are logged as 0.
  const float thousandths = reference * 1000.0f;
  // NaN fails both comparisons, and the bounds lie within the int32_t range, so the cast cannot
  // overflow. A reference of 0.5 is logged as 500, while alphaReference_ keeps the exact value.
  const bool representable = thousandths > -2.0e9f && thousandths < 2.0e9f;
  Record(DisplayCallKind::AlphaFunction, function,
         representable ? static_cast<int32_t>(std::lround(thousandths)) : 0);
}

void SoftwareDisplay::SetDepthWriteMode(bool on) {
  depthWrite_ = on;
  Record(DisplayCallKind::DepthWrite, on);
}

void SoftwareDisplay::SetDepthFunction(DCompare function) {
  depthFunction_ = function;
  Record(DisplayCallKind::DepthFunction, function);
}

void SoftwareDisplay::SetViewport(const DisplayRect& rect) {
  if (rect == viewport_) return;
  viewport_ = rect;
  Record(DisplayCallKind::Viewport, rect.left, rect.top, rect.right, rect.bottom);
}

void SoftwareDisplay::SetScissor(bool on, const DisplayRect& rect) {
  // Compares the full rectangle, so a change of bottom alone is still recorded, although the entry
  // has room for just four numbers and leaves bottom out.
  if (on == scissorOn_ && rect == scissor_) return;
  scissorOn_ = on;
  scissor_ = rect;
  Record(DisplayCallKind::Scissor, on, rect.left, rect.top, rect.right);
}

void SoftwareDisplay::SetOrthographic(float left, float right, float bottom, float top, float zNear, float zFar) {
  const float values[6] = {left, right, bottom, top, zNear, zFar};
  // The kind is compared too, because the three projection setters share projection_ and equal
  // numbers mean different things to them. The test is bitwise: 0 and -0 count as different,
  // identical NaNs as equal.
  if (projectionKind_ == 1 && std::memcmp(values, projection_, sizeof values) == 0) return;
  projectionKind_ = 1;
  std::memcpy(projection_, values, sizeof values);
  Record(DisplayCallKind::Projection, 1);
}

void SoftwareDisplay::SetPerspective(float fieldOfView, float aspect, float zNear, float zFar) {
  const float values[6] = {fieldOfView, aspect, zNear, zFar, 0.0f, 0.0f};
  if (projectionKind_ == 2 && std::memcmp(values, projection_, sizeof values) == 0) return;
  projectionKind_ = 2;
  std::memcpy(projection_, values, sizeof values);
  Record(DisplayCallKind::Projection, 2);
}

void SoftwareDisplay::SetPerspectiveWindow(float width, float height, float zNear, float zFar) {
  const float values[6] = {width, height, zNear, zFar, 0.0f, 0.0f};
  if (projectionKind_ == 3 && std::memcmp(values, projection_, sizeof values) == 0) return;
  projectionKind_ = 3;
  std::memcpy(projection_, values, sizeof values);
  Record(DisplayCallKind::Projection, 3);
}
// values must have room for six floats, whatever the kind; places a projection does not use hold
// 0. The result is 1 after SetOrthographic, 2 after SetPerspective and 3 after
// SetPerspectiveWindow.
int SoftwareDisplay::GetProjection(float values[6]) const {
  std::memcpy(values, projection_, sizeof projection_);
  return projectionKind_;
}
void SoftwareDisplay::SetMapping(const DisplayMapping& mapping) {
  mapping_ = mapping;
  Record(DisplayCallKind::Mapping, mapping.clippedX, mapping.clippedY, mapping.clippedWidth,
         mapping.clippedHeight);
}
void SoftwareDisplay::SetFlagPair(bool first, bool second) {
  flagPair_[0] = first;
  flagPair_[1] = second;
  Record(DisplayCallKind::FlagPair, first, second);
}
void SoftwareDisplay::SetDepthTestMode(bool on) {
  depthTest_ = on;
  Record(DisplayCallKind::DepthTest, on);
}
void SoftwareDisplay::SetFogMode(DFogMode mode) {
  fogMode_ = mode;
  Record(DisplayCallKind::Fog, mode);
}
bool SoftwareDisplay::GetClearValues(Color& colour, float& depth, uint32_t& stencil) const {
  colour = clearColor_;
  depth = clearDepth_;
  stencil = clearStencil_;
  return true;
}
void SoftwareDisplay::SetClearValues(const Color& colour, float depth, uint32_t stencil) {
  clearColor_ = colour;
  clearDepth_ = depth;
  clearStencil_ = stencil;
  Record(DisplayCallKind::ClearValues, Clamp32(stencil));
}

void SoftwareDisplay::Clear(uint32_t flags) { Record(DisplayCallKind::Clear, Clamp32(flags)); }

// ---- Transforms, lights, material

void SoftwareDisplay::SetTextureMatrix(int stage, const Matrix4& matrix) {
  if (stage < 0 || stage >= kStages) return;
  textureMatrix_[stage] = matrix;
  // Kept beside the matrix because an identity set on purpose would otherwise look the same as no
  // matrix.
  textureMatrixSet_[stage] = true;
  Record(DisplayCallKind::TextureMatrix, stage);
}

void SoftwareDisplay::ResetTextureMatrix(int stage) {
  if (stage < 0 || stage >= kStages) return;
  textureMatrix_[stage].SetIdentity();
  textureMatrixSet_[stage] = false;
  Record(DisplayCallKind::ResetTextureMatrix, stage);
}

bool SoftwareDisplay::HasTextureMatrix(int stage) const {
  return stage >= 0 && stage < kStages && textureMatrixSet_[stage];
}

// A stage out of range gives the matrix of stage 0, because a reference has to refer to something.
// HasTextureMatrix tells the two cases apart.
const Matrix4& SoftwareDisplay::GetTextureMatrix(int stage) const {
  return textureMatrix_[(stage >= 0 && stage < kStages) ? stage : 0];
}

// count is kept for EndLights to log again; it limits nothing, as SetLight and EnableLight check
// against GetMaxLights. Of the view matrix, the log notes just whether one was given.
void SoftwareDisplay::BeginLights(int count, const Matrix4* view) {
  lightsBegun_ = count;
  Record(DisplayCallKind::BeginLights, count, view ? 1 : 0);
}

void SoftwareDisplay::SetLight(int index, const DisplayLight& light) {
  if (index < 0 || index >= GetMaxLights()) return;
  lights_[static_cast<size_t>(index)] = light;
  lightSet_[static_cast<size_t>(index)] = 1;
  Record(DisplayCallKind::SetLight, index, light.type);
}

// Enabling is separate from setting: a light enabled before SetLight makes IsLightOn true while
// GetLight still gives null.
void SoftwareDisplay::EnableLight(int index, bool on) {
  if (index < 0 || index >= GetMaxLights()) return;
  GetState().lightEnabled[index] = on ? 1 : 0;
  Record(DisplayCallKind::EnableLight, index, on);
}

void SoftwareDisplay::EndLights() { Record(DisplayCallKind::EndLights, lightsBegun_); }

bool SoftwareDisplay::IsLightOn(int index) const {
  return index >= 0 && index < GetMaxLights() && GetState().lightEnabled[index] != 0;
}

const DisplayLight* SoftwareDisplay::GetLight(int index) const {
  if (index < 0 || index >= GetMaxLights() || !lightSet_[static_cast<size_t>(index)]) return nullptr;
  // Points into lights_, so it holds until the next SetProfile, and a later SetLight changes what
  // it shows.
  return &lights_[static_cast<size_t>(index)];
}

void SoftwareDisplay::SetMaterial(const DisplayMaterial& material) {
  material_ = material;
  Record(DisplayCallKind::SetMaterial);
}

// ---- Vertex types

void* SoftwareDisplay::MakeResource(VertexType* type) {
  const VertexType::Stream* stream = type->GetStream(0);
  auto* resource = new VertexTypeResource{type->GetID(), stream ? stream->stride : 0};
  resources_.push_back(resource);
  type->SetDisplayHandle(resource);
  return resource;
}

// Takes over one reference from the caller, which the destructor or a later SetVertexType gives
// back. A handle not listed in resources_ came from elsewhere, so the type gets a resource here.
void SoftwareDisplay::Keep(VertexType* type) {
  void* handle = type->GetDisplayHandle();
  if (!handle || std::find(resources_.begin(), resources_.end(), handle) == resources_.end())
    MakeResource(type);
  types_.push_back(KeptType{type->GetID(), type});
}

// Looks among the kept types first, then builds the type from its packed layout and keeps it, so
// the next request returns the same object. The pointer is borrowed: no reference is added for the
// caller. An id with no layout gives null.
VertexType* SoftwareDisplay::GetVertexType(VertexTypeID id) {
  for (const KeptType& kept : types_)
    if (kept.id == id) return kept.type;
  const PackedVertexLayout* layout = FindPackedVertexLayout(id);
  if (!layout) return nullptr;
  VertexType* type = MakePackedVertexType(*layout);
  Keep(type);  // takes over the creation reference
  return type;
}

// Keeps one type per id. Passing the type already kept changes nothing and adds no reference.
bool SoftwareDisplay::SetVertexType(VertexType* type) {
  if (!type) return false;
  for (KeptType& kept : types_) {
    if (kept.id != type->GetID()) continue;
    if (kept.type == type) return true;
    // The new type is referenced and in place before the old one is released, so the entry does
    // not point at a released type in between.
    type->AddReference();
    VertexType* old = kept.type;
    kept.type = type;
    void* handle = type->GetDisplayHandle();
    if (!handle || std::find(resources_.begin(), resources_.end(), handle) == resources_.end())
      MakeResource(type);
    old->Release();
    return true;
  }
  type->AddReference();
  Keep(type);
  return true;
}

// Looks the handle up by address before touching what it points to. The caller's pointer is
// cleared just when the resource was freed, which the destructor reads as the answer.
void SoftwareDisplay::ReleaseVertexTypeResource(void** handleAddress) {
  if (!handleAddress || !*handleAddress) return;
  auto it = std::find(resources_.begin(), resources_.end(), *handleAddress);
  if (it == resources_.end()) return;  // another display's, or not a display's at all
  delete static_cast<VertexTypeResource*>(*it);
  resources_.erase(it);
  *handleAddress = nullptr;
}

// ---- Static buffers

StaticBuffer* SoftwareDisplay::CreateStaticVertexBuffer(uint32_t count, uint32_t stride) {
  DisplayCall& call = Record(DisplayCallKind::CreateVertexBuffer, Clamp32(count), Clamp32(stride));
  if (!profile_.staticBuffers) return Refuse(call, "static buffers are not offered"), nullptr;
  if (stride == 0) return Refuse(call, "vertex buffer without a stride"), nullptr;
  // Multiplied in 64 bits: 70000 vertices of 70000 bytes make 4900000000, which would wrap to
  // 605032704 in 32 bits and could pass the limit.
  if (static_cast<uint64_t>(count) * stride > profile_.maxBufferBytes)
    return Refuse(call, "vertex buffer larger than the display's limit"), nullptr;
  return new StaticBuffer(StaticBuffer::kVertices, count, stride);
}

StaticBuffer* SoftwareDisplay::CreateStaticIndexBuffer(uint32_t count) {
  DisplayCall& call = Record(DisplayCallKind::CreateIndexBuffer, Clamp32(count));
  if (!profile_.staticBuffers) return Refuse(call, "static buffers are not offered"), nullptr;
  if (static_cast<uint64_t>(count) * sizeof(uint16_t) > profile_.maxBufferBytes)
    return Refuse(call, "index buffer larger than the display's limit"), nullptr;
  return new StaticBuffer(StaticBuffer::kIndices, count, sizeof(uint16_t));
}

// Returns the number of vertices loaded, or -1 when refused. A count of 0 accepts a null array,
// copies nothing and still notes a load. A null type, or one without stream 0, skips the stride
// check. Elements beyond count keep their former contents.
int SoftwareDisplay::LoadVertexBuffer(const VertexType* type, StaticBuffer* buffer, const void* vertices,
                                      uint32_t count) {
  DisplayCall& call = Record(DisplayCallKind::LoadVertexBuffer, 0, 0, Clamp32(count));
  if (!profile_.bufferUploads) return Refuse(call, "uploads are not offered"), -1;
  if (!buffer || buffer->GetKind() != StaticBuffer::kVertices) return Refuse(call, "not a vertex buffer"), -1;
  if (count > buffer->GetCount()) return Refuse(call, "more vertices than the buffer holds"), -1;
  if (count && !vertices) return Refuse(call, "no vertices"), -1;
  const VertexType::Stream* stream = type ? type->GetStream(0) : nullptr;
  if (stream && stream->stride != buffer->GetElementSize())
    return Refuse(call, "vertex type and buffer differ in stride"), -1;
  if (count) std::memcpy(buffer->GetData(), vertices, static_cast<size_t>(count) * buffer->GetElementSize());
  buffer->NoteLoad();
  return static_cast<int>(count);
}

int SoftwareDisplay::LoadIndexBuffer(StaticBuffer* buffer, const uint16_t* indices, uint32_t count) {
  DisplayCall& call = Record(DisplayCallKind::LoadIndexBuffer, 0, 0, 0, Clamp32(count));
  if (!profile_.bufferUploads) return Refuse(call, "uploads are not offered"), -1;
  if (!buffer || buffer->GetKind() != StaticBuffer::kIndices) return Refuse(call, "not an index buffer"), -1;
  if (count > buffer->GetCount()) return Refuse(call, "more indices than the buffer holds"), -1;
  if (count && !indices) return Refuse(call, "no indices"), -1;
  if (count) std::memcpy(buffer->GetData(), indices, static_cast<size_t>(count) * sizeof(uint16_t));
  buffer->NoteLoad();
  return static_cast<int>(count);
}

// ---- Draws

bool SoftwareDisplay::VertexSource(const VertexType* type, const void* vertices, uint32_t vertexCount,
                                   StaticBuffer* buffer, bool dirty, Source& out, const char*& why) {
  // Settles where a draw reads its vertices: in the buffer when there is one, otherwise in the
  // caller's array. On failure the comma operator sets why and returns false, and out must not be
  // used.
  const VertexType::Stream* stream = type ? type->GetStream(0) : nullptr;
  if (!stream || stream->stride == 0) return why = "no vertex type with a stride", false;
  out.stride = stream->stride;
  out.positionOffset = -1;
  const VertexType::Item* position = type->FindItem(VIT_POSITION);
  // Positions are usable when they are at least three floats whose first 12 bytes lie inside the
  // stride: with a stride of 16, offset 4 fits but offset 8 does not. Otherwise the offset stays
  // -1, and the draw goes ahead without bounds.
  if (position && position->dataType == DVIDT_FLOAT && position->components >= 3 && position->offset >= 0 &&
      static_cast<uint32_t>(position->offset) + 12 <= out.stride)
    out.positionOffset = position->offset;
  if (buffer) {
    if (buffer->GetKind() != StaticBuffer::kVertices || buffer->GetElementSize() != out.stride)
      return why = "vertex buffer does not match the vertex type", false;
    if (vertexCount > buffer->GetCount()) return why = "more vertices than the buffer holds", false;
    // A dirty buffer is refilled from the caller's array before use. One that is not dirty is
    // drawn as it stands, and vertices is ignored, so it may be null.
    if (dirty) {
      if (vertexCount && !vertices) return why = "dirty vertex buffer without its array", false;
      if (vertexCount) std::memcpy(buffer->GetData(), vertices, static_cast<size_t>(vertexCount) * out.stride);
      buffer->NoteLoad();
    }
    out.data = buffer->GetData();
  } else {
    if (vertexCount && !vertices) return why = "no vertices", false;
    out.data = static_cast<const unsigned char*>(vertices);
  }
  out.count = vertexCount;
  return true;
}

// Without a buffer, null indices and a count of 0 give a null out, which Draw takes as a draw
// without indices.
bool SoftwareDisplay::IndexSource(const uint16_t* indices, uint32_t indexCount, StaticBuffer* buffer, bool dirty,
                                  const uint16_t*& out, const char*& why) {
  if (buffer) {
    if (buffer->GetKind() != StaticBuffer::kIndices) return why = "not an index buffer", false;
    if (indexCount > buffer->GetCount()) return why = "more indices than the buffer holds", false;
    if (dirty) {
      if (indexCount && !indices) return why = "dirty index buffer without its array", false;
      if (indexCount) std::memcpy(buffer->GetData(), indices, static_cast<size_t>(indexCount) * sizeof(uint16_t));
      buffer->NoteLoad();
    }
    out = reinterpret_cast<const uint16_t*>(buffer->GetData());
    return true;
  }
  if (indexCount && !indices) return why = "no indices", false;
  out = indices;
  return true;
}

// Checks before it reads, so a refused draw leaves lastBounds_ from an earlier one. A draw of no
// primitives needs no vertices and succeeds with empty bounds.
bool SoftwareDisplay::Draw(DisplayCall& call, const Source& vertices, DPrimitive primitive,
                           uint32_t primitiveCount, const uint16_t* indices, uint32_t indexCount) {
  const int64_t required = RequiredVertices(primitive, primitiveCount);
  if (required < 0) return Refuse(call, "unknown primitive kind");
  const bool indexed = indices != nullptr || indexCount != 0;
  if (indexed) {
    if (indexCount < required) return Refuse(call, "fewer indices than the primitives need");
    // Covers the indices the primitives use; extra ones are not looked at. It must run before the
    // bounds loop, which reads vertex memory through the same indices without a check.
    for (int64_t i = 0; i < required; ++i)
      if (indices[i] >= vertices.count) return Refuse(call, "index beyond the vertices");
  } else if (vertices.count < required) {
    return Refuse(call, "fewer vertices than the primitives need");
  }
  DisplayBounds bounds;
  if (vertices.positionOffset >= 0) {
    for (int64_t i = 0; i < required; ++i) {
      const uint32_t v = indexed ? indices[i] : static_cast<uint32_t>(i);
      float p[3];
      std::memcpy(p, vertices.data + static_cast<size_t>(v) * vertices.stride + vertices.positionOffset, sizeof p);
      for (int k = 0; k < 3; ++k) {
        // The first vertex seeds both ends on all three axes, since the count is raised after the
        // axis loop. A vertex reached through several indices counts each time: a strip of 4
        // triangles adds 6.
        if (bounds.vertices == 0 || p[k] < bounds.minimum[k]) bounds.minimum[k] = p[k];
        if (bounds.vertices == 0 || p[k] > bounds.maximum[k]) bounds.maximum[k] = p[k];
      }
      ++bounds.vertices;
    }
  }
  lastBounds_ = bounds;
  return true;
}

bool SoftwareDisplay::DrawStatic(const VertexType* type, DPrimitive primitive, uint32_t primitiveCount,
                                 const void* vertices, uint32_t vertexCount, const uint16_t* indices,
                                 uint32_t indexCount, StaticBuffer* vertexBuffer, bool vertexDirty,
                                 StaticBuffer* indexBuffer, bool indexDirty) {
  DisplayCall& call = Record(DisplayCallKind::DrawStatic, primitive, Clamp32(primitiveCount),
                             Clamp32(vertexCount), Clamp32(indexCount));
  const char* why = nullptr;
  Source source;
  const uint16_t* drawn = nullptr;
  // Stops at the first source that fails, and why then holds its reason. The vertex side runs
  // first, so a dirty vertex buffer is already refilled when the indices are refused.
  if (!VertexSource(type, vertices, vertexCount, vertexBuffer, vertexDirty, source, why) ||
      !IndexSource(indices, indexCount, indexBuffer, indexDirty, drawn, why))
    return Refuse(call, why);
  return Draw(call, source, primitive, primitiveCount, drawn, indexCount);
}

bool SoftwareDisplay::DrawDynamic(const VertexType* type, DPrimitive primitive, uint32_t primitiveCount,
                                  const void* vertices, uint32_t vertexCount, const uint16_t* indices,
                                  uint32_t indexCount) {
  DisplayCall& call = Record(DisplayCallKind::DrawDynamic, primitive, Clamp32(primitiveCount),
                             Clamp32(vertexCount), Clamp32(indexCount));
  const char* why = nullptr;
  Source source;
  const uint16_t* drawn = nullptr;
  if (!VertexSource(type, vertices, vertexCount, nullptr, false, source, why) ||
      !IndexSource(indices, indexCount, nullptr, false, drawn, why))
    return Refuse(call, why);
  return Draw(call, source, primitive, primitiveCount, drawn, indexCount);
}

bool SoftwareDisplay::DrawUserPrimitives(int vertexFormat, DPrimitive primitive, uint32_t primitiveCount,
                                         const void* vertices, uint32_t vertexCount) {
  DisplayCall& call = Record(DisplayCallKind::DrawUser, primitive, Clamp32(primitiveCount), Clamp32(vertexCount));
  if (vertexFormat != DUSERVERTEX_POSITION_COLOR) return Refuse(call, "unknown user vertex format");
  if (vertexCount && !vertices) return Refuse(call, "no vertices");
  Source source;
  source.data = static_cast<const unsigned char*>(vertices);
  source.count = vertexCount;
  // Three floats of position come first and take 12 of the 16 bytes.
  source.stride = 16;
  source.positionOffset = 0;
  return Draw(call, source, primitive, primitiveCount, nullptr, 0);
}

bool SoftwareDisplay::SetupMultipass(const VertexType* type, const DisplayStreamSource& source,
                                     uint32_t vertexCount, StaticBuffer* indexBuffer, const uint16_t* indices,
                                     uint32_t indexCount, bool indexDirty) {
  DisplayCall& call = Record(DisplayCallKind::MultipassSetup, 0, 0, Clamp32(vertexCount), Clamp32(indexCount));
  // The former set-up is dropped before the checks, so a refusal leaves none active. The new one
  // is built aside and stored once both sources are accepted.
  multipass_ = Multipass();
  if (!profile_.multipass) return Refuse(call, "multipass drawing is not offered");
  const char* why = nullptr;
  Multipass setup;
  if (!VertexSource(type, source.vertices, vertexCount, source.buffer, source.dirty, setup.vertices, why) ||
      !IndexSource(indices, indexCount, indexBuffer, indexDirty, setup.indices, why))
    return Refuse(call, why);
  setup.indexCount = indexCount;
  setup.active = true;
  // Holds pointers into the caller's arrays or buffers, which must stay alive until the last pass.
  multipass_ = setup;
  return true;
}

bool SoftwareDisplay::DrawMultipassPass(DPrimitive primitive, uint32_t primitiveCount) {
  DisplayCall& call = Record(DisplayCallKind::MultipassPass, primitive, Clamp32(primitiveCount),
                             Clamp32(multipass_.vertices.count), Clamp32(multipass_.indexCount));
  if (!multipass_.active) return Refuse(call, "no multipass set-up");
  return Draw(call, multipass_.vertices, primitive, primitiveCount, multipass_.indices, multipass_.indexCount);
}

void SoftwareDisplay::CleanupMultipass() {
  Record(DisplayCallKind::MultipassCleanup);
  multipass_ = Multipass();
}

// ---- Stage set-ups

void* SoftwareDisplay::CreateTextureCombinerSetup(const TextureArgs& colour, const TextureArgs& alpha) {
  DisplayCall& call = Record(DisplayCallKind::CreateCombinerSetup, colour.stage);
  if (!profile_.combinerSetups) return Refuse(call, "stage set-ups switched off"), nullptr;
  // A negative limit means no limit, so it is tested before the cast to size_t.
  if (profile_.maxCombinerSetups >= 0 && setups_.size() >= static_cast<size_t>(profile_.maxCombinerSetups))
    return Refuse(call, "too many stage set-ups"), nullptr;
  // Also bounded by kSetupStages, so that SetTextureCombinerSetup can index installed_ by the
  // stored stage without a check. The stage comes from colour; the one in alpha is not looked at.
  if (colour.stage < 0 || colour.stage >= std::min(profile_.combinerStages, kSetupStages))
    return Refuse(call, "no such combiner stage"), nullptr;
  auto* setup = new CombinerSetup{colour.stage, colour, alpha};
  setups_.push_back(setup);
  return setup;
}

void SoftwareDisplay::SetTextureCombinerSetup(void* handle) {
  // The handle is compared with the listed addresses before it is followed, so one that is not
  // listed is refused and logged with stage -1.
  auto it = std::find(setups_.begin(), setups_.end(), static_cast<CombinerSetup*>(handle));
  DisplayCall& call = Record(DisplayCallKind::SetCombinerSetup, it == setups_.end() ? -1 : (*it)->stage);
  if (it == setups_.end()) return (void)Refuse(call, "unknown stage set-up");
  installed_[(*it)->stage] = *it;
}

void SoftwareDisplay::ClearTextureCombinerSetup(int stage) {
  DisplayCall& call = Record(DisplayCallKind::ClearCombinerSetup, stage);
  if (stage < 0 || stage >= kSetupStages) return (void)Refuse(call, "no such combiner stage");
  installed_[stage] = nullptr;
}

void SoftwareDisplay::ReleaseTextureCombinerSetup(void* handle) {
  auto it = std::find(setups_.begin(), setups_.end(), static_cast<CombinerSetup*>(handle));
  DisplayCall& call = Record(DisplayCallKind::ReleaseCombinerSetup, it == setups_.end() ? -1 : (*it)->stage);
  if (it == setups_.end()) return (void)Refuse(call, "unknown stage set-up");
  // Empties the stages that still use the set-up before it is deleted, so GetInstalledSetup cannot
  // return its freed address.
  for (const CombinerSetup*& slot : installed_)
    if (slot == *it) slot = nullptr;
  delete *it;
  setups_.erase(it);
}

void SoftwareDisplay::SetTextureCombinerConstant(int stage, const Color& colour) {
  DisplayCall& call = Record(DisplayCallKind::CombinerConstant, stage);
  if (stage < 0 || stage >= kSetupStages) return (void)Refuse(call, "no such combiner stage");
  // Kept per stage, apart from the set-ups, so it outlasts changing or clearing the installed one.
  stageConstant_[stage] = colour;
}

void SoftwareDisplay::VertexProgramLighting(const VertexProgram& /*program*/, uint32_t lightCount) {
  Record(DisplayCallKind::ProgramLighting, static_cast<int32_t>(lightCount));
}

void SoftwareDisplay::VertexProgramConstant(const VertexProgram& /*program*/, uint32_t index, bool accepted) {
  DisplayCall& call = Record(DisplayCallKind::ProgramConstant, static_cast<int32_t>(index));
  if (!accepted) Refuse(call, "no such vertex program constant");
}

// Null means an empty stage or one out of range. The display owns the set-up, and the pointer ends
// with ReleaseTextureCombinerSetup.
const SoftwareDisplay::CombinerSetup* SoftwareDisplay::GetInstalledSetup(int stage) const {
  return stage >= 0 && stage < kSetupStages ? installed_[stage] : nullptr;
}

Color SoftwareDisplay::GetStageConstant(int stage) const {
  return stage >= 0 && stage < kSetupStages ? stageConstant_[stage] : Color();
}

}  // namespace Brov
