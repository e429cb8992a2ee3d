#pragma once
// A material: how a geometry chunk is drawn. A material owns its names, its display material
// (ambient, diffuse and specular white, emissive black, power 0 at construction) and blend
// settings, its named text properties and the texture definitions it was built from. It
// answers the equality and sort-key questions of the rendering caches, builds geometry chunks
// in the vertex layout its drawing needs, routes chunks to the caches and draws what they
// collected, and sets the display's lighting for one chunk.
//
// Materials are plugin instances of the group "Materials": CreateInstance makes one from a
// short type name ("onetex", "reflect", "gloss", "notex", or a type the program registers).
// Meshes name their materials with decorated names, a base text followed by "m." and the
// type; VerifyDecoratedName completes such a name and MaterialManager splits it.
//
// The base draws nothing; every drawing and texture operation is the concrete material's.
#include <cstdint>

#include "brov/base/Color.h"
#include "brov/base/FastDynamicArray.h"
#include "brov/base/IListNode.h"
#include "brov/base/PString.h"
#include "brov/base/ReferenceCount.h"
#include "brov/base/Result.h"
#include "brov/gfx/DisplayMaterial.h"
#include "brov/gfx/DisplayTypes.h"
#include "brov/gfx/GeometryChunkCreateHint.h"
#include "brov/hub/PluginInstance.h"
#include "brov/hub/UId.h"

namespace Brov {

class Display;
class DisplayLight;
class GeometryChunk;
class MaterialManager;
class ResourceDatabase;
class String;
class Texture;
class VertexProgram;
class ViewPort;
struct Matrix4;

// The plugin group of the material types.
extern const UId kMaterialGroupId;

class Material : public PluginInstance, public IListNode {
 public:
  // The lights that travel with a chunk to its drawing (may be null for none).
  using LightArray = FastDynamicArray<DisplayLight*, 13>;

  enum Results : uint32_t {
    RES_OK = 0,
    RES_UNKNOWN = 1,
    RES_UNSUPPORTED_TEX = 2,
    RES_TEX_NOT_FOUND = 3,
    RES_NOT_LOADED = 4,
  };
  static const ResultEntry kResults[];
  using Result = ResultClass<kResults, Results>;

  // 0 triangle list, 1 triangle strip, 2 triangle fan, 3 line list, 4 line strip, 5 point list.
  enum GeometryType : int {
    GT_TRIANGLE_LIST = 0,
    GT_TRIANGLE_STRIP = 1,
    GT_TRIANGLE_FAN = 2,
    GT_LINE_LIST = 3,
    GT_LINE_STRIP = 4,
    GT_POINT_LIST = 5,
  };

  // Texture types: 1 diffuse, 6 opacity, 9 reflection (the others as the configuration's
  // keyword table lists them).
  enum TextureType : int { TT_DIFFUSE = 1, TT_OPACITY = 6, TT_REFLECT = 9 };

  // One texture the material was defined with: its type, resource name and priority or amount.
  struct TextureDef {
    int type = 0;
    PString name;
    float value = 0.0f;
  };
  using TextureList = FastDynamicArray<TextureDef, 7>;

  struct Property {
    PString name;
    PString value;
  };
  using PropertyList = FastDynamicArray<Property, 7>;

  // Flag bits.
  enum : uint8_t {
    kTwoSided = 0x1,     // no face culling
    kBlendingOff = 0x2,  // the material leaves the display's blend state alone (the default)
  };

  // Defaults as described above; takes a reference on the manager (null allowed).
  explicit Material(MaterialManager* manager = nullptr);

  // A new material of that short type name made by its plugin for the manager and the
  // manager's render kernel (reference count 1, no name), or null when no plugin has the name.
  static Material* CreateInstance(const PString& type, MaterialManager* manager);

