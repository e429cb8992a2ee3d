#pragma once
// The display driver: the device side under the render system. It answers capability
// questions, keeps render state (blending, alpha and depth tests, culling, fog, lighting,
// texture-coordinate generation, viewport and scissor, projection, clear values), takes
// transforms, lights and the fixed-function material, makes static buffers and draws
// geometry, and counts frames.
//
// Blend, culling, lighting and texture-coordinate generation are set through the cached
// setters, which compare with the display's state record (DisplayState) and call the driver
// operation (the protected Apply... members) only on a change.
//
// Every driver operation has a default that does nothing, so that a display implements what
// it has; the project's display is SoftwareDisplay. One display of the process is current
// (the render kernel's): vertex types release their display resources through it.
#include <cmath>
#include <cstdint>

#include "brov/base/Bitmap.h"
#include "brov/base/Color.h"
#include "brov/base/Matrix4.h"
#include "brov/gfx/DisplayState.h"
#include "brov/gfx/DisplayTypes.h"
#include "brov/gfx/VertexElement.h"

namespace Brov {

class DisplayLight;
class DisplayTexture;
class PString;
class StaticBuffer;
class TextureArgs;
class TextureCombiner;
class TextureCombinerManager;
class VertexProgramManager;
class VertexProgram;
class VertexType;
struct DisplayMaterial;

// The display's program-capability object: three values, released by its user.
class DisplayProgramCapabilities {
 public:
  virtual int GetValue(int index) const = 0;  // index 0, 1 or 2
  virtual void Release() = 0;

 protected:
  virtual ~DisplayProgramCapabilities() = default;
};

// Where a multipass drawing takes its vertices from.
struct DisplayStreamSource {
  const void* vertices = nullptr;
  StaticBuffer* buffer = nullptr;
  bool dirty = false;
};

class Display {
 public:
  // Capability numbers 0 to 28; CheckExtensionString knows their names.
  enum Capability : int {
    D_MULTI_TEXTURE = 0,
    D_MULTI_TEX_COMBINE = 1,
    D_VERTEX_PROGRAM = 14,
    D_PIXEL_SHADER_1_1 = 18,
    D_SPHERE_MAPPING = 23,
    D_CUBE_MAPPING = 24,
    D_HW_VERTEX_PROCESSING = 26,
    D_CAPABILITY_COUNT = 29,
  };

  Display() = default;
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // ---- Capabilities
  // A new reference to the program-capability object (which 0), or null.
  virtual DisplayProgramCapabilities* GetProgramCapabilities(int which) = 0;
  // True only when capability n (0 to 28) is usable.
  virtual bool HasCapability(int /*n*/) const { return false; }
  virtual int GetMaxTextureCombinerStages() const { return 0; }
  // True when a capability of that name (exact, case-sensitive) is usable; unknown names false.
  bool CheckExtensionString(const PString& name) const;
  int GetMaxLights() const { return maxLights_; }
  bool CanUseVertexPrograms() const { return vertexProgramsUsable_ != 0; }

  // ---- Cached state (see DisplayState)
  void SetAlphaBlendFunction(Src::Factor src, Dst::Factor dst);
  void SetAlphaBlendMode(bool on);
  // The stage is not compared: the record keeps the one generation set last.
  void SetTextureCoordGen(int stage, DTexGenMode mode, uint32_t coordinates);
  // Back-face culling reaches the driver as front-face culling while the view is mirrored.
  void SetCullMode(DCull mode);
  void SetLightingMode(bool on);
  DisplayState& GetState() { return state_; }
  const DisplayState& GetState() const { return state_; }
  bool IsMirrored() const { return mirrored_ != 0; }
  // Sets the mirrored flag; on a change the driver's cull value for the recorded mode is sent
  // again, so a mirrored view never keeps the other winding.
  void SetMirrored(bool mirrored);

