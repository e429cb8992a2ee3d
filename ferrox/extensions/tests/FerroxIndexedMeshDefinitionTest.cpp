// The simulator's mesh definition on builder-made ".im" files: the points where it differs
// from the engine's older definition (materials' shininess, the Attrib3 stream, the matrix
// limit, textures put on at completion, bones, attachment points, the bone table).
#include "FerroxIndexedMeshDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FakeMeshMaterialMaker.h"
#include "OldMeshFileBuilder.h"
#include "SceneDescriptionGenerator.h"
#include "TempFolder.h"
#include "brov/gfx/GeometryChunkSingleStream.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/VertexElement.h"
#include "brov/model/ParticleBone.h"
#include "brov/scene/AttachmentPoint.h"
#include "brov/scene/AxisAlignedBox.h"
#include "brov/scene/ParticleBoundingVolume.h"
#include "brov/scene/ParticleStructure.h"

using namespace Brov;
using fixtures::BuildOldMeshFile;
using fixtures::MeshBytes;
using fixtures::OldMeshFileOptions;
using Bytes = std::vector<uint8_t>;

namespace {

using AttribChunk = GeometryChunkTemplate<PackedVertexPNTA, GeometryChunkSingleStream>;

// The fake maker; rigid chunks carry the Attrib3 item when asked to.
class Maker : public meshtest::FakeMaker {
 public:
  // Off by default, which leaves chunk making to FakeMaker. A test that assigns a new Maker to
  // maker_ has to set it again afterwards.
  bool attribChunks = false;
  GeometryChunk* CreateGeometryChunk(Material* material, uint32_t v, uint32_t p, uint32_t i, uint32_t f, uint32_t type,
                                     const GeometryChunkCreateHint& hint) override {
    // The branch below does not go through the base class, so it records the hint itself. It also
    // ignores the requested type and builds a triangle list in any case.
    if (!attribChunks) return FakeMaker::CreateGeometryChunk(material, v, p, i, f, type, hint);
    hints.push_back(hint);
    return new AttribChunk(v, p, i, f, GeometryChunk::kTriangleList);
  }
};

// Builds a display profile in which one capability varies. The tests below expect the definition
// to choose its matrix limit and hardware skinning by it.
DisplayProfile Profile(bool vertexPrograms) {
  DisplayProfile p;
  p.SetCapability(SoftwareDisplay::D_HW_VERTEX_PROCESSING, vertexPrograms);
  return p;
}

// Offsets within the builder's first MATL (from its tag) and GEOM.
constexpr size_t kSpecular = 80, kShininess = 104;
constexpr size_t kGeometryFlags = 16;

// Stores the float's bit pattern, not its rounded value: 1.0f goes in as 0x3F800000.
void PutF32(Bytes& b, size_t at, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  fixtures::PutU32(b, at, v);
}

// An influence table of two bones without parents, the second moving vertex 0 of chunk 0.
Bytes TwoRoots() {
  // Both records come from the same loop and differ in name only, so what a test sees of their
  // order or parentage comes from the loader. The count of two written ahead of them has to match
  // the number of names in the loop.
  MeshBytes b;
  const size_t at = b.Open("INFL");
  b.U32(100);
  b.U32(2);
  for (const char* name : {"first", "second"}) {
    b.Text(name);
    // The empty text is the parent's name, which makes the bone parentless.
    b.Text("");
    for (int i = 0; i < 3; ++i) b.F32(0);
    // Indices 0, 4 and 8 are the diagonal of the three by three matrix, so this writes the
    // identity.
    for (int i = 0; i < 9; ++i) b.F32(i % 4 == 0 ? 1.0f : 0.0f);
    b.U32(1);
    b.U32(0);
    b.U32(1);
    b.U32(0);
    b.F32(1.0f);
    for (int i = 0; i < 3; ++i) b.F32(0);
  }
  // Close needs the position that Open returned, so the block's content has to be written between
  // the two calls.
  b.Close(at);
  return b.bytes;
}

// Carries a byte image through the two loading steps: Write puts it on disk, and Load runs
// LoadFile and then the definition's own Load with the shared maker. Tests patch single fields in
// the builder's bytes before handing them over, which lets them reach values without building a
// whole file by hand.
class FerroxDefinition : public ::testing::Test {
 protected:
  // The counter gives each file a new name, so several cases in one test never read each other's
  // file.
  std::string Write(const Bytes& bytes, const char* ext = ".im") {
    const std::string path = folder_ / ("m" + std::to_string(++n_) + ext);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  // A failure of LoadFile is moved up by 100 to tell the two steps apart: code 3 from LoadFile
  // comes back as 103, while 3 from the definition's Load stays 3.
  uint32_t Load(FerroxIndexedMeshDefinition& d, const Bytes& bytes, SoftwareDisplay& display) {
    const uint32_t read = d.LoadFile(nullptr, Write(bytes).c_str());
    if (read != 0) return 100 + read;
    return d.Load(&display, &maker_, nullptr, nullptr, 0x11223344u);
  }
  // Finds a vertex item by stream start + v x vertex size + item offset, and returns its first
  // four bytes. The copy through memcpy avoids reading a packed vertex through a pointer of the
  // wrong type or alignment.
  static uint32_t Word(const GeometryChunk& chunk, int item, uint32_t v) {
    const auto* data = static_cast<const uint8_t*>(chunk.GetVertexData(0, chunk.GetItemStream(item, 0)));
    uint32_t w;
    std::memcpy(&w, data + size_t(v) * chunk.GetVertexSize(0) + chunk.GetItemOffset(item, 0), 4);
    return w;
  }

  testsupport::TempFolder folder_{"fxdef"};
  int n_ = 0;
  // Keeps its log, hints and switches from one load to the next, so tests that loop over cases
  // assign a fresh Maker where leftovers would matter.
  Maker maker_;
  GeometryFlags flags_;
};

}  // namespace

// A stored shininess of 0.5 or 4 loads as power 10, while 20 stays 20. The version 102 material
// with white specular also loses its highlight colour, and the version 103 ones keep the builder's
// red of 0.6.
TEST_F(FerroxDefinition, StoredShininessAndSpecular) {
  struct Case {
    uint32_t version;
    float shininess;
    bool whiteSpecular;
    float power;
    float specular;  // red of the loaded specular colour
  } cases[] = {
      {102, 0.5f, true, 10.0f, 0.0f},
      {103, 4.0f, false, 10.0f, 0.6f},
      {103, 20.0f, false, 20.0f, 0.6f},
  };
  for (const Case& c : cases) {
    OldMeshFileOptions o;
    o.materialVersion = c.version;
    Bytes bytes = BuildOldMeshFile(o);
    // The offsets count from the tag's first character, so the position FindTag returns is used as
    // it is.
    const size_t matl = fixtures::FindTag(bytes, "MATL");
    PutF32(bytes, matl + kShininess, c.shininess);
    if (c.whiteSpecular)
      for (int k = 0; k < 3; ++k) PutF32(bytes, matl + kSpecular + 4 * size_t(k), 1.0f);
    SoftwareDisplay display(Profile(false));
    FerroxIndexedMeshDefinition d(flags_);
    ASSERT_EQ(Load(d, bytes, display), 0u) << c.version << " " << c.shininess;
    DisplayMaterial m;
    d.GetDisplayMaterial(0, m);
    EXPECT_FLOAT_EQ(m.power, c.power) << c.version << " " << c.shininess;
    EXPECT_FLOAT_EQ(m.specular.r, c.specular) << c.version << " " << c.shininess;
    // Red was compared above; blue and alpha show that the colour is cleared as a whole.
    if (c.version == 102) {
      EXPECT_FLOAT_EQ(m.specular.b, 0.0f);
      EXPECT_FLOAT_EQ(m.specular.a, 0.0f);
    }
  }
}

TEST_F(FerroxDefinition, Attrib3FollowsTheFaceNormalsWhenFlagged) {
  // Four vectors (v, 10, 20) after the face normals, then reading goes on at the GEOM's end.
  std::vector<uint8_t> vectors;
  // Each vector is three floats, 12 bytes, so four of them make the 48 bytes of a full tail. The x
  // value is the vertex number, which shows later whether a vector reached its own vertex.
  for (uint32_t v = 0; v < 4; ++v) {
    MeshBytes b;
    for (float f : {float(v), 10.0f, 20.0f}) b.F32(f);
    vectors.insert(vectors.end(), b.bytes.begin(), b.bytes.end());
  }
  // 76 and 77 differ in bit 0 alone, so the other bits set in both have no say in whether the
  // vectors are read. With 24 bytes there is room for two of the four vectors, and loading fails
  // with 3.
  struct Case {
    const char* what;
    uint32_t flags;
    size_t tailBytes;
    uint32_t result;
    bool read;
  } cases[] = {
      {"bit 0 set", 1, 48, 0, true},
      {"bit 0 clear", 76, 48, 0, false},
      {"bit 0 set, no room", 77, 24, 3, false},
  };
  for (const Case& c : cases) {
    OldMeshFileOptions o;
    o.geometryVersion = 201;
    o.chunkCount = 2;
    o.geometryTail.assign(vectors.begin(), vectors.begin() + static_cast<long>(c.tailBytes));
    Bytes bytes = BuildOldMeshFile(o);
    // The first GEOM gets no flags and the second the case's flags, so one file shows both
    // behaviours side by side.
    fixtures::PutU32(bytes, fixtures::FindTag(bytes, "GEOM", 0) + kGeometryFlags, 0);
    fixtures::PutU32(bytes, fixtures::FindTag(bytes, "GEOM", 1) + kGeometryFlags, c.flags);
    // A new maker drops what the previous case recorded; the switch has to be set after the
    // assignment, which resets it.
    maker_ = Maker();
    maker_.attribChunks = true;
    SoftwareDisplay display(Profile(false));
    FerroxIndexedMeshDefinition d(flags_);
    // The failing case expects a bare 3, not 103, so the file itself opens and the refusal comes
    // from the second step.
    ASSERT_EQ(Load(d, bytes, display), c.result) << c.what;
    if (c.result != 0) continue;
    ASSERT_EQ(d.GetNumChunks(), 2u) << c.what;
    const GeometryChunk& chunk = *d.GetChunks()[1];
    // Looks at vertex 3, the last one, 32 bytes into it, where the Attrib3 vector lies. If the
    // stream was read this gives (3, 10, 20), so a[0] = 3 also proves that the vectors were not
    // shifted or repeated.
    const auto* data = static_cast<const uint8_t*>(chunk.GetVertexData(0, 0));
    float a[3];
    std::memcpy(a, data + 3 * sizeof(PackedVertexPNTA) + 32, 12);
    EXPECT_FLOAT_EQ(a[0], c.read ? 3.0f : 0.0f) << c.what;
    EXPECT_FLOAT_EQ(a[2], c.read ? 20.0f : 0.0f) << c.what;
    // The chunk without the flag keeps its own values.
    std::memcpy(a, static_cast<const uint8_t*>(d.GetChunks()[0]->GetVertexData(0, 0)) + 32, 12);
    // A value of 10 here would mean that the vectors had been spread to the chunk whose flag is
    // clear.
    EXPECT_FLOAT_EQ(a[1], 0.0f) << c.what;
  }
}

// With vertex programs the limit is 24 matrices: a mesh that needs 25 falls back to software
// skinning, and one that needs exactly 24 still fits. Without them the limit reads 25, but
// hardware skinning stays off even for 5 matrices.
TEST_F(FerroxDefinition, VertexProgramsHoldOneMatrixFewer) {
  struct Case {
    bool vertexPrograms;
    uint32_t matrices;
    uint32_t limit;
    bool hardware;
  } cases[] = {
      {true, 25, 24, false},
      {true, 24, 24, true},
      {false, 5, 25, false},
  };
  for (const Case& c : cases) {
    OldMeshFileOptions o;
    o.tail = OldMeshFileOptions::kInfluences;
    Bytes bytes = BuildOldMeshFile(o);
    fixtures::PutU32(bytes, 60, c.matrices);  // INFO's largest matrix count
    maker_ = Maker();
    SoftwareDisplay display(Profile(c.vertexPrograms));
    FerroxIndexedMeshDefinition d(flags_);
    ASSERT_EQ(Load(d, bytes, display), 0u);
    EXPECT_EQ(d.GetHardwareMatrixLimit(), c.limit) << c.matrices;
    EXPECT_EQ(d.GetHardwareSkinning(), c.hardware) << c.matrices;
  }

  // A text description keeps the plain limit.
  const std::string path = folder_ / "scene.imtxt";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs(fixtures::GenerateSceneDescription(fixtures::SceneDescriptionOptions{}).c_str(), f);
  std::fclose(f);
  // Vertex programs are on here, so a file loaded from bytes would get 24; the 25 below therefore
  // belongs to the text path.
  SoftwareDisplay display(Profile(true));
  FerroxIndexedMeshDefinition d(flags_);
  ASSERT_EQ(d.LoadText(&display, &maker_, nullptr, path.c_str()), 0u);
  EXPECT_EQ(d.GetHardwareMatrixLimit(), 25u);
  // Shows that the description produced geometry, so the limit above was not read from an empty
  // definition.
  EXPECT_GT(d.GetNumChunks(), 0u);
}

// Loading and putting on textures are separate steps. Load must not ask for any texture, and
// LoadComplete asks for them and notes each refusal with its type, name and value.
TEST_F(FerroxDefinition, TexturesArePutOnAtCompletionAndRefusalsListed) {
  SoftwareDisplay display(Profile(false));
  maker_.refuseTextures = true;
  FerroxIndexedMeshDefinition d(flags_);
  ASSERT_EQ(Load(d, BuildOldMeshFile(OldMeshFileOptions{}), display), 0u);
  // rfind with position 0 can match at the start of the line only, so this rejects lines that
  // begin with "texture" and not those that merely contain it.
  for (const std::string& line : maker_.log) EXPECT_NE(line.rfind("texture", 0), 0u) << line;
  // Kept as a bare address, to tell after completion whether the same material object is still in
  // place.
  const Material* before = &*d.GetMaterials()[0];

  d.LoadComplete(&display);
  EXPECT_EQ(std::count(maker_.log.begin(), maker_.log.end(), "texture 1 t.bmp"), 1);
  ASSERT_EQ(d.GetFailedTextures().size(), 1u);
  EXPECT_EQ(d.GetFailedTextures()[0].type, 1);
  EXPECT_STREQ(d.GetFailedTextures()[0].name.Text(), "t.bmp");
  EXPECT_FLOAT_EQ(d.GetFailedTextures()[0].value, 0.5f);
  // No untextured stand-in: the chunk keeps its material.
  EXPECT_EQ(&*d.GetMaterials()[0], before);
  EXPECT_STREQ(d.GetMaterialName(0).Text(), "**m.onetex");
  // Completing again finds nothing waiting.
  d.LoadComplete(&display);
  // Trying the refused texture again would add a second entry and give 2.
  EXPECT_EQ(d.GetFailedTextures().size(), 1u);
}

// Calls the definition directly, because the fixture's Load returns early on a failed LoadFile and
// would answer 102. Load after the failure repeats the code 2, so a caller who checks just the
// second step still learns of it.
TEST_F(FerroxDefinition, AMissingFileAnswersTwiceTwo) {
  SoftwareDisplay display(Profile(false));
  FerroxIndexedMeshDefinition d(flags_);
  EXPECT_EQ(d.LoadFile(nullptr, (folder_ / "none.im").c_str()), 2u);
  EXPECT_EQ(d.Load(&display, &maker_, nullptr, nullptr, 0), 2u);
}

// The file gives neither bone a parent, yet a skeleton needs a single root. The first bone becomes
// that root and the second gets it as parent, both in the stored parent name and in the particle
// tree.
TEST_F(FerroxDefinition, ASecondParentlessBoneHangsUnderTheFirst) {
  OldMeshFileOptions o;
  o.containerTail = TwoRoots();
  SoftwareDisplay display(Profile(false));
  FerroxIndexedMeshDefinition d(flags_);
  ASSERT_EQ(Load(d, BuildOldMeshFile(o), display), 0u);
  ASSERT_EQ(d.GetBoneCount(), 2u);
  EXPECT_STREQ(d.GetBoneParentName(1).Text(), "first");
  ParticleBone* root = d.GetRootBone();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->GetName().Text(), "first");
  Particle* second = root->FindByName(PString("second"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetParent(), root);
  // Root and child are checked alike, so a bounding volume given to the root alone would fail.
  for (Particle* bone : {static_cast<Particle*>(root), second}) {
    ASSERT_NE(bone->GetBoundingVolume(), nullptr);
    AxisAlignedBox box;
    bone->GetBoundingVolume()->GetLocalVolume(box);
    EXPECT_FLOAT_EQ(box.minimum.y, -5.0f);
    EXPECT_FLOAT_EQ(box.maximum.z, 5.0f);
  }
}

// The first letter decides, in either case: "aLight" and "ALight" become attachment points and
// "xLight" becomes nothing.
TEST_F(FerroxDefinition, OnlyNamesStartingWithAMakeAttachmentPoints) {
  for (const char* name : {"aLight", "ALight", "xLight"}) {
    OldMeshFileOptions o;
    o.attachments = true;
    Bytes bytes = BuildOldMeshFile(o);
    const size_t at = fixtures::FindTag(bytes, "ATCH") + 20;  // the name's characters
    // The three names are six characters long like the one they overwrite, so the stored length
    // and the offsets behind it stay right.
    std::memcpy(&bytes[at], name, 6);
    SoftwareDisplay display(Profile(false));
    FerroxIndexedMeshDefinition d(flags_);
    ASSERT_EQ(Load(d, bytes, display), 0u);
    ParticleStructure structure;
    d.AddAttachmentPoints(structure);
    Particle* point = structure.FindByName(PString(name));
    if (name[0] == 'x') {
      EXPECT_EQ(point, nullptr);
      continue;
    }
    ASSERT_NE(point, nullptr) << name;
    EXPECT_EQ(point->GetID(), AttachmentPoint::kTypeId);
    // This file has no skeleton, so the point hangs directly on the structure.
    EXPECT_EQ(point->GetParent(), &structure);
    EXPECT_FLOAT_EQ(point->GetPosition().y, 5.0f);
  }
}

TEST_F(FerroxDefinition, WithASkeletonPointsHangUnderTheirBones) {
  // The point "aLight" at (4, 5, 6) of the mesh belongs under "bLight", at (1, 0, 0).
  OldMeshFileOptions o;
  o.tail = OldMeshFileOptions::kInfluences;
  o.attachments = true;
  SoftwareDisplay display(Profile(false));
  FerroxIndexedMeshDefinition d(flags_);
  ASSERT_EQ(Load(d, BuildOldMeshFile(o), display), 0u);
  // The skeleton is what makes the definition look for a bone per point, so the rest of the test
  // depends on it being there.
  ASSERT_NE(d.GetRootBone(), nullptr);
  ParticleStructure structure;
  auto* bone = new ParticleBone;
  bone->SetName(PString("bLight"));
  bone->SetPosition(Vector3(1, 0, 0));
  // The bone has to be in the structure before AddAttachmentPoints runs, as it is looked up there
  // by name: the point's name with its first letter changed to b.
  structure.Add(bone);
  d.AddAttachmentPoints(structure);
  Particle* point = bone->FindByName(PString("aLight"));
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->GetParent(), bone);
  // The position becomes relative to the bone: (4, 5, 6) - (1, 0, 0) = (3, 5, 6).
  EXPECT_FLOAT_EQ(point->GetPosition().x, 3.0f);
  EXPECT_FLOAT_EQ(point->GetPosition().z, 6.0f);