  // ---- Slots of every material
  // A new material of the same type with this one's settings.
  virtual Material* Clone() const;
  virtual bool IsEqual(const Material& other) const;
  virtual void SetResourcePriority(float priority) const;
  // The type name; the base answers the empty text.
  virtual const PString* GetTypeName() const;
  // Makes the material's textures current before use; value is a loading priority.
  virtual void Activate(float value);
  virtual GeometryChunk* CreateGeometryChunk(uint32_t vertices, uint32_t primitives, uint32_t indices,
                                             uint32_t faceNormals, GeometryType type,
                                             const GeometryChunkCreateHint* hint) const;
  virtual Result DuplicateTexture(int type);
  virtual const Texture* GetTexture(int type) const;
  virtual Texture* GetTexture(int type);
  // Texture operations a material does not support answer 2.
  virtual Result SetTexture(int type, const AutoReference<Texture>& texture, float value);
  virtual Result SetTexture(int type, const ResourceDatabase* database, const PString& name, float value);
  virtual unsigned GetNumPasses() const;
  virtual void Bind(Display* display, ViewPort* viewPort, unsigned pass);
  virtual void Unbind(Display* display, ViewPort* viewPort, unsigned pass);
  // Hands a chunk to the rendering cache that will draw it.
  virtual void CacheChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                          const Matrix4* matrix) const;