  // ---- Colours
  // The byte order of packed colours: 2 (red in the low byte; at start) or 1 (blue in the low
  // byte). Process-wide; the display layer sets it.
  static int GetColorOrder();
  static void SetColorOrder(int order);
  // Four floats clamped to [0, 1] (NaN to 0), times 255 truncated, in the colour order;
  // 0xFFFFFFFF for an order other than 1 and 2.
  static PackedColor PackColor(const Color& colour);
  // Exchanges red and blue of count packed colours in place when the order is 1.
  static void ConvertColorArray(uint32_t* colours, int count);
  // The same for colours stride bytes apart from first.
  static void ConvertColorBytes(int count, int stride, void* first);

  // ---- Render state
  virtual void SetAlphaTestMode(bool /*on*/) {}
  virtual bool GetAlphaTestMode() const { return false; }
  virtual void SetAlphaTestFunction(DCompare /*function*/, float /*reference*/) {}
  virtual DCompare GetAlphaTestFunction() const { return DCMP_ALWAYS; }
  virtual float GetAlphaTestReference() const { return 0.0f; }
  virtual void SetDepthTestMode(bool /*on*/) {}
  virtual bool GetDepthTestMode() const { return true; }
  virtual void SetDepthWriteMode(bool /*on*/) {}
  virtual bool GetDepthWriteMode() const { return true; }
  virtual void SetDepthFunction(DCompare /*function*/) {}
  virtual DCompare GetDepthFunction() const { return DCMP_LESS_EQUAL; }
  virtual void SetFogMode(DFogMode /*mode*/) {}
  virtual DFogMode GetFogMode() const { return DFOG_OFF; }
  virtual void SetFogDensity(float /*density*/) {}
  virtual float GetFogDensity() const { return 0.0f; }
  virtual void SetFogColor(const Color& /*colour*/) {}
  virtual void SetViewport(const DisplayRect& /*rect*/) {}
  virtual DisplayRect GetViewport() const { return DisplayRect(); }
  virtual void SetScissor(bool /*on*/, const DisplayRect& /*rect*/) {}
  virtual void SetOrthographic(float /*left*/, float /*right*/, float /*bottom*/, float /*top*/, float /*zNear*/, float /*zFar*/) {}
  // Field of view in radians, width / height, near and far distance.
  virtual void SetPerspective(float /*fieldOfView*/, float /*aspect*/, float /*zNear*/, float /*zFar*/) {}
  // A perspective projection given by the view window at the near distance: here turned into
  // the field-of-view form.
  virtual void SetPerspectiveWindow(float width, float height, float zNear, float zFar) {
    SetPerspective(2.0f * std::atan(height * 0.5f / zNear), width / height, zNear, zFar);
  }
  // The render target's size in pixels (0 when the display has none).
  virtual int GetRenderTargetWidth() const { return 0; }
  virtual int GetRenderTargetHeight() const { return 0; }
  // Where the viewport being drawn lies on the render target.
  virtual void SetMapping(const DisplayMapping& /*mapping*/) {}
  virtual DisplayMapping GetMapping() const { return DisplayMapping(); }
  // A cached pair of switches that each viewport turns off before it draws its elements.
  virtual void SetFlagPair(bool /*first*/, bool /*second*/) {}
  // The clear values in use; false when the display does not say.
  virtual bool GetClearValues(Color& /*colour*/, float& /*depth*/, uint32_t& /*stencil*/) const { return false; }
  virtual void SetClearValues(const Color& /*colour*/, float /*depth*/, uint32_t /*stencil*/) {}
  virtual void Clear(uint32_t /*flags*/) {}
  virtual void SetAmbientColor(const Color& /*colour*/) {}
  virtual Color GetAmbientColor() const { return Color(0.0f, 0.0f, 0.0f, 1.0f); }
  // The packed colour written into chunks that have no colours of their own.
  virtual void SetVertexColor(PackedColor /*colour*/) {}
  virtual PackedColor GetVertexColor() const { return 0xFFFFFFFFu; }
  // The texturing switch and the switching off of one stage's texture.
  virtual void SetTexturing(bool /*on*/) {}
  virtual void DisableTextureStage(int /*stage*/) {}
  // A new empty display texture (the caller deletes it), or null when the display makes none.
  virtual DisplayTexture* CreateDisplayTexture() { return nullptr; }

