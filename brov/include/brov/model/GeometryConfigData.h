#pragma once
// Brov::GeometryConfigData: the engine's reader of the text scene description a modelling
// exporter writes for a mesh (and, in its animation form, for a key-frame animation).
// LoadConfigData reads from the configuration tree the exporter options, the scene's textures
// and materials, the tree of nodes (geometry, bones, attachment points), the bone influences
// of every mesh and the first animation with its events, and builds from the triangles of
// every geometry node a list of vertices, triangles and chunks (one chunk per distinct
// material). The mesh definitions and the animation loader then query the result through the
// virtual operations and copy it into their own chunks, skeletons and key tables.
//
// An object is built on the caller's stack, loaded once, queried and destroyed. Every count
// comes from the tree and is checked against the arrays that hold the data before anything
// is allocated, so a damaged description makes LoadConfigData false, never a crash.
// Query arguments (chunk, bone, attachment, event indices) must be valid.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "brov/base/FastDynamicArray.h"
#include "brov/base/KeyedHash.h"
#include "brov/base/PString.h"
#include "brov/base/Quaternion.h"
#include "brov/base/Vector3.h"
#include "brov/gfx/DisplayMaterial.h"
#include "brov/model/StridedDestination.h"

namespace Brov {

class ConfigData;

class GeometryConfigData {
 public:
  // A view of the numbers of a node: one inline integer or float, or an array of them.
  struct Numbers {
    const int* ints = nullptr;
    const float* floats = nullptr;
    uint32_t count = 0;

    static Numbers Of(const ConfigData& node);
    float F(uint32_t i) const { return floats ? floats[i] : static_cast<float>(ints[i]); }
    int32_t I(uint32_t i) const;
  };

  enum MapType : int32_t {
    AmbientMap = 0, DiffuseMap, SpecularMap, ShininessMap, ShineStrengthMap, SelfIllumMap,
    OpacityMap, FilterColorMap, BumpMap, ReflectMap, RefractMap,
  };
  enum EventType : uint32_t {
    Sound = 0, SoundSync, Sync, Sys3D, Generic, Effect, Attach, Detach, Transfer, AnimComplete,
    LoopComplete, Destroyed,
  };

  struct Texture {
    PString name;
    PString bitmap;
    int32_t id = -1;
    const ConfigData* node = nullptr;  // read again for "Tile"
    float rotation[4] = {1, 0, 0, 1};
    float uOffset = 0, vOffset = 0;
    float uTiling = 1, vTiling = 1;
    float cropUOffset = 0, cropVOffset = 0, cropUWidth = 0, cropVHeight = 0;
    bool crop = false;
    bool cropModeCrop = false;
  };

  struct TextureMap {
    int32_t type = -1;  // a MapType or -1
    PString fileName;
    float amount = 1;
    bool operator<(const TextureMap& o) const { return type < o.type; }
    bool operator==(const TextureMap& o) const { return type == o.type && fileName == o.fileName && amount == o.amount; }
  };
  using TextureMapList = FastDynamicArray<TextureMap, 7>;

  struct Material {
    const char* prefix = "";
    PString name;
    int32_t id = -1;
    const ConfigData* node = nullptr;
    uint32_t slotCount = 0;
    TextureMapList maps;
    std::vector<int32_t> slotTextures;  // scene texture of each slot, -1 when not found
    int32_t primaryTexture = -1;
    DisplayMaterial colours;
    float opacity = 1;
    bool twoSided = false;
  };

  struct Chunk {
    uint32_t material = 0xFFFFFFFFu;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    int32_t textureSets = -1;
    uint32_t indexCount = 0;
    uint32_t boneCount = 0;
    uint32_t maxInfluences = 0;
    bool hasFaceNormals = true;
    bool hasVertexNormals = true;
    bool hasDiffuse = true;
    bool hasSecondary = true;
    bool hasDiffuseAlpha = true;
    bool hasSecondaryAlpha = true;
  };

  struct Vertex {
    uint32_t chunk = 0;
    Vector3 position{0, 0, 0};
    Vector3 normal{0, 0, 0};
    float diffuse[3] = {1, 1, 1};
    float diffuseAlpha = 1;
    float secondary[3] = {0, 0, 0};
    float secondaryAlpha = 1;
    uint32_t influenceCount = 0;
  };

