// The older-layout mesh writer: what it writes, read back with the older layout's reader.
#include "brov/model/IndexedMeshWriterOld.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "brov/base/files/File.h"
#include "brov/model/GeometryDefinitionBaseOld.h"
#include "brov/model/MeshSource.h"
#include "brov/model/OldMeshReader.h"
#include "brov/model/OldMeshRecords.h"

using Brov::GeometryDefinitionBaseOld;
using Brov::IndexedMeshWriterOld;
using Brov::Material;
using Brov::PString;
using Brov::Quaternion;
using Brov::StridedDestination;
using Brov::Vector3;

namespace {

// The accessors take a chunk's vertex count from positions alone, so normals and each texture set
// need an entry for every vertex, and colours needs either one per vertex or none. Nothing checks
// this; a shorter table would be read past its end.
struct FakeChunk {
  std::vector<float> positions;               // 3 per vertex
  std::vector<std::vector<float>> texture;    // per set, 2 per vertex
  std::vector<uint16_t> indices;
  int type = Material::GT_TRIANGLE_LIST;      // with a strip or fan: primitives as given
  // Read only for types other than a triangle list. For a list GetNumPrimitives works the count
  // out from the indices, so the value here has no effect.
  uint32_t primitives = 0;
  std::vector<float> normals;                 // 3 per vertex
  std::vector<uint32_t> colours;              // empty: no Color0
  std::vector<float> faceNormals;             // 3 each
  std::string material;
  std::vector<std::pair<int, std::string>> textures;  // slot, name
  std::vector<std::pair<std::string, std::string>> properties;
  uint32_t maxInfluences = 0;
};

// A bone touches exactly one chunk, since GetNumBoneChunks answers 1 for every bone. An empty
// parent marks a root.
struct FakeBone {
  std::string name, parent;
  Vector3 position{0, 0, 0};
  Quaternion orientation{0, 0, 0, 1};
  uint32_t chunk = 0;
  std::vector<GeometryDefinitionBaseOld::BoneInfluence> influences;
};

// A mesh described by plain tables.
class FakeMesh : public GeometryDefinitionBaseOld {
 public:
  std::vector<FakeChunk> chunks;
  std::vector<FakeBone> bones;
  std::vector<std::string> points;
  // GetMaterialTextures is const yet returns a reference, so the list it builds needs storage that
  // outlives the call. That is why this member is mutable.
  mutable std::vector<Material::TextureList> lists;

