#pragma once
// The project's display: it keeps buffers in memory, records what it is asked to do in a call
// log with counters, and answers from a capability profile that tests set, so that every
// render, mesh and preview path runs without a graphics device.
//
// Every draw is checked before anything is read: each index against the vertex count, the
// index count against the primitive kind and count, counts against the buffers they come
// from. A draw that fails a check is refused: logged on the "Display" channel, recorded with
// its refused mark, and nothing beyond the arrays is read. A draw that passes reads the
// position of every vertex it uses, so its drawn bounds are known.
#include <cstdint>
#include <mutex>
#include <vector>

#include "brov/gfx/Display.h"
#include "brov/gfx/DisplayLight.h"
#include "brov/gfx/DisplayMaterial.h"
#include "brov/gfx/TextureArgs.h"

namespace Brov {

// What a software display can do. The default offers everything.
struct DisplayProfile {
  uint32_t capabilities = (1u << Display::D_CAPABILITY_COUNT) - 1;  // bit n: capability n
  int combinerStages = 8;
  int maxLights = 8;  // at most DisplayState::kMaxLights
  bool vertexProgramsUsable = true;
  int constantRegisters = 96;
  bool staticBuffers = true;    // false: no static buffer can be made
  bool bufferUploads = true;    // false: the buffer loaders refuse
  bool multipass = true;        // false: the multipass set-up refuses
  uint32_t maxBufferBytes = 64u * 1024u * 1024u;  // larger buffers are refused
  bool combinerPrograms = true;  // false: combiner programs fail to compile
  bool combinerSetups = true;    // false: no stage set-up can be built
  int maxCombinerSetups = -1;    // set-ups alive at once (further ones refused); -1 no limit
  bool textures = true;          // false: no display texture can be made
  bool textureCreation = true;   // false: display textures refuse to be created
  bool textureUploads = true;    // false: texture uploads are refused
  bool generatesMipLevels = false;  // true: textures make their further levels themselves
  int32_t maxTextureSize = 4096;    // larger sides are refused

  void SetCapability(int n, bool on) {
    if (n >= 0 && n < Display::D_CAPABILITY_COUNT)
      capabilities = on ? (capabilities | (1u << n)) : (capabilities & ~(1u << n));
  }
};

enum class DisplayCallKind : int {
  BlendFunction,
  BlendEnable,
  TexCoordGen,
  Cull,
  Lighting,
  Projection,
  Viewport,
  Scissor,
  Clear,
  CreateVertexBuffer,
  CreateIndexBuffer,
  LoadVertexBuffer,
  LoadIndexBuffer,
  DrawStatic,
  DrawDynamic,
  DrawUser,
  MultipassSetup,
  MultipassPass,
  MultipassCleanup,
  BeginLights,
  SetLight,
  EnableLight,
  EndLights,
  SetMaterial,
  TextureMatrix,
  ResetTextureMatrix,
  CreateCombinerSetup,  // a = stage
  SetCombinerSetup,     // a = stage
  ClearCombinerSetup,   // a = stage
  ReleaseCombinerSetup, // a = stage
  CombinerConstant,     // a = stage
  ProgramLighting,      // a = light count
  ProgramConstant,      // a = constant index; refused when out of range
  AlphaTest,            // a = on
  AlphaFunction,        // a = function, b = reference in thousandths (rounded)
  DepthWrite,           // a = on
  DepthFunction,        // a = function
  Mapping,              // a to d = clipped x, y, width, height
  FlagPair,             // a, b = the two switches
  DepthTest,            // a = on
  Fog,                  // a = mode
  ClearValues,          // a = stencil
  TextureCreate,        // a = width, b = height, c = format, d = levels
  TextureUpload,        // a = level, b = face, c = source format, d = 1 for a rectangle
  TextureSelect,        // a = stage
  TextureStageOff,      // a = stage
  Count
};

// One entry of the call log. Draws: a = primitive, b = primitive count, c = vertex count,
// d = index count. Other calls keep their first integer arguments in a to d.
struct DisplayCall {
  DisplayCallKind kind;
  int32_t a = 0, b = 0, c = 0, d = 0;
  bool refused = false;
};

// The extent of the positions a draw used (x, y, z minimum and maximum).
struct DisplayBounds {
  float minimum[3] = {0.0f, 0.0f, 0.0f};
  float maximum[3] = {0.0f, 0.0f, 0.0f};
  uint32_t vertices = 0;  // vertices read
};

class SoftwareDisplay : public Display {
 public:
  explicit SoftwareDisplay(const DisplayProfile& profile = DisplayProfile());
  ~SoftwareDisplay() override;