  struct Face {
    uint32_t chunk = 0;
    uint32_t vertex[3] = {};
    Vector3 normal{0, 0, 0};
  };

  struct Influence {
    uint32_t vertex = 0;  // as built
    float weight = 0;
    Vector3 offset{0, 0, 0};
  };

  // The influences of one bone on the vertices of one material; a bone keeps lists only for
  // the materials it influences, in ascending material order.
  struct BoneChunk {
    uint32_t material = 0;
    int32_t chunk = -1;
    uint32_t committed = 0;
    std::vector<Influence> influences;
  };

  struct Key {
    float time = 0;
    Vector3 position{0, 0, 0};
    Quaternion orientation{0, 0, 0, 1};
    Vector3 scale{1, 1, 1};
  };

  struct Bone {
    PString name;
    int32_t id = -1;
    int32_t parentId = -1;
    uint32_t childCount = 0;
    Vector3 position{0, 0, 0};
    Quaternion orientation{0, 0, 0, 1};
    Vector3 restPosition{0, 0, 0};
    Quaternion restOrientation{0, 0, 0, 1};
    Vector3 localPosition{0, 0, 0};
    Quaternion localOrientation{0, 0, 0, 1};
    float inverseRestLength = 0;
    std::vector<BoneChunk> lists;
    std::vector<Key> keys;
  };

  struct Animation {
    PString name;
    PString type;
    int32_t linkId = -1;
    uint32_t boneCount = 0;
    float scale = 1;
    float duration = 0;
    uint32_t rate = 1;
    uint32_t frameCount = 0;
    float compressionTolerance = -1;
    PString compressionToleranceUser;
    bool hasScaleKeys = false;
  };

  struct Event {
    PString name;
    uint32_t type = 0;
    uint32_t time = 0;
  };

  struct Attachment {
    PString name;
    int32_t id = -1;
    Vector3 position{0, 0, 0};
    Quaternion orientation{0, 0, 0, 1};
  };

  // One bone influence as the queries hand it out: 20 bytes.
  struct BoneInfluence {
    uint32_t vertex;  // relative to the chunk's first vertex
    float weight;
    float offset[3];
  };

  static constexpr uint32_t kMaxTextureSets = 16;
  // Marks a vertex without coordinates in a texture set (both components).
  static constexpr float kNoCoordinate = -3.4028235e38f;
  // Most vertices one chunk can address with 16-bit indices.
  static constexpr uint32_t kMaxChunkVertices = 65536;
  // Most influence entries all bones together hold; an "Influence" that would pass it adds
  // nothing (one position shared by many corners multiplies its entries).
  static constexpr uint64_t kMaxInfluenceEntries = uint64_t{1} << 24;

  GeometryConfigData();
  GeometryConfigData(const GeometryConfigData&) = delete;
  GeometryConfigData& operator=(const GeometryConfigData&) = delete;

  // Reads the description under root; true when every part read was valid. A false result
  // undoes nothing: each caller decides whether the partial result is usable. The tree must
  // outlive GetTextureTiling calls.
  bool LoadConfigData(const ConfigData& root, bool useTextureText, bool dropDegenerate, bool readXRef,
                      const char* prefix);

  // Keys a bone holds: the frame count for an animated bone, else 0.
  uint32_t GetNumBoneKeys(uint32_t bone) const;