  // ---- Transforms, lights, material
  virtual void SetWorldMatrix(const Matrix4& /*world*/) {}
  virtual Matrix4 GetWorldMatrix() const {
    Matrix4 identity;
    identity.SetIdentity();
    return identity;
  }
  // Brings a texture matrix into the form the display takes it in (here: unchanged).
  virtual void PrepareTextureMatrix(Matrix4& /*matrix*/) {}
  virtual void SetTextureMatrix(int /*stage*/, const Matrix4& /*matrix*/) {}
  virtual void ResetTextureMatrix(int /*stage*/) {}
  // Lights: begun with their count and the view transform (null for none), set and enabled
  // by index below GetMaxLights (others are ignored), ended.
  virtual void BeginLights(int /*count*/, const Matrix4* /*view*/) {}
  virtual void SetLight(int /*index*/, const DisplayLight& /*light*/) {}
  virtual void EnableLight(int /*index*/, bool /*on*/) {}
  virtual void EndLights() {}
  virtual void SetMaterial(const DisplayMaterial& /*material*/) {}

  // ---- Geometry
  // The display's vertex type of a layout identifier, or null. The display keeps a reference.
  virtual VertexType* GetVertexType(VertexTypeID /*id*/) { return nullptr; }
  // Keeps a program-built type under its identifier (one more reference), replacing the type
  // kept before; false when the display takes no types.
  virtual bool SetVertexType(VertexType* /*type*/) { return false; }
  // Releases the resource a vertex type's handle (at handleAddress) names, when this display
  // made it, and clears the handle; other handles are ignored.
  virtual void ReleaseVertexTypeResource(void** /*handleAddress*/) {}
  // New static buffers (the caller holds the one reference), or null when none can be made.
  virtual StaticBuffer* CreateStaticVertexBuffer(uint32_t /*count*/, uint32_t /*stride*/) { return nullptr; }
  virtual StaticBuffer* CreateStaticIndexBuffer(uint32_t /*count*/) { return nullptr; }
  // The buffer loaders: copy count records (or 16-bit indices) into a buffer from its first
  // element; the count copied, or -1 when refused.
  virtual int LoadVertexBuffer(const VertexType* /*type*/, StaticBuffer* /*buffer*/, const void* /*vertices*/,
                               uint32_t /*count*/) { return -1; }
  virtual int LoadIndexBuffer(StaticBuffer* /*buffer*/, const uint16_t* /*indices*/, uint32_t /*count*/) { return -1; }
  // Draws through static buffers; a dirty buffer is first refreshed from its array. False
  // when the draw was refused.
  virtual bool DrawStatic(const VertexType* /*type*/, DPrimitive /*primitive*/, uint32_t /*primitiveCount*/,
                          const void* /*vertices*/, uint32_t /*vertexCount*/, const uint16_t* /*indices*/,
                          uint32_t /*indexCount*/, StaticBuffer* /*vertexBuffer*/, bool /*vertexDirty*/,
                          StaticBuffer* /*indexBuffer*/, bool /*indexDirty*/) { return false; }
  // Draws from the arrays as they are.
  virtual bool DrawDynamic(const VertexType* /*type*/, DPrimitive /*primitive*/, uint32_t /*primitiveCount*/,
                           const void* /*vertices*/, uint32_t /*vertexCount*/, const uint16_t* /*indices*/,
                           uint32_t /*indexCount*/) { return false; }
  // Draws vertices of a user format (DUserVertexFormat) without indices.
  virtual bool DrawUserPrimitives(int /*vertexFormat*/, DPrimitive /*primitive*/, uint32_t /*primitiveCount*/,
                                  const void* /*vertices*/, uint32_t /*vertexCount*/) { return false; }
  // A multipass drawing: set up once, one draw per pass, cleaned up.
  virtual bool SetupMultipass(const VertexType* /*type*/, const DisplayStreamSource& /*source*/,
                              uint32_t /*vertexCount*/, StaticBuffer* /*indexBuffer*/, const uint16_t* /*indices*/,
                              uint32_t /*indexCount*/, bool /*indexDirty*/) { return false; }
  virtual bool DrawMultipassPass(DPrimitive /*primitive*/, uint32_t /*primitiveCount*/) { return false; }
  virtual void CleanupMultipass() {}