  uint32_t GetNumChunks() const override { return uint32_t(chunks.size()); }
  Vector3 GetPosition() const override { return {1, 2, 3}; }
  // Components run x, y, z, w, so this is a half turn about z.
  Quaternion GetOrientation() const override { return {0, 0, 1, 0}; }
  uint32_t GetMaxVertexWeights() const override { return 2; }
  uint32_t GetMaxChunkMatrices() const override { return 7; }
  uint32_t GetNumVertices(uint32_t c) const override { return uint32_t(chunks[c].positions.size() / 3); }
  uint32_t GetNumIndices(uint32_t c) const override { return uint32_t(chunks[c].indices.size()); }
  uint32_t GetNumFaceNormals(uint32_t c) const override { return uint32_t(chunks[c].faceNormals.size() / 3); }
  uint32_t GetNumTextureSets(uint32_t c) const override { return uint32_t(chunks[c].texture.size()); }
  uint32_t GetMaxInfluences(uint32_t c) const override { return chunks[c].maxInfluences; }
  void GetPositions(uint32_t c, StridedDestination out) const override {
    // A vertex takes three floats, which is 12 bytes, and the destination decides where vertex v
    // lands. The source is packed, so vertex 2 starts at element 6.
    for (uint32_t v = 0; v < GetNumVertices(c); ++v) out.Put(v, &chunks[c].positions[3 * v], 12);
  }
  void GetTextureCoordinates(uint32_t c, uint32_t set, StridedDestination out) const override {
    for (uint32_t v = 0; v < GetNumVertices(c); ++v) out.Put(v, &chunks[c].texture[set][2 * v], 8);
  }
  void GetIndices(uint32_t c, uint16_t* out) const override {
    std::copy(chunks[c].indices.begin(), chunks[c].indices.end(), out);
  }
  int GetGeometryType(uint32_t c) const override { return chunks[c].type; }
  uint32_t GetNumPrimitives(uint32_t c) const override {
    // The division drops a spare index: 4 indices make 1 triangle. For strips, fans, lines and
    // points the table's number goes out unchecked, which lets a test claim more primitives than
    // the indices can form.
    return chunks[c].type == Material::GT_TRIANGLE_LIST ? GetNumIndices(c) / 3 : chunks[c].primitives;
  }
  void GetNormals(uint32_t c, StridedDestination out) const override {
    for (uint32_t v = 0; v < GetNumVertices(c); ++v) out.Put(v, &chunks[c].normals[3 * v], 12);
  }
  void GetColours(uint32_t c, StridedDestination out, uint32_t defaultColour, bool) const override {
    // A chunk without colours gives each vertex the caller's default. The read-back test finds
    // 0xFFFFFFFF there for chunk 0.
    for (uint32_t v = 0; v < GetNumVertices(c); ++v)
      out.Put(v, chunks[c].colours.empty() ? &defaultColour : &chunks[c].colours[v], 4);
  }
  void GetFaceNormals(uint32_t c, float* out) const override {
    std::copy(chunks[c].faceNormals.begin(), chunks[c].faceNormals.end(), out);
  }
  PString GetMaterialName(uint32_t c) const override { return PString(chunks[c].material.c_str()); }
  const Material::TextureList& GetMaterialTextures(uint32_t c) const override {
    // Once the size matches the chunk count, later calls do not reallocate, so references returned
    // for other chunks stay valid as long as no chunks are added.
    lists.resize(chunks.size());
    // Starting from an empty list keeps a second call for the same chunk from doubling its
    // textures.
    lists[c] = Material::TextureList();
    for (const auto& [slot, name] : chunks[c].textures) lists[c].Add(Material::TextureDef{slot, PString(name.c_str()), 0.5f});
    return lists[c];
  }
  // Just the first chunk is two-sided, so a two-chunk file carries both states of the flag.
  bool IsTwoSided(uint32_t c) const override { return c == 0; }
  float GetOpacity(uint32_t) const override { return 0.75f; }
  void GetDisplayMaterial(uint32_t, Brov::DisplayMaterial& out) const override {
    out.ambient = {0.1f, 0.2f, 0.3f, 1};
    out.diffuse = {0.4f, 0.5f, 0.6f, 1};
    out.specular = {0.7f, 0.8f, 0.9f, 1};
    out.emissive = {1.0f, 0.5f, 0.25f, 1};
    out.power = 12;
  }
  uint32_t GetNumMaterialProperties(uint32_t c) const override { return uint32_t(chunks[c].properties.size()); }
  // Part 0 is the property's name; any other part gives its value.
  PString GetMaterialProperty(uint32_t c, uint32_t i, uint32_t part) const override {
    return PString((part == 0 ? chunks[c].properties[i].first : chunks[c].properties[i].second).c_str());
  }
  // The two output floats are left as the caller set them.
  void GetTextureTiling(const PString&, float&, float&) const override {}
  uint32_t GetNumBones() const override { return uint32_t(bones.size()); }
  PString GetBoneName(uint32_t b) const override { return PString(bones[b].name.c_str()); }
  PString GetBoneParentName(uint32_t b) const override { return PString(bones[b].parent.c_str()); }
  Vector3 GetBonePosition(uint32_t b) const override { return bones[b].position; }
  Quaternion GetBoneOrientation(uint32_t b) const override { return bones[b].orientation; }
  uint32_t GetNumBoneChunks(uint32_t) const override { return 1; }
  uint32_t GetBoneChunk(uint32_t b, uint32_t) const override { return bones[b].chunk; }
  uint32_t GetNumBoneInfluences(uint32_t b, uint32_t) const override { return uint32_t(bones[b].influences.size()); }
  void GetBoneInfluences(uint32_t b, uint32_t, BoneInfluence* out) const override {
    std::copy(bones[b].influences.begin(), bones[b].influences.end(), out);
  }
  uint32_t GetNumAttachments() const override { return uint32_t(points.size()); }
  PString GetAttachmentName(uint32_t p) const override { return PString(points[p].c_str()); }
  Quaternion GetAttachmentOrientation(uint32_t) const override { return {0, 0, 0, 1}; }
  // The x coordinate is the point's own index, so a read-back position also shows whether the
  // order was kept.
  Vector3 GetAttachmentPosition(uint32_t p) const override { return {float(p), 5, 6}; }
};

// Two chunks that differ on purpose. The first is a triangle list with a face normal and a
// material property but no colours; the second is a strip with colours and two texture sets but no
// face normals. Tests adjust the copy they get, so a change here reaches nearly all the expected
// values below.
FakeMesh TwoChunks() {
  FakeMesh m;
  FakeChunk a;
  a.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  a.texture = {{0, 0, 1, 0, 0, 1}};
  a.indices = {0, 1, 2};
  a.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  a.faceNormals = {0, 0, 1};
  a.material = "wood";
  // Slot 6 holds the alpha map. The tests expect it to vanish as a record of its own and to show
  // up in the file name of slot 1.
  a.textures = {{1, "c:\\art\\wood.tga"}, {6, "c:\\art\\woodmask.tga"}};
  a.properties = {{"RustAge", "3"}};
  a.maxInfluences = 2;
  // A strip of two triangles over 4 vertices: 4 indices.
  FakeChunk b;
  b.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  // The second set counts down from 9 to 6, values the first set never uses, so mixed-up sets
  // would show in the interleaved vertices.
  b.texture = {{0, 0, 1, 0, 0, 1, 1, 1}, {9, 9, 8, 8, 7, 7, 6, 6}};
  b.indices = {0, 1, 2, 3};
  b.type = Material::GT_TRIANGLE_STRIP;
  b.primitives = 2;
  b.normals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  b.colours = {0xFF112233u, 0xFF445566u, 0x80000000u, 0x00FFFFFFu};
  b.material = "rails.m.notex";
  b.textures = {{1, "rails.texture"}, {2, ""}};
  m.chunks = {a, b};
  return m;
}

// Returns 0 when the mesh was written, 1 when the writer refused it and -1 when the file did not
// open. Tests that expect a refusal compare with 1, so a path problem cannot pass for one.
int Write(const FakeMesh& mesh, const std::string& path) {
  Brov::File file;
  if (file.Open(path.c_str(), Brov::File::kModeWrite).Failed()) return -1;
  IndexedMeshWriterOld writer;
  const bool ok = writer.WriteFile(mesh, file);
  // Closed before returning, on success and on refusal alike, because the tests open the same path
  // again straight away.
  file.Close();
  return ok ? 0 : 1;
}

// Returns -1 when the file does not open, otherwise the reader's own result, which the tests
// require to be 0.
int ReadBack(const std::string& path, Brov::OldMeshFile& out) {
  Brov::File file;
  if (file.Open(path.c_str(), Brov::File::kModeRead).Failed()) return -1;
  Brov::MeshSource source(file);
  return Brov::OldMeshReader::ReadFile(source, out);
}

}  // namespace