  // --- queries, in slot order --------------------------------------------------------------
  virtual ~GeometryConfigData();
  virtual Vector3 GetPosition() const;
  virtual Quaternion GetOrientation() const;
  virtual uint32_t GetMaxVertices() const;
  virtual uint32_t GetNumChunks() const;
  virtual uint32_t GetMaxVertexInfluences() const;
  virtual uint32_t GetMaxChunkBones() const;
  virtual uint32_t GetReserved0() const;
  virtual uint32_t GetNumFaces(uint32_t chunk) const;
  virtual uint32_t GetNumVertices(uint32_t chunk) const;
  virtual uint32_t GetNumIndices(uint32_t chunk) const;
  virtual uint32_t GetNumFaceNormals(uint32_t chunk) const;
  virtual uint32_t GetNumTextureSets(uint32_t chunk) const;
  virtual uint32_t GetMaxInfluences(uint32_t chunk) const;
  virtual void GetPositions(uint32_t chunk, StridedDestination out) const;
  virtual void GetTextureCoordinates(uint32_t chunk, uint32_t set, StridedDestination out) const;
  virtual void GetIndices(uint32_t chunk, uint16_t* out) const;
  virtual void GetNormals(uint32_t chunk, StridedDestination out) const;
  virtual void GetColours(uint32_t chunk, StridedDestination out, uint32_t defaultColour, bool diffuse) const;
  virtual void GetFaceNormals(uint32_t chunk, float* out) const;
  virtual PString GetMaterialName(uint32_t chunk) const;
  virtual const TextureMapList& GetMaterialTextures(uint32_t chunk) const;
  virtual bool IsTwoSided(uint32_t chunk) const;
  virtual float GetOpacity(uint32_t chunk) const;
  virtual void GetDisplayMaterial(uint32_t chunk, DisplayMaterial& out) const;
  virtual void GetTextureTiling(uint32_t chunk, uint32_t slot, bool* repeatU, bool* repeatV) const;
  virtual uint32_t GetReserved1() const;
  virtual uint32_t GetReserved2(uint32_t a, uint32_t b) const;
  virtual uint32_t GetNumBones() const;
  virtual PString GetBoneName(uint32_t bone) const;
  virtual PString GetBoneParentName(uint32_t bone) const;
  virtual Vector3 GetBonePosition(uint32_t bone) const;
  virtual Quaternion GetBoneOrientation(uint32_t bone) const;
  virtual float GetBoneInverseLength(uint32_t bone) const;
  virtual uint32_t GetNumBoneChunks(uint32_t bone) const;
  virtual uint32_t GetBoneChunk(uint32_t bone, uint32_t k) const;
  virtual uint32_t GetNumBoneInfluences(uint32_t bone, uint32_t k) const;
  virtual void GetBoneInfluences(uint32_t bone, uint32_t k, BoneInfluence* out) const;
  virtual uint32_t GetNumFrames() const;
  virtual uint32_t GetFrameRate() const;
  virtual uint32_t GetNumEvents() const;
  virtual uint32_t GetEventTime(uint32_t event) const;
  virtual uint32_t GetEventType(uint32_t event) const;
  virtual const PString& GetEventName(uint32_t event) const;
  virtual int32_t GetRootBone() const;
  // Per key: position (three floats), then orientation (four).
  virtual void GetBoneKeys(uint32_t bone, float* out) const;
  virtual bool HasScaleKeys() const;
  virtual float GetCompressionTolerance() const;
  virtual const PString& GetCompressionToleranceUser() const;
  // Per key: scale (three floats).
  virtual void GetBoneScaleKeys(uint32_t bone, float* out) const;
  virtual uint32_t GetNumBoneChildren(int32_t bone) const;
  virtual int32_t GetBoneChild(int32_t bone, uint32_t k) const;
  virtual uint32_t GetNumAttachments() const;
  virtual PString GetAttachmentName(uint32_t attachment) const;
  virtual Quaternion GetAttachmentOrientation(uint32_t attachment) const;
  virtual Vector3 GetAttachmentPosition(uint32_t attachment) const;
  virtual bool GetBuildNeighborArray() const;
  virtual bool GetDefaultMaterialColor() const;
  virtual bool GetDisableAutoBillboard() const;
  virtual PString GetTexturesRoot() const;
  virtual const PString& GetXRefFileName() const;
  virtual void SetXRefFileName(const PString& name);

  // --- the steps of LoadConfigData, in slot order ------------------------------------------
  virtual void MergeMaterials();
  virtual bool ReadBoneNodes(const ConfigData& node);
  virtual bool ReadGeometryNodes(const ConfigData& node);
  virtual bool ReadGeometry(const ConfigData& node);
  virtual bool BuildGeometry();
  virtual bool ReadInfluences(const ConfigData& mesh);
  virtual bool ReadAnimation(const ConfigData& root);
  virtual bool ReadBone(const ConfigData& node);
  virtual bool ReadAttachment(const ConfigData& node);
  virtual bool SortVertices();
  virtual bool MergeVertices();
  virtual bool BuildChunks();
  virtual void MakeKeysLocal(int32_t bone);
  virtual uint32_t FindMaterial(int32_t id) const;
  virtual int32_t FindBone(int32_t id) const;
  virtual int32_t FindChunk(uint32_t material) const;
  virtual int32_t FindBoneChunk(uint32_t bone, uint32_t k) const;
  virtual bool VerticesEqual(uint32_t a, uint32_t b) const;

