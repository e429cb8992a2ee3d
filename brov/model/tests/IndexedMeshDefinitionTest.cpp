// The newer mesh layout: what Load reads from every table chunk, and the answer it gives for
// each kind of damaged file.
#include "brov/model/IndexedMeshDefinition.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "NewMeshFileBuilder.h"
#include "TempFolder.h"
#include "brov/model/GenericMeshAppData.h"
#include "brov/model/ParticleBone.h"
#include "brov/scene/AttachmentPoint.h"

using Brov::IndexedMeshDefinition;
using fixtures::NewMeshBlock;
using fixtures::NewMeshFileBuilder;
using fixtures::NewMeshFileOptions;
using Bytes = std::vector<uint8_t>;

namespace {

// Exposes the influence step.
class Definition : public IndexedMeshDefinition {
 public:
  using IndexedMeshDefinition::ReadInfluences;
};

// Load takes a path, so the fixture turns each byte vector into a real file first. The counter
// gives every file its own name, so a Definition that still holds an earlier file open never has
// it overwritten.
class NewMeshLoad : public ::testing::Test {
 protected:
  std::string Write(const Bytes& bytes) {
    const std::string path = folder_ / ("mesh" + std::to_string(++n_) + ".im");
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(f);
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }
  uint32_t Load(Definition& d, const Bytes& bytes) { return d.Load(Write(bytes).c_str()); }
  // Only the result code survives this overload, because the Definition ends with the call. Tests
  // that look at the tables pass their own.
  uint32_t Load(const Bytes& bytes) {
    Definition d;
    return Load(d, bytes);
  }