  const DisplayProfile& GetProfile() const { return profile_; }
  void SetProfile(const DisplayProfile& profile);

  // The call log (the latest kLogLimit calls) and its counters (all calls).
  static constexpr size_t kLogLimit = 4096;
  const std::vector<DisplayCall>& GetCalls() const { return calls_; }
  uint32_t CountOf(DisplayCallKind kind) const { return counts_[static_cast<int>(kind)]; }
  void ClearCalls();
  const DisplayBounds& GetLastDrawBounds() const { return lastBounds_; }

  // The render target's size in pixels.
  void SetRenderTargetSize(int width, int height);
  int GetRenderTargetWidth() const override { return targetWidth_; }
  int GetRenderTargetHeight() const override { return targetHeight_; }
  // The projection sent last: 0 none, 1 orthographic (left, right, bottom, top, near, far),
  // 2 field of view (field of view, aspect, near, far), 3 window (width, height, near, far).
  int GetProjection(float values[6]) const;
  bool GetFirstFlag() const { return flagPair_[0]; }
  bool GetSecondFlag() const { return flagPair_[1]; }

  // Resources made for vertex types and not yet released.
  uint32_t GetVertexTypeResourceCount() const { return static_cast<uint32_t>(resources_.size()); }
  int GetDriverCull() const { return driverCull_; }
  bool IsLightOn(int index) const;
  // The light set at an index below the maximum, or null.
  const DisplayLight* GetLight(int index) const;
  int GetLightsBegun() const { return lightsBegun_; }
  const DisplayMaterial& GetMaterial() const { return material_; }
  bool HasTextureMatrix(int stage) const;
  const Matrix4& GetTextureMatrix(int stage) const;
  bool GetTexturing() const { return texturing_; }
  const Color& GetClearColor() const { return clearColor_; }
  float GetClearDepth() const { return clearDepth_; }
  uint32_t GetClearStencil() const { return clearStencil_; }
  bool GetScissorMode() const { return scissorOn_; }
  const DisplayRect& GetScissor() const { return scissor_; }
  const Color& GetFogColor() const { return fogColor_; }

  // Which 0: values {constant registers, 1 when vertex programs are usable, combiner stages}.
  DisplayProgramCapabilities* GetProgramCapabilities(int which) override;
  bool HasCapability(int n) const override;
  int GetMaxTextureCombinerStages() const override { return profile_.combinerStages; }
  TextureCombiner* CreateTextureCombiner() override;

  // A stage set-up as the software display keeps it.
  struct CombinerSetup {
    int stage;
    TextureArgs colour;
    TextureArgs alpha;
  };
  void* CreateTextureCombinerSetup(const TextureArgs& colour, const TextureArgs& alpha) override;
  void SetTextureCombinerSetup(void* setup) override;
  void ClearTextureCombinerSetup(int stage) override;
  void ReleaseTextureCombinerSetup(void* setup) override;
  void SetTextureCombinerConstant(int stage, const Color& colour) override;
  void VertexProgramLighting(const VertexProgram& program, uint32_t lightCount) override;
  void VertexProgramConstant(const VertexProgram& program, uint32_t index, bool accepted) override;
  // The set-up installed on a stage, or null; the stage's constant; the set-ups not released.
  const CombinerSetup* GetInstalledSetup(int stage) const;
  Color GetStageConstant(int stage) const;
  uint32_t GetCombinerSetupCount() const { return static_cast<uint32_t>(setups_.size()); }