 protected:
  // The geometry node being read, alive only while one node is read.
  struct GeometryNode {
    PString name;
    int32_t id = -1;
    Vector3 position{0, 0, 0};
    Vector3 scale{1, 1, 1};
    Quaternion orientation{0, 0, 0, 1};
    bool clockwise = false;
    uint32_t triangles = 0;
    Numbers positions, normals, diffuse, diffuseAlpha, secondary, secondaryAlpha;
    uint32_t vertexSets = 0;
    Numbers vertexTexture[kMaxTextureSets];
    Numbers faceIndices, faceMaterials, faceNormalIndices, faceNormals, faceDiffuse, faceSecondary;
    uint32_t faceSets = 0;
    Numbers faceTexture[kMaxTextureSets];
    std::vector<int32_t> firstOfPosition;  // first vertex made from each position
    std::vector<int32_t> nextOfPosition;   // next vertex made from the same position, per corner
    uint32_t firstVertex = 0;
  };

  bool ReadMaterial(Material& material, const ConfigData& node, bool useTextureText, bool fixedColours);
  void ReadTexture(Texture& texture, const ConfigData& node);
  bool MaterialsEqual(const Material& a, const Material& b) const;
  int CompareVertices(uint32_t a, uint32_t b) const;
  // Calls visit with each face of the chunk, in order.
  template <typename Visit>
  void ForChunkFaces(const Chunk& c, Visit visit) const;
  const Chunk& ChunkAt(uint32_t chunk) const { return chunks_[chunk]; }
  const Vertex& OrderedVertex(uint32_t chunk, uint32_t i) const;
  void DropAnimation();
  BoneChunk& ListOf(Bone& bone, uint32_t material);

  bool buildNeighborArray_ = false;
  bool defaultMaterialColor_ = false;
  bool disableAutoBillboard_ = false;
  bool crossReference_ = false;
  PString texturesRoot_;
  Vector3 position_{0, 0, 0};
  Quaternion orientation_{1, 0, 0, 0};
  float unitFactor_ = 1;
  const char* prefix_ = "";
  std::vector<Vertex> vertices_;
  uint32_t textureSets_ = 0;
  std::vector<float> coordinates_[kMaxTextureSets];  // (u, v) per vertex
  std::vector<Face> faces_;
  std::vector<uint32_t> order_;
  std::vector<uint32_t> remap_;
  bool dropDegenerate_ = false;
  std::vector<Texture> textures_;
  // Texture ids are the description's own numbers, looked up once per material slot: keyed.
  // Each id answers the first texture that has it.
  std::unordered_map<int32_t, uint32_t, KeyedStdHash> textureById_;
  std::vector<Material> materials_;      // the scene's, then the default material
  std::vector<uint32_t> materialMap_;
  // Material ids are the description's own numbers, looked up once per run of faces: keyed, as
  // the bone ids below. Each id answers the first material that has it.
  std::unordered_map<int32_t, uint32_t, KeyedStdHash> materialById_;
  std::vector<Chunk> chunkRecords_;      // one per material index while building
  std::vector<Chunk> chunks_;            // the chunks built
  // The faces by material, in face order, made with the chunks: material m's are
  // faceOrder_[faceStart_[m]] up to faceOrder_[faceStart_[m + 1]]. A chunk's queries visit its
  // own faces, not every face of the description.
  std::vector<uint32_t> faceStart_;
  std::vector<uint32_t> faceOrder_;
  std::vector<Attachment> attachments_;
  std::vector<Bone> bones_;
  // Bone ids are the description's own numbers: keyed, so that ids chosen to share a bucket
  // cannot make every look-up walk all the bones.
  std::unordered_map<int32_t, int32_t, KeyedStdHash> boneById_;
  uint64_t influenceEntries_ = 0;
  int32_t rootBone_ = -1;
  uint32_t maxVertexInfluences_ = 0;
  uint32_t maxChunkBones_ = 0;
  Animation animation_;
  std::vector<Event> events_;
  PString xrefFileName_;
  GeometryNode node_;
};

}  // namespace Brov