  testsupport::TempFolder folder_{"newmesh"};
  int n_ = 0;
};

// The shared skinned mesh with application data on the skinned block and its vertices in
// layout 1.
NewMeshFileOptions SkinnedWithAppData() {
  NewMeshFileOptions o = NewMeshFileBuilder::TwoBoneSkinned();
  // One empty entry and one of three bytes, so a single load covers both the null-data answer and
  // the copied-data answer.
  o.appData = {{}, {1, 2, 3}};
  o.blocks[1].layouts = {1};
  return o;
}

// The offset of the first occurrence of a chunk tag.
size_t TagAt(const Bytes& b, const char* tag) {
  // The search starts past the first 12 bytes and goes byte by byte, which lets 0 mean "not
  // found": no match can have that offset. The bound i + 4 keeps memcmp inside the buffer.
  for (size_t i = 12; i + 4 <= b.size(); ++i)
    if (std::memcmp(&b[i], tag, 4) == 0) return i;
  return 0;
}

// Overwrites four bytes, lowest byte first: 0x0FFFFFFF is stored as FF FF FF 0F. Nothing checks
// the range, so at + 4 must not pass the end of the buffer.
void Put(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

TEST_F(NewMeshLoad, ReadsEveryTable) {
  Definition d;
  ASSERT_EQ(Load(d, NewMeshFileBuilder::Build(SkinnedWithAppData())), 0u);
  EXPECT_TRUE(d.IsFileOpen());
  EXPECT_EQ(d.GetPosition().x, 1.0f);
  EXPECT_EQ(d.GetPosition().z, 3.0f);
  EXPECT_EQ(d.GetOrientation().w, 1.0f);
  EXPECT_EQ(d.GetBounds().centre.x, 0.5f);
  EXPECT_EQ(d.GetBounds().axes[1].y, 1.0f);
  EXPECT_EQ(d.GetBounds().extents[1], 0.5f);

  ASSERT_EQ(d.GetAppData().Count(), 2u);
  EXPECT_STREQ(d.GetAppData()[0]->GetName().Text(), "app0");
  EXPECT_EQ(d.GetAppData()[0]->GetSize(), 0u);
  EXPECT_EQ(d.GetAppData()[0]->GetData(), nullptr);
  ASSERT_EQ(d.GetAppData()[1]->GetSize(), 3u);
  EXPECT_EQ(d.GetAppData()[1]->GetData()[2], 3);

  ASSERT_EQ(d.GetBones().Count(), 2u);
  // The root is bone 0, the one whose parent index is -1. The parent indices and the linked bone
  // objects must describe the same tree, so both are checked.
  EXPECT_EQ(d.GetRootBone(), d.GetBones()[0]);
  EXPECT_EQ(d.GetBoneParents()[0], -1);
  EXPECT_EQ(d.GetBoneParents()[1], 0);
  EXPECT_EQ(d.GetBones()[1]->GetParent(), d.GetBones()[0]);
  EXPECT_STREQ(d.GetBones()[1]->GetName().Text(), "bArm");
  EXPECT_EQ(d.GetBones()[1]->GetFramePosition().x, 1.0f);
  EXPECT_EQ(d.GetBones()[1]->GetFrameLength(), 1.0f);

  ASSERT_EQ(d.GetReferencePoints().Count(), 1u);
  EXPECT_STREQ(d.GetReferencePoints()[0].name.Text(), "ref");
  EXPECT_EQ(d.GetReferencePoints()[0].position.x, 0.5f);
  // The point "ref" stays in the reference-point table, while "hook" becomes an attachment-point
  // child of its bone. That is why the table above has one entry and the lookup here starts at
  // bone 1.
  Brov::Particle* hook = d.GetBones()[1]->FindByName(Brov::PString("hook"));
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(hook->GetParent(), d.GetBones()[1]);
  EXPECT_EQ(hook->GetID(), Brov::AttachmentPoint::kTypeId);
  EXPECT_STREQ(static_cast<Brov::AttachmentPoint*>(hook)->GetTargetName().Text(), "bArm");

  ASSERT_EQ(d.GetMaterials().Count(), 1u);
  const IndexedMeshDefinition::MaterialRecord& m = *d.GetMaterials()[0];
  EXPECT_STREQ(m.name.Text(), "m.onetex");
  EXPECT_FLOAT_EQ(m.diffuse.r, 0.3f);
  EXPECT_EQ(m.diffuse.a, 1.0f);
  EXPECT_FLOAT_EQ(m.emissive.b, 1.1f);
  EXPECT_EQ(m.shininess, 8.0f);
  EXPECT_EQ(m.opacity, 0.5f);
  EXPECT_TRUE(m.twoSided);
  ASSERT_EQ(m.textures.Count(), 1u);
  EXPECT_EQ(m.textures[0].mapType, 1u);
  EXPECT_STREQ(m.textures[0].fileName.Text(), "t.bmp");
  EXPECT_EQ(m.textures[0].amount, 0.5f);
  ASSERT_EQ(m.properties.Count(), 1u);
  EXPECT_STREQ(m.properties[0].value.Text(), "3");

  ASSERT_EQ(d.GetVertexTypes().Count(), 2u);
  // The second element starts at byte 12 and has two floats of 4 bytes, so the stride is 12 + 2 *
  // 4 = 20.
  const auto& converted = d.GetVertexTypes()[1];
  ASSERT_EQ(converted.Count(), 2u);
  EXPECT_EQ(converted[1].stride, 20u);
  EXPECT_STREQ(converted[1].items[1].name.Text(), "Texture0");
  EXPECT_EQ(converted[1].items[1].offset, 12u);
  EXPECT_EQ(converted[1].items[1].components, 2u);
  EXPECT_EQ(converted[1].items[1].dataType, Brov::DVIDT_FLOAT);

  ASSERT_EQ(d.GetGeometry().Count(), 2u);
  const auto& rigid = *d.GetGeometry()[0];
  EXPECT_EQ(rigid.geometryType, 0u);
  EXPECT_EQ(rigid.vertexCount, 4u);
  EXPECT_EQ(rigid.indexCount, 6u);
  EXPECT_EQ(rigid.primitiveCount, 2u);
  EXPECT_EQ(rigid.hintValue, 1u);
  ASSERT_EQ(rigid.layouts.Count(), 2u);
  EXPECT_EQ(rigid.layoutOffsets[0].Count(), 1u);
  EXPECT_EQ(rigid.layoutOffsets[1].Count(), 2u);
  EXPECT_EQ(rigid.boneCount, 0u);
  const auto& skinned = *d.GetGeometry()[1];
  EXPECT_EQ(skinned.boneCount, 2u);
  EXPECT_EQ(skinned.boneIndices[1], 1u);
  EXPECT_EQ(d.GetMaxVertexInfluences(), 2u);
  EXPECT_EQ(d.GetMaxChunkBones(), 2u);

  // Influences are a separate step after Load, taken here before CloseFile. Load answers 0 even
  // when the influence chunk is damaged, as the last test shows, so this result needs its own
  // check.
  ASSERT_EQ(d.ReadInfluences(*d.GetGeometry()[1]), 0u);
  ASSERT_EQ(skinned.influences.size(), 2u);
  ASSERT_EQ(skinned.influences[0]->size(), 2u);
  // The outer index is the bone and the inner lists hold vertex and weight pairs. Vertex 1 appears
  // in both bones' lists, which agrees with the maximum of 2 influences read above.
  EXPECT_EQ((*skinned.influences[0])[1].vertex, 1u);
  EXPECT_EQ((*skinned.influences[0])[1].weight, 0.5f);
  EXPECT_EQ((*skinned.influences[1])[0].vertex, 1u);
  EXPECT_EQ(skinned.influences[1]->size(), 3u);
  d.CloseFile();
  EXPECT_FALSE(d.IsFileOpen());
}

TEST_F(NewMeshLoad, Answers) {
  using Edit = std::function<void(NewMeshFileOptions&)>;
  // The codes seen here are 0 for a loaded file, 9 for the older layout, 4 for an unknown info
  // version and 3 for damaged content. Several cases sit right at a limit: data type 7 loads and 8
  // does not, and material index 1 is refused because there is one material. Bone 1 may name
  // neither itself nor -1 as its parent, since bone 0 is the single root.
  struct Case {
    const char* what;
    Edit edit;
    uint32_t result;
  } cases[] = {
      {"as built", [](NewMeshFileOptions&) {}, 0},
      {"older layout", [](NewMeshFileOptions& o) { o.firstTag = "INFO"; }, 9},
      {"info of 120 bytes", [](NewMeshFileOptions& o) { o.infoExtra = 20; }, 0},
      {"info version 101", [](NewMeshFileOptions& o) { o.infoVersion = 101; }, 4},
      {"no bones", [](NewMeshFileOptions& o) { o.bones.clear(); o.points = {{-1, "ref"}}; o.blocks.resize(1); }, 0},
      {"second root", [](NewMeshFileOptions& o) { o.bones[1].parent = -1; }, 3},
      {"own parent", [](NewMeshFileOptions& o) { o.bones[1].parent = 1; }, 3},
      {"later parent", [](NewMeshFileOptions& o) { o.bones.push_back({2, "bX"}); }, 3},
      {"first bone with a parent", [](NewMeshFileOptions& o) { o.bones[0].parent = 0; }, 3},
      {"point on bone 2 of 2", [](NewMeshFileOptions& o) { o.points[1].bone = 2; }, 3},
      {"point on bone -2", [](NewMeshFileOptions& o) { o.points[1].bone = -2; }, 3},
      {"material index = count", [](NewMeshFileOptions& o) { o.blocks[0].material = 1; }, 3},
      {"primitive kind 6", [](NewMeshFileOptions& o) { o.blocks[0].kind = 6; }, 3},
      {"data type 7", [](NewMeshFileOptions& o) { o.dataTypeOverride = 7; }, 0},
      {"data type 8", [](NewMeshFileOptions& o) { o.dataTypeOverride = 8; }, 3},
      {"skeleton version", [](NewMeshFileOptions& o) { o.skedVersion = 101; }, 3},
      {"bytes left in a chunk", [](NewMeshFileOptions& o) { o.skeletonTail = {0, 0, 0, 0}; }, 3},
      {"app bytes claimed 0", [](NewMeshFileOptions& o) { o.writeAppDataBytes = false; }, 3},
      {"indices past the container", [](NewMeshFileOptions& o) { o.indexOffsetShift = 0x10000; }, 3},
  };
  for (const Case& c : cases) {
    // Fresh options for each case, so that one edit cannot leak into the next result.
    NewMeshFileOptions o = SkinnedWithAppData();
    c.edit(o);
    EXPECT_EQ(Load(NewMeshFileBuilder::Build(o)), c.result) << c.what;
  }
}

TEST_F(NewMeshLoad, PrimitiveKindsAndEmptyNames) {
  // The position is the kind stored in the file and the value is the geometryType it must become:
  // kind 3 gives 0, kind 0 gives 5.
  const uint32_t types[6] = {5, 3, 4, 0, 1, 2};
  for (uint32_t kind = 0; kind < 6; ++kind) {
    NewMeshFileOptions o = SkinnedWithAppData();
    o.blocks[0].kind = kind;
    Definition d;
    ASSERT_EQ(Load(d, NewMeshFileBuilder::Build(o)), 0u) << kind;
    EXPECT_EQ(d.GetGeometry()[0]->geometryType, types[kind]) << kind;
  }
  for (const Bytes& raw : {Bytes{1, 0, 0, 0}, Bytes{0xFF, 0xFF, 0xFF, 0xFF}}) {
    NewMeshFileOptions o = SkinnedWithAppData();
    o.firstBoneNameRaw = raw;
    Definition d;
    ASSERT_EQ(Load(d, NewMeshFileBuilder::Build(o)), 0u);
    const char* name = d.GetBones()[0]->GetName().Text();
    // A null name and an empty one are both accepted. The message streams the pointer only on
    // failure, which needs a non-null name, so null is never printed.
    EXPECT_TRUE(!name || !*name) << name;
  }
}

TEST_F(NewMeshLoad, CountsAndRangesAreBounded) {
  // Each case overwrites one 32-bit field of a file that otherwise loads. Offsets count from the
  // chunk's tag: the size is at 4 and the content begins at 8, so 8 + 92 is byte 92 of the
  // content.
  struct Case {
    const char* what;
    const char* tag;
    size_t field;  // offset from the tag
    uint32_t value;
  } cases[] = {
      {"app data count", "MXIF", 8 + 92, 0x7FFFFFFF},
      {"app data bytes", "MXIF", 8 + 96, 0xFFFFFFF0},
      {"app data size", "APPD", 8 + 8, 0xFFFFFFFF},
      {"bone count", "SKED", 12, 0xFFFFFFFF},
      {"point count", "ATTD", 12, 0x10000000},
      {"material count", "MATT", 12, 0xFFFFFFFF},
      {"texture count", "MATD", 8 + 72, 0xFFFFFFFF},
      {"layout count", "GEOT", 12, 0x40000000},
      {"stream count", "VTYP", 8, 0xFFFFFFFF},
      {"element count", "VTYP", 16, 0xFFFFFFFF},
      {"vertex count", "GEOB", 16, 0x00100000},
      {"index count", "GEOB", 20, 0x7FFFFFFF},
      {"face normal count", "GEOB", 28, 0x20000000},
      {"neighbour offset", "GEOB", 40, 0xFFFFFFF0},
      {"chunk size", "SKED", 4, 0xFFFFFFF0},
      {"container size", "JIRF", 4, 0xFFFFFFF0},
  };
  const Bytes good = NewMeshFileBuilder::Build(SkinnedWithAppData());
  for (const Case& c : cases) {
    Bytes b = good;
    // The container's tag is at offset 0, which TagAt neither searches nor can tell from "not
    // found", so it is handled apart.
    const size_t at = std::strcmp(c.tag, "JIRF") == 0 ? 0 : TagAt(b, c.tag);
    ASSERT_TRUE(std::strcmp(c.tag, "JIRF") == 0 || at) << c.what;
    Put(b, at + c.field, c.value);
    EXPECT_EQ(Load(b), 3u) << c.what;
  }
  Bytes shortInfo = good;
  Put(shortInfo, TagAt(shortInfo, "MXIF") + 4, 96);
  EXPECT_EQ(Load(shortInfo), 3u) << "info under 100 bytes";
}

TEST_F(NewMeshLoad, SkeletonDepthIsLimited) {
  for (auto [bones, result] : {std::pair<uint32_t, uint32_t>{256, 0}, {257, 3}}) {
    NewMeshFileOptions o = SkinnedWithAppData();
    o.bones.clear();
    // Each bone hangs from the one before it and bone 0 gets parent -1, so the depth equals the
    // bone count: 256 levels load, 257 are refused.
    for (uint32_t i = 0; i < bones; ++i) o.bones.push_back({int32_t(i) - 1, "b" + std::to_string(i)});
    // The points and the skinned block are dropped so that the chain alone decides the result.
    o.points.clear();
    o.blocks.resize(1);
    EXPECT_EQ(Load(NewMeshFileBuilder::Build(o)), result) << bones;
  }
}

TEST_F(NewMeshLoad, MissingFileAndBadInfluences) {
  Definition d;
  EXPECT_EQ(d.Load((folder_ / "none.im").c_str()), 2u);
  EXPECT_FALSE(d.IsFileOpen());

  Bytes b = NewMeshFileBuilder::Build(SkinnedWithAppData());
  const size_t cinf = TagAt(b, "CINF");
  ASSERT_TRUE(cinf);
  // One field is damaged at a time: the chunk size at 4, then the first two words of the content
  // at 8 and 12. Load must still answer 0, and ReadInfluences must be the step that reports 3.
  for (auto [field, value] : {std::pair<size_t, uint32_t>{8, 101}, {12, 0x0FFFFFFF}, {4, 4}}) {
    Bytes damaged = b;
    Put(damaged, cinf + field, value);
    Definition e;
    ASSERT_EQ(Load(e, damaged), 0u);
    EXPECT_EQ(e.ReadInfluences(*e.GetGeometry()[1]), 3u) << field;
  }
}