TEST(IndexedMeshWriterOld, GeometryAndMaterialsReadBack) {
  testsupport::TempFolder folder("meshwriter");
  // The file's base name matters: "house" comes back inside the material name checked further
  // down.
  const std::string path = folder.File("house.im");
  ASSERT_EQ(Write(TwoChunks(), path), 0);
  Brov::OldMeshFile f;
  ASSERT_EQ(ReadBack(path, f), 0);

  EXPECT_EQ(f.info.version, 103u);
  EXPECT_FLOAT_EQ(f.info.position.z, 3.0f);
  EXPECT_FLOAT_EQ(f.info.orientation.z, 1.0f);
  EXPECT_EQ(f.info.chunkCount, 2u);
  EXPECT_EQ(f.info.maxVertexWeights, 2u);
  EXPECT_EQ(f.info.maxChunkMatrices, 7u);
  // No bones and no points: the file ends after the last chunk.
  EXPECT_FALSE(f.hasInfluences);
  EXPECT_FALSE(f.hasAttachments);
  ASSERT_EQ(f.chunks.size(), 2u);

  const Brov::OldMeshGeometry& a = f.chunks[0].geometry;
  EXPECT_EQ(a.version, 104u);
  EXPECT_EQ(a.primitiveCode, 4u);
  EXPECT_EQ(a.vertexCount, 3u);
  EXPECT_EQ(a.primitiveCount, 1u);
  EXPECT_EQ(a.weightsPerVertex, 2u);
  // Each vertex is five floats, position and then the one texture pair. Vertex 1 reads 1, 0, 0, 1,
  // 0.
  EXPECT_EQ(a.vertices, (std::vector<float>{0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(a.indices, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(a.colours, (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}));  // no Color0
  EXPECT_EQ(a.faceNormals, (std::vector<float>{0, 0, 1}));

  const Brov::OldMeshGeometry& b = f.chunks[1].geometry;
  // The strip is written as a list of both its triangles, the second with its facing kept.
  EXPECT_EQ(b.primitiveCode, 4u);
  EXPECT_EQ(b.primitiveCount, 2u);
  EXPECT_EQ(b.indexCount, 6u);
  EXPECT_EQ(b.textureSetCount, 2u);
  // With two sets a vertex is seven floats: position, pair of set 0, pair of set 1. Vertex 1 reads
  // 1, 0, 0, 1, 0, 8, 8.
  EXPECT_EQ(b.vertices, (std::vector<float>{0, 0, 0, 0, 0, 9, 9, 1, 0, 0, 1, 0, 8, 8, 0, 1, 0, 0, 1, 7, 7,
                                            1, 1, 0, 1, 1, 6, 6}));
  // The strip 0, 1, 2, 3 gives triangles (0, 1, 2) and (1, 2, 3). The second would face the other
  // way, so its first two indices are swapped to 2, 1, 3.
  EXPECT_EQ(b.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
  // Element 4 is the y of the second vertex's normal, (0, 1, 0).
  EXPECT_EQ(b.normals[4], 1.0f);
  EXPECT_EQ(b.colours, (std::vector<uint32_t>{0xFF112233u, 0xFF445566u, 0x80000000u, 0x00FFFFFFu}));
  EXPECT_TRUE(b.faceNormals.empty());

  const Brov::OldMeshMaterial& wood = f.chunks[0].material;
  EXPECT_EQ(wood.version, 103u);
  // The plain name "wood" comes back between the output file's base name with a hexadecimal field
  // and a suffix. The hexadecimal part is matched by its form only, so the test does not depend on
  // its value.
  EXPECT_TRUE(std::regex_match(std::string(wood.name.Text()), std::regex(R"(\*house\*[0-9a-f]+\*wood\*m\.onetex)")))
      << wood.name.Text();
  ASSERT_EQ(wood.properties.size(), 1u);
  EXPECT_STREQ(wood.properties[0].value.Text(), "3");
  EXPECT_TRUE(wood.twoSided);
  EXPECT_FLOAT_EQ(wood.opacity, 0.75f);
  EXPECT_FLOAT_EQ(wood.emissive[1], 0.5f);  // as given: halving is the reader's business
  EXPECT_FLOAT_EQ(wood.shininess, 12.0f);
  // The alpha map is folded into the primary texture's name beside the output file.
  ASSERT_EQ(wood.textures.size(), 1u);
  EXPECT_EQ(wood.textures[0].slot, 1u);
  // Folders and extensions of both source names are dropped, the two base names are joined with a
  // hyphen, and the result is placed in the output folder with the .texture extension.
  EXPECT_EQ(std::string(wood.textures[0].fileName.Text()), folder.Path() + "/wood-woodmask.texture");
  EXPECT_FLOAT_EQ(wood.textures[0].value, 0.5f);

  const Brov::OldMeshMaterial& rails = f.chunks[1].material;
  // Unlike "wood", this name comes back exactly as it was given.
  EXPECT_STREQ(rails.name.Text(), "rails.m.notex");
  EXPECT_FALSE(rails.twoSided);
  ASSERT_EQ(rails.textures.size(), 1u);  // the unnamed texture is left out
  // A name that already ends in .texture is kept as it stands, with no folder put in front.
  EXPECT_STREQ(rails.textures[0].fileName.Text(), "rails.texture");
}

// The texture records of a material, alpha maps among them: the count written is the number
// of records, so the file reads back; an alpha map that cannot be folded into a primary
// texture's name fails the write instead of being dropped.
TEST(IndexedMeshWriterOld, TextureRecordsWithAlphaMaps) {
  testsupport::TempFolder folder("meshwriter");
  // Expected names start with this prefix when the source was an image file. It has to exist
  // before the table, whose entries are built from it.
  const std::string out = folder.Path() + "/";
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> textures;
    // When false, the write must be refused, and the records column is not looked at.
    bool written;
    std::vector<std::pair<uint32_t, std::string>> records;  // slot, name read back
  } cases[] = {
      {"no alpha map", {{1, "c:\\art\\wood.tga"}, {2, "c:\\art\\bump.tga"}}, true,
       {{1, out + "wood.texture"}, {2, out + "bump.texture"}}},
      {"an alpha map", {{1, "c:\\art\\wood.tga"}, {6, "c:\\art\\woodmask.tga"}, {2, "bump.texture"}}, true,
       {{1, out + "wood-woodmask.texture"}, {2, "bump.texture"}}},
      {"two alpha maps of one file", {{6, "c:\\art\\woodmask.tga"}, {1, "c:\\art\\wood.tga"}, {6, "d:\\woodmask.bmp"}},
       true, {{1, out + "wood-woodmask.texture"}}},
      {"two alpha maps of two files", {{1, "c:\\art\\wood.tga"}, {6, "c:\\art\\woodmask.tga"}, {6, "c:\\art\\dirt.tga"}},
       false, {}},
      {"a lone alpha map", {{6, "c:\\art\\woodmask.tga"}}, false, {}},
      {"an alpha map beside a second texture only", {{2, "c:\\art\\bump.tga"}, {6, "c:\\art\\woodmask.tga"}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMesh mesh = TwoChunks();
    // Only the first chunk stays, so the case's textures are the sole difference between one file
    // and the next.
    mesh.chunks.resize(1);
    mesh.chunks[0].textures = c.textures;
    // Every case writes to the same path, so what is read back has to come from the write just
    // before it.
    const std::string path = folder.File("house.im");
    ASSERT_EQ(Write(mesh, path), c.written ? 0 : 1);
    if (!c.written) continue;
    Brov::OldMeshFile f;
    ASSERT_EQ(ReadBack(path, f), 0);
    ASSERT_EQ(f.chunks.size(), 1u);
    std::vector<std::pair<uint32_t, std::string>> records;
    // A name without text may come back as a null pointer, which std::string must not be built
    // from; it is compared as an empty string instead.
    for (const Brov::OldMeshTexture& t : f.chunks[0].material.textures)
      records.emplace_back(t.slot, t.fileName.Text() ? t.fileName.Text() : "");
    EXPECT_EQ(records, c.records);
  }
}

TEST(IndexedMeshWriterOld, StripsAndFansAreUnrolledAndLinesRefused) {
  testsupport::TempFolder folder("meshwriter");
  struct Case {
    const char* what;
    int type;
    // A strip of n triangles needs n + 2 indices. The first case uses 5 of its 6, giving (0, 1,
    // 2), (2, 1, 3) and (2, 3, 0). Three triangles claimed over 4 indices fall one short, and the
    // write is refused. A fan keeps its first index in each triangle: (0, 1, 2) and (0, 2, 3).
    uint32_t primitives;
    std::vector<uint16_t> indices;
    bool written;
    // The indices expected in the file. A triangle list is copied whole, so its spare fourth index
    // is still there.
    std::vector<uint16_t> list;
  } cases[] = {
      {"strip", Material::GT_TRIANGLE_STRIP, 3, {0, 1, 2, 3, 0, 1}, true, {0, 1, 2, 2, 1, 3, 2, 3, 0}},
      {"fan", Material::GT_TRIANGLE_FAN, 2, {0, 1, 2, 3}, true, {0, 1, 2, 0, 2, 3}},
      {"list with a spare index", Material::GT_TRIANGLE_LIST, 0, {0, 1, 2, 3}, true, {0, 1, 2, 3}},
      {"strip claiming more than its indices", Material::GT_TRIANGLE_STRIP, 3, {0, 1, 2, 3}, false, {}},
      {"lines", Material::GT_LINE_LIST, 2, {0, 1, 2, 3}, false, {}},
      {"points", Material::GT_POINT_LIST, 4, {0, 1, 2, 3}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMesh mesh = TwoChunks();
    mesh.chunks.resize(2);
    // Only the primitive data is replaced. The chunk keeps its four vertices, so the indices in
    // the table stay within 0 to 3.
    mesh.chunks[1].type = c.type;
    mesh.chunks[1].primitives = c.primitives;
    mesh.chunks[1].indices = c.indices;
    const std::string path = folder.File("rails.im");
    ASSERT_EQ(Write(mesh, path), c.written ? 0 : 1);
    if (!c.written) continue;
    Brov::OldMeshFile f;
    ASSERT_EQ(ReadBack(path, f), 0);
    ASSERT_EQ(f.chunks.size(), 2u);
    EXPECT_EQ(f.chunks[1].geometry.primitiveCode, 4u);
    // The spare index is not counted: 4 / 3 gives 1 triangle.
    EXPECT_EQ(f.chunks[1].geometry.primitiveCount, uint32_t(c.list.size() / 3));
    EXPECT_EQ(f.chunks[1].geometry.indices, c.list);
  }
}

TEST(IndexedMeshWriterOld, BonesAndPointsReadBack) {
  testsupport::TempFolder folder("meshwriter");
  FakeMesh mesh = TwoChunks();
  // The values follow the field order of FakeBone; an influence is a vertex, its weight and its
  // offset. The root carries the half turn so that the conversion to a matrix shows, while the arm
  // has two influences on the second chunk.
  mesh.bones = {{"root", "", {1, 2, 3}, {0, 0, 1, 0}, 0, {{0, 1.0f, {0.5f, 0, 0}}}},
                {"arm", "root", {0, 1, 0}, {0, 0, 0, 1}, 1, {{1, 0.25f, {0, 0, 0}}, {3, 0.75f, {0, 0, 2}}}}};
  mesh.points = {"door", "seat"};
  const std::string path = folder.File("tram.im");
  ASSERT_EQ(Write(mesh, path), 0);
  Brov::OldMeshFile f;
  ASSERT_EQ(ReadBack(path, f), 0);

  ASSERT_TRUE(f.hasInfluences);
  ASSERT_EQ(f.influenceBones.size(), 2u);
  const Brov::OldMeshInfluenceBone& root = f.influenceBones[0];
  EXPECT_STREQ(root.name.Text(), "root");
  // An empty parent name may come back as null or as empty text, and either is accepted.
  EXPECT_TRUE(!root.parentName.Text() || !*root.parentName.Text());
  EXPECT_FLOAT_EQ(root.position.z, 3.0f);
  // Half a turn about z: x and y reversed, z kept.
  EXPECT_NEAR(root.orientation.m[0], -1.0f, 1e-6);
  // Elements 0, 4 and 8 are the diagonal of a 3 by 3 matrix. For the quaternion (0, 0, 1, 0) this
  // one is 1 - 2(x² + z²) = -1.
  EXPECT_NEAR(root.orientation.m[4], -1.0f, 1e-6);
  EXPECT_NEAR(root.orientation.m[8], 1.0f, 1e-6);
  ASSERT_EQ(root.entries.size(), 1u);
  EXPECT_EQ(root.entries[0].chunk, 0u);
  ASSERT_EQ(root.entries[0].influences.size(), 1u);
  EXPECT_FLOAT_EQ(root.entries[0].influences[0].offset.x, 0.5f);
  const Brov::OldMeshInfluenceBone& arm = f.influenceBones[1];
  EXPECT_STREQ(arm.parentName.Text(), "root");
  ASSERT_EQ(arm.entries.size(), 1u);
  EXPECT_EQ(arm.entries[0].chunk, 1u);
  ASSERT_EQ(arm.entries[0].influences.size(), 2u);
  // The second influence names vertex 3, so the order within the bone is kept as well.
  EXPECT_EQ(arm.entries[0].influences[1].vertex, 3u);
  EXPECT_FLOAT_EQ(arm.entries[0].influences[1].weight, 0.75f);
  EXPECT_FLOAT_EQ(arm.entries[0].influences[1].offset.z, 2.0f);

  ASSERT_TRUE(f.hasAttachments);
  ASSERT_EQ(f.attachments.size(), 2u);
  EXPECT_STREQ(f.attachments[1].name.Text(), "seat");
  // The fake puts the point's index into x, so 1 here confirms that the second point's position
  // went with its name.
  EXPECT_FLOAT_EQ(f.attachments[1].position.x, 1.0f);
  EXPECT_FLOAT_EQ(f.attachments[1].orientation.m[0], 1.0f);
  EXPECT_FLOAT_EQ(f.attachments[1].orientation.m[1], 0.0f);
}

TEST(IndexedMeshWriterOld, MakeRelativePath) {
  // Without a root, null or empty, only the file name is left. With a root the comparison ignores
  // case and the answer is what follows it, so "c:\art" leaves "\wood.tga" while "c:\art\" leaves
  // "wood.tga". The match must end at a folder boundary, which rules out "c:\artwork", and a path
  // equal to the root is refused. A null path answers true without touching the output.
  struct Case {
    const char* path;
    const char* root;
    bool answer;
    const char* out;  // "-" when out is left as it was
  } cases[] = {
      {"c:\\art\\wood.tga", nullptr, true, "wood.tga"},
      {"c:/art/wood.tga", "", true, "wood.tga"},
      {"wood.tga", nullptr, true, "wood.tga"},
      {"C:\\Art\\wood.tga", "c:\\art", true, "\\wood.tga"},
      {"c:\\art\\wood.tga", "C:\\ART\\", true, "wood.tga"},
      {"c:\\artwork\\wood.tga", "c:\\art", false, "-"},
      {"c:\\art", "c:\\art", false, "-"},
      {"d:\\art\\wood.tga", "c:\\art", false, "-"},
      {"c:\\a", "c:\\art", false, "-"},
      {nullptr, "c:\\art", true, "-"},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that an output left untouched can be told from one that was set to an
    // empty string.
    Brov::String out("-");
    EXPECT_EQ(IndexedMeshWriterOld::MakeRelativePath(out, c.path, c.root), c.answer) << (c.path ? c.path : "null");
    EXPECT_STREQ(out.Text(), c.out) << (c.path ? c.path : "null");
  }
}