  void SetAlphaTestMode(bool on) override;
  bool GetAlphaTestMode() const override { return alphaTest_; }
  void SetAlphaTestFunction(DCompare function, float reference) override;
  DCompare GetAlphaTestFunction() const override { return alphaFunction_; }
  float GetAlphaTestReference() const override { return alphaReference_; }
  void SetDepthTestMode(bool on) override;
  bool GetDepthTestMode() const override { return depthTest_; }
  void SetDepthWriteMode(bool on) override;
  bool GetDepthWriteMode() const override { return depthWrite_; }
  void SetDepthFunction(DCompare function) override;
  DCompare GetDepthFunction() const override { return depthFunction_; }
  void SetFogMode(DFogMode mode) override;
  DFogMode GetFogMode() const override { return fogMode_; }
  void SetFogDensity(float density) override { fogDensity_ = density; }
  float GetFogDensity() const override { return fogDensity_; }
  void SetFogColor(const Color& colour) override { fogColor_ = colour; }
  void SetViewport(const DisplayRect& rect) override;
  DisplayRect GetViewport() const override { return viewport_; }
  void SetScissor(bool on, const DisplayRect& rect) override;
  void SetOrthographic(float left, float right, float bottom, float top, float zNear, float zFar) override;
  void SetPerspective(float fieldOfView, float aspect, float zNear, float zFar) override;
  void SetPerspectiveWindow(float width, float height, float zNear, float zFar) override;
  void SetMapping(const DisplayMapping& mapping) override;
  DisplayMapping GetMapping() const override { return mapping_; }
  void SetFlagPair(bool first, bool second) override;
  bool GetClearValues(Color& colour, float& depth, uint32_t& stencil) const override;
  void SetClearValues(const Color& colour, float depth, uint32_t stencil) override;
  void Clear(uint32_t flags) override;
  void SetAmbientColor(const Color& colour) override { ambient_ = colour; }
  Color GetAmbientColor() const override { return ambient_; }
  void SetVertexColor(PackedColor colour) override { vertexColor_ = colour; }
  PackedColor GetVertexColor() const override { return vertexColor_; }
  void SetTexturing(bool on) override { texturing_ = on; }
  void DisableTextureStage(int stage) override;
  // Display textures (SoftwareDisplayTexture) keep their pixels per level and face.
  DisplayTexture* CreateDisplayTexture() override;
  // The texture bound to a stage (0 to 7), or null; the display textures alive.
  const DisplayTexture* GetBoundTexture(int stage) const;
  uint32_t GetLiveTextureCount() const;

  void SetWorldMatrix(const Matrix4& world) override { world_ = world; }
  Matrix4 GetWorldMatrix() const override { return world_; }
  void SetTextureMatrix(int stage, const Matrix4& matrix) override;
  void ResetTextureMatrix(int stage) override;
  void BeginLights(int count, const Matrix4* view) override;
  void SetLight(int index, const DisplayLight& light) override;
  void EnableLight(int index, bool on) override;
  void EndLights() override;
  void SetMaterial(const DisplayMaterial& material) override;

  VertexType* GetVertexType(VertexTypeID id) override;
  bool SetVertexType(VertexType* type) override;
  void ReleaseVertexTypeResource(void** handleAddress) override;
  StaticBuffer* CreateStaticVertexBuffer(uint32_t count, uint32_t stride) override;
  StaticBuffer* CreateStaticIndexBuffer(uint32_t count) override;
  int LoadVertexBuffer(const VertexType* type, StaticBuffer* buffer, const void* vertices,
                       uint32_t count) override;
  int LoadIndexBuffer(StaticBuffer* buffer, const uint16_t* indices, uint32_t count) override;
  bool DrawStatic(const VertexType* type, DPrimitive primitive, uint32_t primitiveCount,
                  const void* vertices, uint32_t vertexCount, const uint16_t* indices,
                  uint32_t indexCount, StaticBuffer* vertexBuffer, bool vertexDirty,
                  StaticBuffer* indexBuffer, bool indexDirty) override;
  bool DrawDynamic(const VertexType* type, DPrimitive primitive, uint32_t primitiveCount,
                   const void* vertices, uint32_t vertexCount, const uint16_t* indices,
                   uint32_t indexCount) override;
  bool DrawUserPrimitives(int vertexFormat, DPrimitive primitive, uint32_t primitiveCount,
                          const void* vertices, uint32_t vertexCount) override;
  bool SetupMultipass(const VertexType* type, const DisplayStreamSource& source, uint32_t vertexCount,
                      StaticBuffer* indexBuffer, const uint16_t* indices, uint32_t indexCount,
                      bool indexDirty) override;
  bool DrawMultipassPass(DPrimitive primitive, uint32_t primitiveCount) override;
  void CleanupMultipass() override;