  // ---- Programs
  // A new texture-combiner program (one reference for the caller) to be compiled, or null.
  virtual TextureCombiner* CreateTextureCombiner() { return nullptr; }
  // Stage set-ups: one is built for the stage of a colour and an alpha description (an opaque
  // handle; null when the display cannot), installed, cleared per stage and released through
  // the display. Each stage has a constant colour.
  virtual void* CreateTextureCombinerSetup(const TextureArgs& /*colour*/, const TextureArgs& /*alpha*/) {
    return nullptr;
  }
  virtual void SetTextureCombinerSetup(void* /*setup*/) {}
  virtual void ClearTextureCombinerSetup(int /*stage*/) {}
  virtual void ReleaseTextureCombinerSetup(void* /*setup*/) {}
  virtual void SetTextureCombinerConstant(int /*stage*/, const Color& /*colour*/) {}
  // A vertex program made for this display took its lighting (with that many lights) or a
  // local constant (accepted or refused); a device uploads them here, this base does nothing.
  virtual void VertexProgramLighting(const VertexProgram& /*program*/, uint32_t /*lightCount*/) {}
  virtual void VertexProgramConstant(const VertexProgram& /*program*/, uint32_t /*index*/, bool /*accepted*/) {}
  // The display's program managers: made by StartProgramManagers (the render kernel does it
  // once the display runs; the combiner manager then compiles the programs that waited) and
  // deleted by StopProgramManagers, which the render kernel and the software display's
  // destructor call. Null while not started.
  void StartProgramManagers();
  void StopProgramManagers();
  VertexProgramManager* GetVertexProgramManager() const { return vertexPrograms_; }
  TextureCombinerManager* GetTextureCombinerManager() const { return combiners_; }

  // ---- Frames and debugging
  virtual void BeginFrame() { ++frameNumber_; }
  virtual void EndFrame() {}
  uint32_t GetFrameNumber() const { return frameNumber_; }
  const DisplayDebugSettings& GetDebugSettings() const { return debug_; }
  void SetDebugSettings(const DisplayDebugSettings& settings) { debug_ = settings; }

  // ---- The process's current display (the render kernel's), or null.
  static Display* GetCurrent();
  static void SetCurrent(Display* display);

  virtual ~Display() = default;

 protected:
  // Driver operations behind the cached setters.
  virtual void ApplyBlendFunction(Src::Factor /*src*/, Dst::Factor /*dst*/) {}
  virtual void ApplyBlendEnable(bool /*on*/) {}
  virtual void ApplyTextureCoordGen(int /*stage*/, DTexGenMode /*mode*/, uint32_t /*coordinates*/) {}
  // 0 none, 1 back faces, 2 front faces.
  virtual void ApplyCull(int /*driverMode*/) {}
  virtual void ApplyLighting(bool /*on*/) {}

  void SetMaxLights(int count) { maxLights_ = count; }
  void SetVertexProgramsUsable(bool usable) { vertexProgramsUsable_ = usable ? 1 : 0; }

 private:
  DisplayState state_;
  int maxLights_ = 0;
  VertexProgramManager* vertexPrograms_ = nullptr;
  TextureCombinerManager* combiners_ = nullptr;
  uint8_t mirrored_ = 0;
  uint8_t vertexProgramsUsable_ = 0;
  uint32_t frameNumber_ = 0;
  DisplayDebugSettings debug_;
};

}  // namespace Brov