  // No such bone in the structure: the point hangs on the structure itself.
  ParticleStructure bare;
  // The same definition serves a second structure. The x of 4 below shows that the first call left
  // the stored position alone.
  d.AddAttachmentPoints(bare);
  Particle* loose = bare.FindByName(PString("aLight"));
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->GetParent(), &bare);
  EXPECT_FLOAT_EQ(loose->GetPosition().x, 4.0f);
}

// Without a table root takes slot 0 and arm slot 1. The table lists arm first, which swaps the
// slots, and the index bytes stored in the vertices have to follow, or each vertex would move with
// the wrong bone.
TEST_F(FerroxDefinition, ABoneTableNumbersTheMatricesInItsOrder) {
  // Bone "root" moves vertices 0 and 1, "arm" vertices 1 and 2; skinned by vertex programs.
  OldMeshFileOptions o;
  o.tail = OldMeshFileOptions::kInfluences;
  std::vector<FerroxBoneRecord> table(2);
  table[0].name = "arm";
  table[1].name = "root";
  struct Case {
    bool withTable;
    int firstBone;  // the bone number of matrix slot 0
    uint32_t vertex0;  // vertex 0's first index byte: root's slot times three
  } cases[] = {{false, 0, 0}, {true, 0, 3}};
  for (const Case& c : cases) {
    maker_ = Maker();
    SoftwareDisplay display(Profile(true));
    FerroxIndexedMeshDefinition d(flags_);
    // The table must be set before loading, since the slots and the vertices' index bytes are laid
    // down by the load.
    if (c.withTable) d.SetBoneTable(table.data(), 2);
    ASSERT_EQ(Load(d, BuildOldMeshFile(o), display), 0u);
    ASSERT_TRUE(d.GetHardwareSkinning());
    const GeometryChunk& chunk = *d.GetChunks()[0];
    ASSERT_EQ(chunk.GetNumInfluenceMatrices(), 2u);
    // Slot 0 holds bone number 0 in both cases, but the number means root without the table and
    // arm with it.
    EXPECT_EQ(chunk.GetInfluenceMatrix(0)->bone, c.firstBone);
    // The mask keeps the lowest byte, the vertex's first index. It is the slot times three: root
    // in slot 1 gives 3.
    EXPECT_EQ(Word(chunk, VIT_WEIGHTINDEX, 0) & 0xFF, c.vertex0) << c.withTable;
    // Vertex 2 hangs on arm alone: slot 1 without the table, slot 0 with it.
    EXPECT_EQ(Word(chunk, VIT_WEIGHTINDEX, 2) & 0xFF, c.withTable ? 0u : 3u);
  }
}