 protected:
  void ApplyBlendFunction(Src::Factor src, Dst::Factor dst) override;
  void ApplyBlendEnable(bool on) override;
  void ApplyTextureCoordGen(int stage, DTexGenMode mode, uint32_t coordinates) override;
  void ApplyCull(int driverMode) override;
  void ApplyLighting(bool on) override;

 private:
  struct Source {
    const unsigned char* data = nullptr;  // vertex 0
    uint32_t count = 0;                   // vertices that may be read
    uint32_t stride = 0;
    int32_t positionOffset = -1;  // three floats; -1 when the layout has none
  };
  struct Multipass {
    bool active = false;
    Source vertices;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
  };
  struct KeptType {
    VertexTypeID id;
    VertexType* type;
  };

  friend class SoftwareDisplayTexture;
  void BindTexture(int stage, const DisplayTexture* texture);
  void ForgetTexture(const DisplayTexture* texture);
  void RecordTextureCall(DisplayCallKind kind, int32_t a, int32_t b, int32_t c, int32_t d, bool refused);

  DisplayCall& Record(DisplayCallKind kind, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0);
  bool Refuse(DisplayCall& call, const char* why);
  bool VertexSource(const VertexType* type, const void* vertices, uint32_t vertexCount,
                    StaticBuffer* buffer, bool dirty, Source& out, const char*& why);
  bool IndexSource(const uint16_t* indices, uint32_t indexCount, StaticBuffer* buffer, bool dirty,
                   const uint16_t*& out, const char*& why);
  bool Draw(DisplayCall& call, const Source& vertices, DPrimitive primitive, uint32_t primitiveCount,
            const uint16_t* indices, uint32_t indexCount);
  void Keep(VertexType* type);
  void* MakeResource(VertexType* type);

  DisplayProfile profile_;
  std::vector<DisplayCall> calls_;
  uint32_t counts_[static_cast<int>(DisplayCallKind::Count)] = {};
  DisplayBounds lastBounds_;
  int targetWidth_ = 640;
  int targetHeight_ = 480;

  int driverCull_ = DCULL_BACK;
  bool alphaTest_ = false;
  DCompare alphaFunction_ = DCMP_ALWAYS;
  float alphaReference_ = 0.0f;
  bool depthTest_ = true;
  bool depthWrite_ = true;
  DCompare depthFunction_ = DCMP_LESS_EQUAL;
  DFogMode fogMode_ = DFOG_OFF;
  float fogDensity_ = 0.0f;
  Color fogColor_{0.0f, 0.0f, 0.0f, 1.0f};
  DisplayRect viewport_;
  bool scissorOn_ = false;
  DisplayRect scissor_;
  int projectionKind_ = 0;  // 0 none sent, 1 orthographic, 2 perspective, 3 window
  DisplayMapping mapping_;
  bool flagPair_[2] = {true, true};
  float projection_[6] = {};
  Color clearColor_{0.0f, 0.0f, 0.0f, 1.0f};
  float clearDepth_ = 1.0f;
  uint32_t clearStencil_ = 0;
  Color ambient_{0.0f, 0.0f, 0.0f, 1.0f};
  PackedColor vertexColor_ = 0xFFFFFFFFu;
  bool texturing_ = true;
  Matrix4 world_;
  static constexpr int kStages = 8;
  Matrix4 textureMatrix_[kStages];
  bool textureMatrixSet_[kStages] = {};
  int lightsBegun_ = 0;
  std::vector<DisplayLight> lights_;
  std::vector<uint8_t> lightSet_;
  DisplayMaterial material_;
  std::vector<KeptType> types_;
  std::vector<void*> resources_;
  static constexpr int kSetupStages = 8;
  std::vector<CombinerSetup*> setups_;  // built and not released
  const CombinerSetup* installed_[kSetupStages] = {};
  Color stageConstant_[kSetupStages] = {};
  Multipass multipass_;
  // Textures are made and bound on any thread: their list, bindings and calls take this lock.
  mutable std::recursive_mutex textureLock_;
  std::vector<const DisplayTexture*> liveTextures_;
  const DisplayTexture* boundTextures_[kStages] = {};
};

}  // namespace Brov
