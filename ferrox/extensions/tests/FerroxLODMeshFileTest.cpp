/*
 * Checks that LOD mesh files are read and written faithfully and that malformed ones are refused.
 * Sound files come from a builder driven by options and are compared field by field or written
 * back and compared byte for byte, while records filled in by hand are written and read again. Bad
 * files arise either from options that make the builder state wrong counts or from edits to the
 * finished bytes. The reader answers 0 for success, 3 for a broken structure and 4 for a version
 * it does not know. The tests share helpers but no state, so they can run in any order.
 */
#include "FerroxLODMeshFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "LODMeshFileBuilder.h"
#include "TempFolder.h"
#include "brov/base/files/File.h"

using fixtures::LODMeshFileOptions;
using fixtures::LODMeshLevel;
using Bytes = std::vector<uint8_t>;

namespace {

// The reader takes a 32-bit size, hence the cast. Tests that look at the records use this form and
// have to check the answer before they index into them.
int Read(const Bytes& bytes, FerroxLODMeshFile& f) {
  return f.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// For tests where the answer alone counts; the records are thrown away.
int Read(const Bytes& bytes) {
  FerroxLODMeshFile f;
  return Read(bytes, f);
}

// Writes f through an engine file and answers the bytes that landed.
Bytes Written(const FerroxLODMeshFile& f, int* result = nullptr) {
  testsupport::TempFolder folder("lodmesh");
  const std::string path = folder.File("tree.lm");
  Brov::File file;
  EXPECT_FALSE(file.Open(path.c_str(), Brov::File::kModeWrite).Failed());
  // The answer is handed out and not checked here, because one test expects the write to fail.
  const int r = f.Write(file);
  if (result) *result = r;
  // Closed before the path is read again, so that no byte is still held in the engine file's
  // buffer.
  file.Close();
  // Binary mode keeps the bytes as they are on platforms that translate line ends in text mode.
  // The empty braces in the next line stand for the end-of-stream iterator.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool Contains(const Bytes& bytes, const char* tag) { return fixtures::FindTag(bytes, tag) != std::string::npos; }

void ExpectVec(const Brov::Vector3& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

// Two levels, the second named only; two materials, both kinds of bone data through the
// options, attachment points, neighbours and the extra stream.
LODMeshFileOptions Full() {
  LODMeshFileOptions o;
  // A distance of -1 makes a level that can be reached by name only. It needs an entry in the
  // named levels, here index 1, or the reader refuses the file.
  o.levels = {LODMeshLevel{10.0f, 2, {}}, LODMeshLevel{-1.0f, 1, {}}};
  o.namedLevels = {{1, "open"}};
  o.bones = LODMeshFileOptions::kTable;
  o.attachments = true;
  o.neighbours = true;
  o.attrib3 = true;
  o.materials = 2;
  return o;
}

}  // namespace

TEST(FerroxLODMeshFile, ReadsEveryRecordOfAFile) {
  FerroxLODMeshFile f;
  ASSERT_EQ(Read(fixtures::BuildLODMeshFile(Full()), f), 0);

  ExpectVec(f.position, 1, 2, 3);
  EXPECT_FLOAT_EQ(f.orientation.w, 1.0f);
  EXPECT_EQ(f.calcPoint, FerroxLODMeshFile::kNear);
  EXPECT_FLOAT_EQ(f.offset, 0.5f);
  EXPECT_FLOAT_EQ(f.multiplier, 2.0f);
  EXPECT_FLOAT_EQ(f.animationCutOff, 100.0f);
  EXPECT_FLOAT_EQ(f.renderCutOff, 200.0f);
  EXPECT_FLOAT_EQ(f.attachmentCutOff, 300.0f);
  ASSERT_EQ(f.namedLevels.size(), 1u);
  EXPECT_STREQ(f.namedLevels[0].name.Text(), "open");
  EXPECT_EQ(f.namedLevels[0].level, 1u);
  EXPECT_TRUE(f.namedLevels[0].animated);
  // Two levels but one distance: the named-only level adds nothing to this list, so the list can
  // be shorter than the levels.
  EXPECT_EQ(f.distances, std::vector<float>{10.0f});

  ASSERT_EQ(f.materials.size(), 2u);
  const Brov::OldMeshMaterial& m = f.materials[1];
  EXPECT_STREQ(m.name.Text(), "m.mat1");
  ASSERT_EQ(m.properties.size(), 1u);
  EXPECT_STREQ(m.properties[0].name.Text(), "RustAge");
  EXPECT_STREQ(m.properties[0].value.Text(), "3");
  EXPECT_TRUE(m.twoSided);
  EXPECT_FLOAT_EQ(m.opacity, 0.75f);
  EXPECT_FLOAT_EQ(m.ambient[1], 0.1f);
  EXPECT_FLOAT_EQ(m.specular[0], 0.6f);
  EXPECT_FLOAT_EQ(m.emissive[2], 1.1f);
  EXPECT_FLOAT_EQ(m.shininess, 20.0f);
  ASSERT_EQ(m.textures.size(), 1u);
  EXPECT_EQ(m.textures[0].slot, 1u);
  EXPECT_STREQ(m.textures[0].fileName.Text(), "t1.texture");
  EXPECT_FLOAT_EQ(m.textures[0].value, 0.5f);

  ASSERT_EQ(f.bones.size(), 2u);
  EXPECT_EQ(f.bones[0].parentName.Length(), 0u);
  EXPECT_STREQ(f.bones[1].parentName.Text(), "root");
  ExpectVec(f.bones[1].position, 0, 1, 0);
  // Tables are indexed by level first, and their entries then name a chunk within that level. Here
  // the last chunk of each level is the influenced one: chunk 1 of the two in level 0, and chunk 0
  // in level 1, which has just one.
  ASSERT_EQ(f.bones[0].tables.size(), 2u);
  ASSERT_EQ(f.bones[0].tables[0].size(), 1u);
  const auto& root = f.bones[0].tables[0][0];
  EXPECT_EQ(root.chunk, 1u);
  ASSERT_EQ(root.influences.size(), 2u);
  EXPECT_EQ(root.influences[1].vertex, 1u);
  EXPECT_FLOAT_EQ(root.influences[1].weight, 1.0f);
  ExpectVec(root.influences[1].offset, 0, 1, 2);
  ASSERT_EQ(f.bones[1].tables[1].size(), 1u);
  EXPECT_EQ(f.bones[1].tables[1][0].chunk, 0u);
  ExpectVec(f.bones[1].tables[1][0].influences[0].offset, 3, 4, 5);
  // A file built with bone records gives no bone tree; the two forms land in separate members.
  EXPECT_TRUE(f.tree.empty());

  ASSERT_EQ(f.attachments.size(), 2u);
  EXPECT_STREQ(f.attachments[0].name.Text(), "a.exit0");
  EXPECT_FALSE(f.attachments[0].cull);
  EXPECT_STREQ(f.attachments[1].name.Text(), "p.light0");
  // The cull mark of an attachment point ends up in this flag, and the name is left without it.
  EXPECT_TRUE(f.attachments[1].cull);
  ExpectVec(f.attachments[1].position, 4, 5, 6);

  ASSERT_EQ(f.levels.size(), 2u);
  // These are the limits the level states for itself. The reader holds the influence tables
  // against them and refuses a file that exceeds either one.
  EXPECT_EQ(f.levels[0].maxVertexInfluences, 2u);
  EXPECT_EQ(f.levels[0].maxChunkBones, 2u);
  ASSERT_EQ(f.levels[0].chunks.size(), 2u);
  const FerroxLODMeshFile::Chunk& c = f.levels[0].chunks[1];
  EXPECT_EQ(c.index, 1u);
  EXPECT_EQ(c.material, 1u);
  const FerroxLODMeshFile::Geometry& g = c.geometry;
  // The highest version the reader takes; 202 is refused further down.
  EXPECT_EQ(g.version, 201u);
  EXPECT_EQ(g.Kind(), 4u);
  EXPECT_FLOAT_EQ(g.sizeScalar, 1.5f);
  EXPECT_EQ(g.faceCount, 2u);
  EXPECT_EQ(g.maxInfluences, 2u);
  EXPECT_STREQ(g.name.Text(), "c1");
  ASSERT_EQ(g.positions.size(), 4u);
  ExpectVec(g.positions[2], 2, 1, 0);
  // Texture coordinates lie in one flat list with two floats to a vertex, so vertex v starts at 2
  // * v. Vertex 1 is therefore read from places 2 and 3.
  EXPECT_FLOAT_EQ(g.textureCoordinates[2 * 1], 1.0f);
  EXPECT_FLOAT_EQ(g.textureCoordinates[2 * 1 + 1], 0.0f);
  // Two triangles over four vertices, sharing vertices 0 and 2, which agrees with the face count
  // of 2 above.
  EXPECT_EQ(g.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  ExpectVec(g.normals[3], 0, 0, 1);
  ASSERT_EQ(g.faceNormals.size(), 2u);
  ASSERT_EQ(g.attrib3.size(), 4u);
  ExpectVec(g.attrib3[3], 3, 1, 2);
  EXPECT_TRUE(c.hasNeighbours);
  // There are three entries to a face. Face 0 has face 1 in its second place and face 1 has face 0
  // in its first; the other four places hold 0xFFFFFFFF, which is no face of this chunk.
  EXPECT_EQ(c.neighbours, (std::vector<uint32_t>{0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}));
  ASSERT_EQ(f.levels[1].chunks.size(), 1u);
  // The z of 1 sets this level's vertices apart from those of level 0, which lie at z 0, so
  // geometry read into the wrong level would show.
  ExpectVec(f.levels[1].chunks[0].geometry.positions[3], 0, 1, 1);
}

// Equal bytes ask more than equal fields: the writer must also keep the order of the chunks, their
// sizes and their versions. A field that the reader dropped would show up here as a difference.
TEST(FerroxLODMeshFile, WritingWhatWasReadGivesTheSameBytes) {
  LODMeshFileOptions plain;
  LODMeshFileOptions tree;
  tree.bones = LODMeshFileOptions::kTree;
  // Two levels with the same distance are legal, because distances may not fall but may repeat.
  tree.levels = {LODMeshLevel{5.0f, 1, {}}, LODMeshLevel{5.0f, 3, {}}};
  LODMeshFileOptions named = Full();
  // Adds a second named-only level at index 2, which the entry in the next line has to match.
  named.levels.push_back(LODMeshLevel{-1.0f, 2, {}});
  named.namedLevels.push_back({2, "closed"});
  for (const LODMeshFileOptions& o : {plain, tree, Full(), named}) {
    const Bytes built = fixtures::BuildLODMeshFile(o);
    FerroxLODMeshFile f;
    ASSERT_EQ(Read(built, f), 0);
    int result = -1;
    const Bytes written = Written(f, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(written, built) << "levels " << o.levels.size() << ", bones " << o.bones;
  }
}

TEST(FerroxLODMeshFile, WrittenRecordsReadBack) {
  FerroxLODMeshFile f;
  f.calcPoint = FerroxLODMeshFile::kFar;
  f.distances = {4.0f};
  f.materials.resize(1);
  f.materials[0].name = "m.onetex";
  f.materials[0].emissive[0] = 0.25f;
  // A bone tree without bone records goes into RBOT, and no level gets influence tables.
  f.tree.resize(2);
  f.tree[0].name = "root";
  f.tree[1].name = "arm";
  f.tree[1].parentName = "root";
  f.tree[1].position = Brov::Vector3(0, 2, 0);
  f.attachments.resize(1);
  f.attachments[0].name = "a.door";
  f.attachments[0].cull = true;
  f.levels.resize(1);
  FerroxLODMeshFile::Chunk c;
  // One line of two indices. The primitive kind is 1 here, against 4 for the triangles elsewhere,
  // and it decides whether face normals are stored.
  c.geometry.primitiveFlags = 1;  // line list: no face normals are stored
  c.geometry.faceCount = 1;
  c.geometry.positions = {Brov::Vector3(1, 2, 3), Brov::Vector3(4, 5, 6)};
  c.geometry.indices = {1, 0};
  // Given on purpose although a line list does not store it; the test checks below that it does
  // not come back.
  c.geometry.faceNormals = {Brov::Vector3(0, 1, 0)};
  c.geometry.attrib3 = {Brov::Vector3(7, 8, 9), Brov::Vector3(1, 1, 1)};
  c.hasNeighbours = true;
  // Three neighbours for the one face, so the count goes by faces even where the primitive is a
  // line.
  c.neighbours = {5, 6, 7};
  f.levels[0].chunks.push_back(c);

  const Bytes bytes = Written(f);
  EXPECT_TRUE(Contains(bytes, "RBOT"));
  // With no bone records there is no bone table, and with no influences there is no table of them
  // in the level, so neither tag may turn up in the bytes.
  EXPECT_FALSE(Contains(bytes, "BONT"));
  EXPECT_FALSE(Contains(bytes, "LODB"));
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), "a.door:Cull", "a.door:Cull" + 11), bytes.end());

  FerroxLODMeshFile back;
  ASSERT_EQ(Read(bytes, back), 0);
  EXPECT_EQ(back.calcPoint, FerroxLODMeshFile::kFar);
  EXPECT_EQ(back.distances, std::vector<float>{4.0f});
  EXPECT_FLOAT_EQ(back.materials[0].emissive[0], 0.25f);
  ASSERT_EQ(back.tree.size(), 2u);
  EXPECT_STREQ(back.tree[1].parentName.Text(), "root");
  ExpectVec(back.tree[1].position, 0, 2, 0);
  EXPECT_TRUE(back.bones.empty());
  ASSERT_EQ(back.attachments.size(), 1u);
  EXPECT_STREQ(back.attachments[0].name.Text(), "a.door");
  EXPECT_TRUE(back.attachments[0].cull);
  const FerroxLODMeshFile::Geometry& g = back.levels[0].chunks[0].geometry;
  EXPECT_EQ(g.Kind(), 1u);
  EXPECT_TRUE(g.faceNormals.empty());
  // No texture coordinates were given: they come back as zeros, as do the missing normals.
  EXPECT_EQ(g.textureCoordinates, (std::vector<float>{0, 0, 0, 0}));
  ExpectVec(g.normals[1], 0, 0, 0);
  ExpectVec(g.positions[1], 4, 5, 6);
  ASSERT_EQ(g.attrib3.size(), 2u);
  ExpectVec(g.attrib3[0], 7, 8, 9);
  EXPECT_EQ(back.levels[0].chunks[0].neighbours, (std::vector<uint32_t>{5, 6, 7}));
}

// The writer refuses a mesh without levels before a single byte lands, even though it has a
// material to write. The result starts at 0, so the error code must have come from the writer.
TEST(FerroxLODMeshFile, NoLevelWritesNothing) {
  FerroxLODMeshFile f;
  f.materials.resize(1);
  int result = 0;
  EXPECT_TRUE(Written(f, &result).empty());
  EXPECT_EQ(result, FerroxLODMeshFile::RES_UNKNOWN);
}

TEST(FerroxLODMeshFile, OlderGeometryVersionsRead) {
  // Fields appeared version by version: the influence count from 102, the name from 103 and the
  // extra stream from 201. A file of version 103 thus gives a count of 2 and the name "c0", but an
  // empty stream.
  for (uint32_t version : fixtures::LODGeometryVersions()) {
    LODMeshFileOptions o;
    o.geometryVersion = version;
    o.bones = LODMeshFileOptions::kTable;
    o.attrib3 = true;  // stored by version 201 only
    FerroxLODMeshFile f;
    ASSERT_EQ(Read(fixtures::BuildLODMeshFile(o), f), 0) << version;
    const FerroxLODMeshFile::Geometry& g = f.levels[0].chunks[0].geometry;
    EXPECT_EQ(g.version, version);
    EXPECT_EQ(g.maxInfluences, version >= 102 ? 2u : 0u) << version;
    if (version >= 103)
      EXPECT_STREQ(g.name.Text(), "c0") << version;
    else
      EXPECT_EQ(g.name.Text(), nullptr) << version;
    EXPECT_EQ(g.attrib3.size(), version >= 201 ? 4u : 0u) << version;
    // Positions, texture coordinates and face normals are checked without regard to the version.
    // Place 5 in the next line is the second coordinate of vertex 2, from 2 * 2 + 1.
    ExpectVec(g.positions[2], 1, 1, 0);
    EXPECT_FLOAT_EQ(g.textureCoordinates[5], 1.0f);
    ExpectVec(g.faceNormals[1], 0, 0, 1);
  }
}

TEST(FerroxLODMeshFile, AnEmptyChunkLeavesItsLevelAndTheTablesFollow) {
  LODMeshFileOptions o;
  o.bones = LODMeshFileOptions::kTable;
  o.levels = {LODMeshLevel{10.0f, 3, {0}}};  // chunk 0 empty, chunk 2 skinned
  FerroxLODMeshFile f;
  ASSERT_EQ(Read(fixtures::BuildLODMeshFile(o), f), 0);
  // Of the three chunks the empty one is dropped, so "c1" moves to place 0 and "c2" to place 1.
  ASSERT_EQ(f.levels[0].chunks.size(), 2u);
  EXPECT_STREQ(f.levels[0].chunks[0].geometry.name.Text(), "c1");
  EXPECT_STREQ(f.levels[0].chunks[1].geometry.name.Text(), "c2");
  ASSERT_EQ(f.bones[0].tables[0].size(), 1u);
  // The file's table names chunk 2, which became place 1 when the empty chunk was dropped. Left as
  // it was, the number would point past the two chunks that remain.
  EXPECT_EQ(f.bones[0].tables[0][0].chunk, 1u);
  EXPECT_EQ(f.bones[1].tables[0][0].chunk, 1u);
}

TEST(FerroxLODMeshFile, ReaderAnswers) {
  using Options = std::function<void(LODMeshFileOptions&)>;
  using Edit = std::function<void(Bytes&)>;
  auto levels = [](std::vector<LODMeshLevel> l, std::vector<std::pair<uint32_t, std::string>> n = {}) -> Options {
    // Captures by value, because the function returned here is run long after the arguments of the
    // outer one are gone. The edits below do the same.
    return [=](LODMeshFileOptions& o) {
      o.levels = l;
      o.namedLevels = n;
    };
  };
  auto neighbours = [](LODMeshFileOptions& o) { o.neighbours = true; };
  // Replaces the u32 at a distance from the first tag of its kind.
  auto patch = [](const char* tag, size_t at, uint32_t value) -> Edit {
    return [=](Bytes& b) {
      const size_t where = fixtures::FindTag(b, tag);
      // A failed assertion leaves this lambda and not the whole test, so the remaining rows still
      // run.
      ASSERT_NE(where, std::string::npos) << tag;
      // Within a chunk the tag is followed by the size at 4 and the version at 8, with the chunk's
      // own data from 12 on. That is why the version rows below patch at 8 and the size rows at 4.
      fixtures::PutU32(b, where + at, value);
    };
  };
  auto rename = [](const char* from, const char* to) -> Edit {
    return [=](Bytes& b) { ASSERT_TRUE(fixtures::RenameTag(b, from, to)); };
  };
  auto grow = [](const char* tag, uint32_t by) -> Edit {
    return [=](Bytes& b) {
      const size_t where = fixtures::FindTag(b, tag);
      uint32_t size;
      // Copied byte by byte, since the size need not lie at an address aligned for a 32-bit read.
      std::memcpy(&size, &b[where + 4], 4);
      fixtures::PutU32(b, where + 4, size + by);
    };
  };
  struct Case {
    const char* what;
    Options options;
    // Works on the finished bytes, so sizes and counts around the change are not adjusted to it.
    Edit edit;
    int expected;
  };
  // Options or an edit left null mean the default file or no change to the bytes. The huge counts
  // test the bounds check itself: 0x10000000 times a record of 16 bytes is 2^32, which is 0 in 32
  // bits, so a check made on such a product would let the count through. The rows with four
  // vertices have 3 as their highest valid index, so 4 is the first one refused.
  const Case cases[] = {
      {"as built", nullptr, nullptr, 0},
      {"equal distances", levels({{10, 1, {}}, {10, 1, {}}}), nullptr, 0},
      {"every level named only", levels({{-1, 1, {}}}, {{0, "x"}}), nullptr, 3},
      {"a distance after a named level", levels({{10, 1, {}}, {-1, 1, {}}, {20, 1, {}}}, {{1, "n"}}), nullptr, 3},
      {"a named-only level nobody names", levels({{10, 1, {}}, {-1, 1, {}}}), nullptr, 3},
      {"a smaller distance", levels({{20, 1, {}}, {10, 1, {}}}), nullptr, 3},
      {"a named level past the levels", levels({{10, 1, {}}}, {{1, "n"}}), nullptr, 3},
      {"form IDXM", nullptr, rename("LODM", "IDXM"), 3},
      {"INFO tag", nullptr, rename("INFO", "OFNI"), 3},
      {"MATL tag", nullptr, rename("MATL", "MATX"), 3},
      {"MESH tag", nullptr, rename("MESH", "MESX"), 3},
      {"LCHK tag", nullptr, rename("LCHK", "LCHX"), 3},
      {"GEOM tag", nullptr, rename("GEOM", "GEOX"), 3},
      {"INFO version", nullptr, patch("INFO", 8, 101), 4},
      {"MATT version", nullptr, patch("MATT", 8, 99), 4},
      {"MATL version", nullptr, patch("MATL", 8, 102), 4},
      {"MESH version", nullptr, patch("MESH", 8, 101), 4},
      {"LCHK version", nullptr, patch("LCHK", 8, 101), 4},
      {"GEOM version 100", nullptr, patch("GEOM", 8, 100), 4},
      {"GEOM version 202", nullptr, patch("GEOM", 8, 202), 4},
      {"NINF version", neighbours, patch("NINF", 8, 101), 4},
      {"primitive 3", nullptr, patch("GEOM", 12, 3), 3},
      {"INFO longer than its records", nullptr, grow("INFO", 4), 3},
      {"a size past the container", nullptr, patch("MATT", 4, 0x7FFFFFF0u), 3},
      {"JIRF size past the file", nullptr, patch("JIRF", 4, 0x7FFFFFF0u), 3},
      {"bytes after the last MESH", [](auto& o) { o.containerTail = {0, 0, 0, 0}; }, nullptr, 3},
      {"material count past the bytes", [](auto& o) { o.materialCount = 0x10000000u; }, nullptr, 3},
      {"level count past the bytes", [](auto& o) { o.levelCount = 0x10000000u; }, nullptr, 3},
      {"no level", [](auto& o) { o.levelCount = 0; }, nullptr, 3},
      {"vertex count past the bytes", [](auto& o) { o.firstVertexCount = 0x7FFFFFFFu; }, nullptr, 3},
      {"an index past the vertices", [](auto& o) { o.firstIndex = 4; }, nullptr, 3},
      {"material index past MATT", [](auto& o) { o.firstMaterialIndex = 1; }, nullptr, 3},
      {"material index 0xFFFFFFFF", nullptr, patch("LCHK", 16, 0xFFFFFFFFu), 3},
      {"neighbours", neighbours, nullptr, 0},
      {"neighbours short of the faces", [](auto& o) { o.neighbours = true, o.neighbourRecords = 1; }, nullptr, 3},
      // 32 bytes reach 4 bytes past the end of the LCHK around it.
      {"NINF past its LCHK", neighbours, patch("NINF", 4, 32), 3},
      {"influence count past the bytes",
       [](auto& o) { o.bones = LODMeshFileOptions::kTable, o.influenceCount = 0x10000000u; }, nullptr, 3},
      {"LODB version", [](auto& o) { o.bones = LODMeshFileOptions::kTable; }, patch("LODB", 8, 101), 4},
      {"BONT version", [](auto& o) { o.bones = LODMeshFileOptions::kTable; }, patch("BONT", 8, 101), 4},
      {"RBOT version", [](auto& o) { o.bones = LODMeshFileOptions::kTree; }, patch("RBOT", 8, 101), 4},
      {"ATCH version", [](auto& o) { o.attachments = true; }, patch("ATCH", 8, 101), 4},
      // The attachment chunk's size is not relied on.
      {"ATCH size", [](auto& o) { o.attachments = true; }, patch("ATCH", 4, 0), 0},
      {"more influences on a vertex than MESH states",
       [](auto& o) { o.bones = LODMeshFileOptions::kTable, o.maxVertexInfluences = 1; }, nullptr, 3},
      {"more bones on a chunk than MESH states",
       [](auto& o) { o.bones = LODMeshFileOptions::kTable, o.maxChunkBones = 1; }, nullptr, 3},
  };
  for (const Case& c : cases) {
    // Fresh options for each row, so that no change leaks from one case into the next.
    LODMeshFileOptions o;
    if (c.options) c.options(o);
    Bytes bytes = fixtures::BuildLODMeshFile(o);
    if (c.edit) c.edit(bytes);
    EXPECT_EQ(Read(bytes), c.expected) << c.what;
  }
}

TEST(FerroxLODMeshFile, BoneTreesComeParentsFirstAndNotTooDeep) {
  // A one-level mesh whose bone tree has the given {name, parent} bones.
  auto tree = [](const std::vector<std::pair<std::string, std::string>>& bones) {
    // The smallest mesh the reader accepts: one level, one material and one triangle. Its three
    // vertices all keep their default position, since the bone tree alone matters here.
    FerroxLODMeshFile f;
    f.distances = {1.0f};
    f.materials.resize(1);
    f.levels.resize(1);
    FerroxLODMeshFile::Chunk c;
    c.geometry.faceCount = 1;
    c.geometry.positions.resize(3);
    c.geometry.indices = {0, 1, 2};
    f.levels[0].chunks.push_back(c);
    for (const auto& [name, parent] : bones) {
      FerroxLODMeshFile::TreeBone b;
      b.name = name.c_str();
      b.parentName = parent.c_str();
      f.tree.push_back(b);
    }
    return Written(f);
  };
  // Each bone names the one before it as its parent and b0 names none, so the depth of the tree
  // equals the number of bones.
  auto chain = [&](uint32_t bones) {
    std::vector<std::pair<std::string, std::string>> list;
    for (uint32_t i = 0; i < bones; ++i)
      list.push_back({"b" + std::to_string(i), i ? "b" + std::to_string(i - 1) : ""});
    return tree(list);
  };
  EXPECT_EQ(Read(chain(256)), 0) << "256 levels";
  EXPECT_EQ(Read(chain(257)), 3) << "257 levels";
  // Here the first bone already names a parent, and the tree is refused. A later bone may name a
  // parent that cannot be found, as the last case shows.
  EXPECT_EQ(Read(tree({{"arm", "root"}, {"root", ""}})), 3) << "a parent before the root";
  // A second parentless bone and one whose parent is unknown hang under the root; a bone
  // naming itself finds no earlier bone of its name.
  FerroxLODMeshFile f;
  ASSERT_EQ(Read(tree({{"root", ""}, {"spare", ""}, {"lost", "nowhere"}, {"self", "self"}}), f), 0);
  ASSERT_EQ(f.tree.size(), 4u);
  // The name is kept as the file gave it, although the bone is placed under the root, so a parent
  // name read from a tree need not belong to any bone.
  EXPECT_STREQ(f.tree[2].parentName.Text(), "nowhere");
}

TEST(FerroxLODMeshFile, CullMarksAreCutInAnyCase) {
  struct Case {
    const char* name;
    const char* cut;
    bool marked;
  };
  // The mark is the five characters ":cull" in any case, and it is cut out wherever it stands. In
  // "a.x:CULLdoor" the characters at places 3 to 7 go and the rest closes up to "a.xdoor"; ":Cul"
  // is one short and stays.
  const Case cases[] = {
      {"p.light0:Cull", "p.light0", true},
      {"a.x:CULLdoor", "a.xdoor", true},
      {":cull", "", true},
      {"a.door", "a.door", false},
      {"a.:Cul", "a.:Cul", false},
  };
  for (const Case& c : cases) {
    // CutCullMark changes the name it is given and answers whether it found the mark, so each case
    // works on a string of its own.
    Brov::PString name(c.name);
    EXPECT_EQ(FerroxLODMeshFile::CutCullMark(name), c.marked) << c.name;
    // A name that is nothing but the mark ends up empty, and an empty name's text may be null, so
    // it is mapped to "" before the comparison.
    EXPECT_STREQ(name.Text() ? name.Text() : "", c.cut) << c.name;
  }
}
