/*
 * Builds older-layout mesh files in memory, reads them back and checks either the resulting mesh
 * or the error code. A test sets builder options, turns them into bytes and passes these to the
 * reader, straight from memory or by way of a file on disk. Damaged files start as good ones in
 * which a tag is renamed or a word overwritten. The reader answers 0 for success, 3 for a broken
 * form and 4 for a version it does not take. Most tests read the whole file in one call; one makes
 * the header, info and chunk calls itself, which have to follow the order of the file.
 */
#include "brov/model/OldMeshReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "AddressSpaceCap.h"
#include "OldMeshFileBuilder.h"
#include "TempFolder.h"
#include "brov/base/files/File.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/model/MeshSource.h"

using Brov::OldMeshFile;
using Brov::OldMeshReader;
using fixtures::BuildOldMeshFile;
using fixtures::OldMeshFileOptions;
using Bytes = std::vector<uint8_t>;

namespace {

// The memory file and the source end with this call while out is examined afterwards, so the mesh
// must not point into either of them.
int ReadMemory(const Bytes& bytes, OldMeshFile& out) {
  Brov::MemoryFile m(bytes.data(), static_cast<uint32_t>(bytes.size()), false, 0);
  Brov::MeshSource source(m);
  return OldMeshReader::ReadFile(source, out);
}

// For tests that need the result code alone; the mesh is thrown away.
int ReadMemory(const Bytes& bytes) {
  OldMeshFile out;
  return ReadMemory(bytes, out);
}

// The same bytes through a file on disk.
int ReadThroughFile(const Bytes& bytes, OldMeshFile& out) {
  testsupport::TempFolder dir("old-mesh");
  const std::string path = dir.File("m.im");
  {
    // The inner block closes the stream, so that all bytes have reached the disk before the file
    // is opened for reading.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Declared after the folder object, so the source and this file are gone before the folder
  // object is destroyed.
  Brov::File file;
  EXPECT_FALSE(file.Open(path.c_str(), Brov::File::kModeRead).Failed());
  Brov::MeshSource source(file);
  return OldMeshReader::ReadFile(source, out);
}

// Lets a table entry or an argument change some options in place. The parameter is a plain
// function pointer, so the lambda passed in cannot capture anything.
OldMeshFileOptions With(void (*change)(OldMeshFileOptions&)) {
  OldMeshFileOptions o;
  change(o);
  return o;
}

}  // namespace

TEST(OldMeshReader, InfoVersionsGiveTheSameMeshWithTheirCounts) {
  for (uint32_t version : fixtures::OldInfoVersions()) {
    SCOPED_TRACE(version);
    OldMeshFileOptions o;
    o.infoVersion = version;
    OldMeshFile mesh;
    ASSERT_EQ(ReadMemory(BuildOldMeshFile(o), mesh), 0);
    EXPECT_EQ(mesh.info.version, version);
    EXPECT_EQ(mesh.info.position.y, 2.0f);
    EXPECT_EQ(mesh.info.orientation.w, 1.0f);
    EXPECT_EQ(mesh.info.chunkCount, 1u);
    // Both counts arrive with version 102. For earlier versions the reader must leave them 0
    // instead of taking the next words of the file for them.
    EXPECT_EQ(mesh.info.maxVertexWeights, version >= 102 ? 2u : 0u);
    EXPECT_EQ(mesh.info.maxChunkMatrices, version >= 102 ? 5u : 0u);
    ASSERT_EQ(mesh.chunks.size(), 1u);
    EXPECT_EQ(mesh.chunks[0].geometry.vertexCount, 4u);
  }
}

TEST(OldMeshReader, GeometryFieldsFollowTheVersion) {
  struct Case {
    uint32_t version;
    uint32_t sets, weights;
    const char* name;
    bool colours;
    uint32_t extraWord;
  };
  // A higher number does not mean more fields. Versions 104 to 199 have colours and two texture
  // sets, while 200 and 201 go back to one set without colours but add a name, and 201 also an
  // extra word. Tests of the form "at least 104" would therefore misread the 200s.
  const Case cases[] = {
      {101, 1, 0, "", false, 0},   {102, 1, 2, "", false, 0},    {103, 2, 2, "", false, 0},
      {104, 2, 2, "", true, 0},    {150, 2, 2, "", true, 0},     {199, 2, 2, "", true, 0},
      {200, 1, 2, "part", false, 0}, {201, 1, 2, "part", false, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    OldMeshFileOptions o;
    o.geometryVersion = c.version;
    // Each version is read both ways, since memory and disk files reach the reader through
    // different file classes.
    for (bool viaFile : {false, true}) {
      OldMeshFile mesh;
      const Bytes bytes = BuildOldMeshFile(o);
      ASSERT_EQ(viaFile ? ReadThroughFile(bytes, mesh) : ReadMemory(bytes, mesh), 0);
      const Brov::OldMeshGeometry& g = mesh.chunks[0].geometry;
      EXPECT_EQ(g.version, c.version);
      EXPECT_EQ(g.textureSetCount, c.sets);
      EXPECT_EQ(g.weightsPerVertex, c.weights);
      EXPECT_STREQ(g.name.Text() ? g.name.Text() : "", c.name);
      EXPECT_EQ(g.extraWord, c.extraWord);
      // Vertices are interleaved: three position floats, then two for each texture set. A vertex
      // takes 5 floats with one set and 7 with two, so the quad has 20 or 28.
      ASSERT_EQ(g.vertices.size(), 4u * (3 + 2 * c.sets));
      // Vertex 2 is (1, 1, 0) with (0.25 s + 1, 1) in set s.
      const size_t v2 = 2 * (3 + 2 * c.sets);
      EXPECT_EQ(g.vertices[v2], 1.0f);
      EXPECT_EQ(g.vertices[v2 + 1], 1.0f);
      // Looks at the last set, where a wrong stride would show. With two sets vertex 2 starts at
      // 14, its second set at 14 + 3 + 2 = 19, and the value there is 0.25 + 1 = 1.25.
      EXPECT_EQ(g.vertices[v2 + 3 + 2 * (c.sets - 1)], 0.25f * float(c.sets - 1) + 1.0f);
      EXPECT_EQ(g.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
      // Normals have three floats per vertex, so 11 = 3 * 3 + 2 is the z of the fourth and last
      // one.
      EXPECT_EQ(g.normals[11], 1.0f);
      EXPECT_EQ(g.colours, c.colours ? (std::vector<uint32_t>{0xFF000000u, 0xFF000001u, 0xFF000002u, 0xFF000003u})
                                     : std::vector<uint32_t>{});
      // One normal of three floats for each of the two triangles.
      EXPECT_EQ(g.faceNormals.size(), 6u);
      EXPECT_TRUE(g.trailing.empty());
    }
  }
}

// Halving the emissive colour and scaling version 102 shininess belong to
// OldMeshMaterialRecord::FromStored. If the reader did it as well, both would be applied twice.
TEST(OldMeshReader, MaterialsAreHandedOverAsStored) {
  for (uint32_t version : {102u, 103u}) {
    OldMeshFileOptions o;
    o.materialVersion = version;
    OldMeshFile mesh;
    ASSERT_EQ(ReadMemory(BuildOldMeshFile(o), mesh), 0);
    const Brov::OldMeshMaterial& m = mesh.chunks[0].material;
    EXPECT_EQ(m.version, version);
    EXPECT_STREQ(m.name.Text(), "m.onetex");
    ASSERT_EQ(m.properties.size(), 1u);
    EXPECT_STREQ(m.properties[0].value.Text(), "3");
    EXPECT_TRUE(m.twoSided);
    EXPECT_EQ(m.opacity, 0.75f);
    EXPECT_EQ(m.emissive[0], 0.1f * 9.0f) << "stored, not scaled";
    EXPECT_EQ(m.shininess, 0.5f) << "stored, not converted";
    ASSERT_EQ(m.textures.size(), 1u);
    EXPECT_EQ(m.textures[0].slot, 1u);
    EXPECT_STREQ(m.textures[0].fileName.Text(), "t.bmp");
  }
}

TEST(OldMeshReader, PrimitiveCodesByTheirLowBits) {
  // Only the low five bits choose the kind, and they must be 0 or a single bit. 4 | 0x20 is 36,
  // whose low bits are 4, so it passes; 0x23 leaves 3, which has two bits set and is refused as a
  // form error.
  const std::pair<uint32_t, int> cases[] = {{4, 0}, {4 | 0x100, 0}, {4 | 0x20, 0}, {0, 0}, {1, 0}, {2, 0},
                                            {8, 0}, {16, 0},        {3, 3},        {5, 3}, {31, 3}, {0x23, 3}};
  for (auto [code, result] : cases) {
    OldMeshFileOptions o;
    o.primitiveCode = code;
    OldMeshFile mesh;
    EXPECT_EQ(ReadMemory(BuildOldMeshFile(o), mesh), result) << code;
    if (result == 0) {
      // Kind() must drop the higher bits too, so 4 | 0x100 is reported as 4.
      EXPECT_EQ(mesh.chunks[0].geometry.Kind(), code & 31);
    }
  }
}

TEST(OldMeshReader, OptionalChunksAfterTheGeometry) {
  OldMeshFile mesh;
  ASSERT_EQ(ReadMemory(BuildOldMeshFile(With([](OldMeshFileOptions& o) {
              o.neighbours = true;
              o.chunkCount = 2;
              o.tail = OldMeshFileOptions::kInfluences;
              o.emptyInfluenceEntry = true;
              o.attachments = true;
            })),
                       mesh),
            0);
  ASSERT_EQ(mesh.chunks.size(), 2u);
  EXPECT_TRUE(mesh.chunks[1].hasNeighbours);
  // Three entries for each triangle of the quad: triangles 0 and 1 name each other once, across
  // the edge they share, and the other entries are -1.
  EXPECT_EQ(mesh.chunks[1].neighbours, (std::vector<int32_t>{-1, 1, -1, 0, -1, -1}));
  EXPECT_EQ(mesh.chunks[1].index, 1u);
  EXPECT_EQ(mesh.chunks[1].geometry.vertices[0], 1.0f) << "the second chunk's quad starts at x 1";
  ASSERT_TRUE(mesh.hasInfluences);
  ASSERT_EQ(mesh.influenceBones.size(), 2u);
  EXPECT_EQ(mesh.influenceBones[0].entries.size(), 1u) << "the entry without vertices is dropped";
  EXPECT_STREQ(mesh.influenceBones[1].parentName.Text(), "root");
  ASSERT_EQ(mesh.influenceBones[1].entries[0].influences.size(), 2u);
  EXPECT_EQ(mesh.influenceBones[1].entries[0].influences[1].vertex, 2u);
  EXPECT_EQ(mesh.influenceBones[1].entries[0].influences[1].offset.z, 2.0f);
  ASSERT_TRUE(mesh.hasAttachments);
  EXPECT_STREQ(mesh.attachments[0].name.Text(), "aLight");
  EXPECT_EQ(mesh.attachments[0].position.z, 6.0f);

  // The tail option holds one value, so the skeleton needs a second file. The mesh object is the
  // one already filled above.
  ASSERT_EQ(ReadMemory(BuildOldMeshFile(With([](OldMeshFileOptions& o) {
              o.tail = OldMeshFileOptions::kSkeleton;
              o.skeletonDepth = 3;
            })),
                       mesh),
            0);
  ASSERT_TRUE(mesh.hasSkeleton);
  EXPECT_STREQ(mesh.skeleton.name.Text(), "root");
  ASSERT_EQ(mesh.skeleton.children.size(), 1u);
  ASSERT_EQ(mesh.skeleton.children[0].children.size(), 1u);
  // A depth of 3 counts the root, so this grandchild is the deepest bone.
  EXPECT_EQ(mesh.skeleton.children[0].children[0].position.y, 2.0f);
}

TEST(OldMeshReader, GeometryEndingAtItsChunkEndHasNoNeighbours) {
  // A NINF right after the chunk (outside it) is not the chunk's.
  fixtures::MeshBytes ninf;
  // Six entries are what the quad's two triangles would have, so a reader that looked past the
  // chunk's end could take this for the chunk's own data.
  const size_t at = ninf.Open("NINF");
  ninf.U32(100);
  for (int i = 0; i < 6; ++i) ninf.U32(0);
  ninf.Close(at);
  OldMeshFileOptions o;
  o.containerTail = ninf.bytes;
  const Bytes bytes = BuildOldMeshFile(o);
  Brov::MemoryFile m(bytes.data(), static_cast<uint32_t>(bytes.size()), false, 0);
  Brov::MeshSource source(m);
  OldMeshReader reader(source);
  Brov::OldMeshInfo info;
  Brov::OldMeshChunk chunk;
  // Each call goes on where the one before it stopped, so none can be left out or moved.
  ASSERT_EQ(reader.ReadHeader(), 0);
  ASSERT_EQ(reader.ReadInfo(info), 0);
  ASSERT_EQ(reader.ReadChunk(chunk), 0);
  EXPECT_FALSE(chunk.hasNeighbours);
  // The reader has to stop exactly at the foreign tag and consume none of it, so that whoever
  // reads next finds it whole.
  EXPECT_EQ(m.Tell(), fixtures::FindTag(bytes, "NINF"));
  EXPECT_EQ(ReadMemory(bytes), 3) << "the left-over NINF keeps the reader from the container's end";
}

TEST(OldMeshReader, DamagedFilesAnswerFormOrVersionErrors) {
  struct Case {
    const char* name;
    int result;
    Bytes bytes;
  };
  // The rename is itself checked, because a tag that was not found would leave a good file and the
  // case would test nothing.
  auto renamed = [](const char* tag, const char* to, OldMeshFileOptions o = {}) {
    Bytes b = BuildOldMeshFile(o);
    EXPECT_TRUE(fixtures::RenameTag(b, tag, to));
    return b;
  };
  // The offset counts from the start of the tag: the size is at 4 and the version at 8, with the
  // chunk's own fields after that.
  auto patched = [](const char* tag, size_t offset, uint32_t value, OldMeshFileOptions o = {}) {
    Bytes b = BuildOldMeshFile(o);
    fixtures::PutU32(b, fixtures::FindTag(b, tag) + offset, value);
    return b;
  };
  // These options add the INFL, ATCH, SKEL and BONE chunks that some of the cases damage.
  OldMeshFileOptions tails;
  tails.tail = OldMeshFileOptions::kInfluences;
  tails.attachments = true;
  OldMeshFileOptions skeleton;
  skeleton.tail = OldMeshFileOptions::kSkeleton;
  const Bytes good = BuildOldMeshFile({});
  // Version 101 of INFL or SKEL answers 3, not 4 as an unknown version does elsewhere in the
  // table. The huge counts must be checked against the bytes that are left without a 32-bit
  // product: 0xFFFFFFFE indices of two bytes come to 0x1FFFFFFFC, which wraps. The word 0x00040000
  // holds the 16-bit indices 0 and 4, and 4 is the first one past the quad's vertices 0 to 3. For
  // the oversized container the whole file length is written as its size, although the tag and the
  // size word come before the data.
  const Case cases[] = {
      {"not a container", 3, renamed("JIRF", "JIRX")},
      {"another form", 3, renamed("IDXM", "IDXN")},
      {"INFO tag", 3, renamed("INFO", "INFX")},
      {"CHNK tag", 3, renamed("CHNK", "CHNX")},
      {"MATL tag", 3, renamed("MATL", "MATX")},
      {"GEOM tag", 3, renamed("GEOM", "GEOX")},
      {"ATCH tag: stepped back, end not reached", 3, renamed("ATCH", "ATCX", tails)},
      {"INFO version 99", 4, patched("INFO", 8, 99)},
      {"INFO version 105", 4, patched("INFO", 8, 105)},
      {"CHNK version 101", 4, patched("CHNK", 8, 101)},
      {"MATL version 104", 4, patched("MATL", 8, 104)},
      {"GEOM version 100", 4, patched("GEOM", 8, 100)},
      {"GEOM version 202", 4, patched("GEOM", 8, 202)},
      {"ATCH version 101", 4, patched("ATCH", 8, 101, tails)},
      {"BONE version 21", 4, patched("BONE", 8, 21, skeleton)},
      {"INFL version 101", 3, patched("INFL", 8, 101, tails)},
      {"SKEL version 101", 3, patched("SKEL", 8, 101, skeleton)},
      {"bytes before the container's end", 3, BuildOldMeshFile(With([](OldMeshFileOptions& o) {
         o.containerTail = {0, 0, 0, 0};
       }))},
      {"container larger than the file", 3, patched("JIRF", 4, uint32_t(good.size()))},
      {"chunk past the container", 3, patched("CHNK", 4, 0x10000)},
      {"vertex count the chunk cannot hold", 3, patched("GEOM", 20, 0x7FFFFFFF)},
      {"index count the chunk cannot hold", 3, patched("GEOM", 28, 0xFFFFFFFE)},
      {"set count the chunk cannot hold", 3, patched("GEOM", 36, 0xFFFF)},
      {"index past the vertices", 3, patched("GEOM", 156, 0x00040000)},
      {"GEOM smaller than its data", 3, patched("GEOM", 4, 40)},
      {"property count the file cannot hold", 3, patched("MATL", 24, 0x7FFFFFFF)},
      {"influence count the INFL cannot hold", 3, patched("INFL", 84, 0x7FFFFFFF, tails)},
      {"INFL smaller than its bones", 3, patched("INFL", 4, 60, tails)},
      {"INFL larger than its bones", 3, [&] {
         Bytes b = BuildOldMeshFile(tails);
         const size_t infl = fixtures::FindTag(b, "INFL");
         // The bone count comes after tag, size and version, hence 12 bytes in.
         fixtures::PutU32(b, infl + 12, 1);  // one bone read, the second left inside INFL
         return b;
       }()},
      {"bone children the file cannot hold", 3, patched("BONE", 12 + 8 + 28, 0xFFFF, skeleton)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shared by both reads, so the second one starts with whatever a failed read left in the mesh.
    OldMeshFile mesh;
    EXPECT_EQ(ReadMemory(c.bytes, mesh), c.result);
    EXPECT_EQ(ReadThroughFile(c.bytes, mesh), c.result);
  }
}

TEST(OldMeshReader, SkeletonNestingIsBounded) {
  // The limit is checked from both sides: 256 nested bones still load, one more is a form error
  // and not a crash or a shortened skeleton.
  for (auto [depth, result] : {std::pair<uint32_t, int>{256, 0}, {257, 3}}) {
    OldMeshFileOptions o;
    o.tail = OldMeshFileOptions::kSkeleton;
    o.skeletonDepth = depth;
    EXPECT_EQ(ReadMemory(BuildOldMeshFile(o)), result) << depth;
  }
}

// A chain of 256 bones each declaring as many children as the rest of a 1 MB file could hold:
// the children are read one at a time, so the read costs what the file holds and stops at the
// first child that is not there.
TEST(OldMeshReader, DeclaredChildrenAreReadOneAtATime) {
  const Bytes bytes = fixtures::BuildDeepChainOfLargeCounts(1 << 20);
  // The cap is derived from the file's size. Reserving room for the declared children at each of
  // the 256 levels could take many times that size, so the read has to end with 3 while staying
  // under it.
  fixtures::ExpectWithinCap(bytes.size(), [&] { return ReadMemory(bytes) == 3; });
}