  // ---- Drawing, as the rendering caches call it. pass -1 draws every pass of the material.
  // One chunk with its lights and its transform from object space to view space.
  virtual void RenderChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                           const Matrix4* matrix, int pass) const;
  // count chunks at once: entry i of the three arrays is one chunk, its lights and its transform.
  virtual void RenderNumChunks(Display* display, ViewPort* viewPort, GeometryChunk** chunks,
                               const LightArray** lights, const Matrix4** matrices, unsigned count, int pass) const;
  // count indices of the chunk from first on, drawn as the given primitive kind: the part of
  // a chunk that the alpha-blend cache sorted apart. indices are the cache's, not the chunk's.
  virtual void RenderPrimitives(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                                const Matrix4* matrix, unsigned first, const uint16_t* indices, unsigned count,
                                DPrimitive primitive, int pass) const;

  // Named text properties: adding a name that is present replaces its value.
  virtual void AddProperty(const PString& name, const PString& value);
  // The value, or the text "StringNotFound" with found false.
  virtual const PString& GetPropertyString(const PString& name, bool& found) const;
  virtual const PString& GetPropertyString(const PString& name) const;
  // 0 without a name; else a hash of the name's last 16 characters (equal names, equal keys).
  virtual uint32_t GetSortKey() const;
  // 0 when the material and its textures are ready, else a code of the result table.
  virtual Result IsLoaded() const;

  // ---- Settings
  // Copies this material's settings into a freshly created target and names it after this one
  // with a generated prefix; the target is registered with this material's manager.
  void InitInstance(Material& target) const;
  // The comparison every IsEqual builds on: colours, blending, opacity, two-sidedness,
  // resource priority, properties and texture definitions (not names).
  bool Equals(const Material& other) const;
  // Replaces name and value of the first definition of that type, or appends one.
  void SetTextureDefinition(int type, const PString& name, float value);
  unsigned GetNumTextures() const { return textureCount_; }
  TextureList& GetTextureList() { return textures_; }
  const TextureList& GetTextureList() const { return textures_; }
  unsigned GetNumProperties() const { return properties_.Count(); }
  const PropertyList& GetPropertyList() const { return properties_; }

  const DisplayMaterial& GetDisplayMaterial() const { return displayMaterial_; }
  void SetDisplayMaterialProperties(const DisplayMaterial& material) { displayMaterial_ = material; }
  void SetAmbientColor(const Color& colour) { displayMaterial_.ambient = colour; }
  void SetDiffuseColor(const Color& colour) { displayMaterial_.diffuse = colour; }
  void SetSpecularColor(const Color& colour) { displayMaterial_.specular = colour; }
  void SetEmissiveColor(const Color& colour) { displayMaterial_.emissive = colour; }

  const PString& GetName() const { return name_; }
  void SetName(const PString& name) { name_ = name; }
  const PString& GetCreationType() const { return creationType_; }
  void SetCreationType(const PString& type) { creationType_ = type; }
  const PString& GetRequestName() const { return requestName_; }
  void SetRequestName(const PString& name) { requestName_ = name; }
  const PString& GetFurtherText() const { return furtherText_; }
  void SetFurtherText(const PString& text) { furtherText_ = text; }

  Src::Factor GetSourceFactor() const { return sourceFactor_; }
  Dst::Factor GetDestinationFactor() const { return destinationFactor_; }
  void SetBlendFactors(Src::Factor source, Dst::Factor destination) {
    sourceFactor_ = source;
    destinationFactor_ = destination;
  }
  float GetOpacity() const { return opacity_; }
  void SetOpacity(float opacity) { opacity_ = opacity; }
  uint8_t GetFlags() const { return flags_; }
  void SetFlags(uint8_t flags) { flags_ = flags; }
  bool IsTwoSided() const { return (flags_ & kTwoSided) != 0; }
  void SetTwoSided(bool on) { flags_ = on ? (flags_ | kTwoSided) : (flags_ & ~kTwoSided); }
  bool IsBlendingOff() const { return (flags_ & kBlendingOff) != 0; }
  void SetBlendingOff(bool on) { flags_ = on ? (flags_ | kBlendingOff) : (flags_ & ~kBlendingOff); }
  float GetResourcePriority() const { return resourcePriority_; }
  MaterialManager* GetMaterialManager() const { return manager_; }
  // The display of the manager's render kernel, else the process's current display.
  Display* GetKernelDisplay() const;

  // Sets up the display's lighting for one chunk: through the vertex program when there is one,
  // else fixed-function lights (none for vertex-coloured chunks). view is the camera's view
  // transform or null; opacity the product of material and chunk opacity; world is not used.
  void SetLightingState(Display* display, const Matrix4* view, const GeometryChunk* chunk,
                        const VertexProgram* program, const LightArray* lights, const Matrix4* world, float opacity,
                        bool overrideColours) const;

  // The chunk flags of a geometry type (its primitive bit) and of the hint's valid options
  // (vertex colours 32, processor skinning 64).
  static uint32_t MakeGeometryChunkFlags(GeometryType type, const GeometryChunkCreateHint* hint);
  // Lower-cases a non-empty name and, unless it holds "m.", appends the decoration that the
  // texture count and definitions call for.
  static void VerifyDecoratedName(String& name, unsigned count, const TextureList& textures);

  // The view transform of a viewport's camera, brought up to date; null without a viewport or
  // camera. Viewports and cameras belong to the scene module, which supplies the source when it
  // loads; without it there is no view transform.
  using ViewTransformSource = const Matrix4* (*)(ViewPort* viewPort);
  static const Matrix4* GetViewTransformOf(ViewPort* viewPort);
  // Replaces the source and answers the one before.
  static ViewTransformSource SetViewTransformSource(ViewTransformSource source);

  // The counter that generated names take their digits from (each copy takes one value).
  static uint32_t GetNameCounter();
  static void SetNameCounter(uint32_t value);

 protected:
  // Releases the manager, then the lists and the texts.
  ~Material() override;
  // The last reference is gone: the manager forgets the material before any part of it is
  // destroyed, so that a look-up, which reads the materials it holds under the manager's lock,
  // never reads one whose destruction has begun; then the material is deleted.
  void DeleteThis() const override;

  // Blend state of the display saved by a concrete material's set step, for its clear step.
  mutable Src::Factor savedSource_ = Src::One;
  mutable Dst::Factor savedDestination_ = Dst::Zero;
  mutable bool savedBlendOn_ = false;

 private:
  PString name_;
  PString furtherText_;
  PString creationType_;
  PString requestName_;
  // Mutable: the lighting step writes the opacity into the diffuse alpha.
  mutable DisplayMaterial displayMaterial_;
  Src::Factor sourceFactor_ = Src::One;
  Dst::Factor destinationFactor_ = Dst::Zero;
  float opacity_ = 1.0f;
  uint8_t flags_ = kBlendingOff;
  PropertyList properties_;
  unsigned textureCount_ = 0;
  TextureList textures_;
  mutable float resourcePriority_ = 0.0f;
  MaterialManager* manager_ = nullptr;
};

}  // namespace Brov
