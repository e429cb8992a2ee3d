// Reading a scene description: options, materials and their merging, textures, node walks
// and the animation.
#include "brov/model/GeometryConfigData.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "GeometryTestScene.h"
#include "brov/base/ConfigParser.h"
#include "StdHashFloodKeys.h"

using geometry_test::Bone;
using geometry_test::Geometry;
using geometry_test::kQuadPositions;
using geometry_test::Scene;
using geometry_test::TestScene;

namespace {

// One triangle of material id m.
std::string Triangle(int id, int material) {
  return Geometry(id, kQuadPositions, "NumFaces = 1; Position = 0, 1, 2; Material = " + std::to_string(material) + ";");
}

}  // namespace

TEST(GeometryConfigData, EmptyDescriptionReadsDefaults) {
  TestScene s("Other = 1;");
  EXPECT_TRUE(s.loaded);
  EXPECT_EQ(s->GetNumChunks(), 0u);
  EXPECT_EQ(s->GetMaxVertices(), 0u);
  EXPECT_EQ(s->GetNumFrames(), 0u);
  EXPECT_EQ(s->GetRootBone(), -1);
  EXPECT_EQ(s->GetOrientation().x, 1.0f) << "a half turn about X";
  EXPECT_EQ(s->GetOrientation().w, 0.0f);
  EXPECT_EQ(s->GetCompressionTolerance(), -1.0f);
}

TEST(GeometryConfigData, ExporterOptionsAndCrossReference) {
  const std::string body = Scene(
      "ExporterOptions { BuildNeighborArray = 1; DisableAutoBillboard = true; TexturesRoot = \"tex/\"; } "
      "XRefFileName = \"rig.txt\"; AnimationStartFrame = 2; AnimationEndFrame = 5; "
      "AnimationCompressionErrorTolerance = 0.5; AnimationCompressionErrorToleranceUser = fine;");
  for (bool readXRef : {false, true}) {
    TestScene s(body, {false, false, readXRef});
    EXPECT_TRUE(s.loaded);
    EXPECT_TRUE(s->GetBuildNeighborArray());
    EXPECT_FALSE(s->GetDefaultMaterialColor());
    EXPECT_TRUE(s->GetDisableAutoBillboard());
    EXPECT_STREQ(s->GetTexturesRoot().Text(), "tex/");
    EXPECT_EQ(s->GetNumFrames(), 4u);
    EXPECT_EQ(s->GetCompressionTolerance(), 0.5f);
    EXPECT_STREQ(s->GetCompressionToleranceUser().Text(), "fine");
    EXPECT_EQ(s->GetXRefFileName() == "rig.txt", readXRef);
  }
}

TEST(GeometryConfigData, WithoutMaterialsOnlyTheDefaultChunkExists) {
  TestScene s(Scene(Triangle(1, 0)));
  EXPECT_TRUE(s.loaded);
  EXPECT_EQ(s->GetNumChunks(), 0u) << "the default material's chunk is left out of the count";
  EXPECT_EQ(s->GetNumVertices(0), 3u);
  Brov::DisplayMaterial m;
  s->GetDisplayMaterial(0, m);
  EXPECT_EQ(m.diffuse, Brov::Color(1, 1, 1, 1));
  EXPECT_EQ(m.specular, Brov::Color(0, 0, 0, 1));
  EXPECT_EQ(m.power, 0.0f);
}

TEST(GeometryConfigData, MaterialsMergeByTheirValues) {
  struct Case {
    const char* first;
    const char* second;
    bool merged;
  };
  const Case cases[] = {
      {"Name = a; Id = 0;", "Name = b; Id = 1;", true},
      {"Name = \"m.notex\"; Id = 0;", "Name = \"M.NOTEX\"; Id = 1;", true},
      {"Name = \"m.notex\"; Id = 0;", "Name = plain; Id = 1;", false},
      {"Name = a; Id = 0; Opacity = 0.5;", "Name = b; Id = 1;", false},
      {"Name = a; Id = 0; Diffuse = 0.5, 0.5, 0.5;", "Name = b; Id = 1; Diffuse = 0.5, 0.5, 0.5, 1.0;", true},
      {"Name = a; Id = 0; Texture { Id = 7; Type = DiffuseMap; }",
       "Name = b; Id = 1; Texture { Id = 7; Type = diffusemap; }", true},
      {"Name = a; Id = 0; Texture { Id = 7; Type = DiffuseMap; }",
       "Name = b; Id = 1; Texture { Id = 7; Type = DiffuseMap; Amount = 0.5; }", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    TestScene s(Scene(Triangle(1, 0) + Triangle(2, 1),
                      "Textures { Texture { Id = 7; Bitmap = \"w.bmp\"; } }\n"
                      "Materials { Material { " + std::string(c.first) + " } Material { " + c.second + " } }"));
    EXPECT_TRUE(s.loaded);
    EXPECT_EQ(s->FindMaterial(1), c.merged ? 0u : 1u);
    EXPECT_EQ(s->GetNumChunks(), c.merged ? 1u : 2u);
  }
}

namespace {

// Shows each material's merge target beside the pairwise test it must agree with.
class MergeView : public Brov::GeometryConfigData {
 public:
  size_t Count() const { return materials_.size(); }
  uint32_t Target(size_t j) const { return materialMap_[j]; }
  // The first earlier material that material j equals, tested pair by pair; j itself if none.
  uint32_t FirstEqual(size_t j) const {
    for (size_t i = 0; i < j; ++i)
      if (MaterialsEqual(materials_[j], materials_[i])) return static_cast<uint32_t>(i);
    return static_cast<uint32_t>(j);
  }
};

}  // namespace

// Each material merges into the first earlier one it equals. Equality is one-sided (the later
// one's maps must all be among the earlier one's), names holding "m." must agree but for case,
// and -0 equals 0: hundreds of materials drawn from small sets of names, opacities, sides and
// maps, so that many pairs meet, against every pair tested in turn.
TEST(GeometryConfigData, MaterialsMergeIntoTheFirstEarlierOneTheyEqual) {
  const char* names[] = {"a", "A", "b", "wm.x", "WM.X", "wm.y", "m.", "M.", "plainM.x", "plainm.x", "Plainm.X"};
  const char* opacities[] = {"1.0", "0.5", "-0.0", "0.0"};
  const char* types[] = {"DiffuseMap", "BumpMap"};
  const char* amounts[] = {"1.0", "0.5", "-0.0", "0.0"};
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 4; ++round) {
    std::string materials = "Materials {";
    constexpr int kMaterials = 400;
    for (int k = 0; k < kMaterials; ++k) {
      materials += " Material { Name = \"" + std::string(names[next(std::size(names))]) + "\"; Id = " +
                   std::to_string(k) + "; Opacity = " + opacities[next(std::size(opacities))] +
                   "; TwoSided = " + std::to_string(next(2)) + ";";
      const uint32_t maps = next(4);
      for (uint32_t m = 0; m < maps; ++m)
        materials += std::string(" Texture { Id = ") + std::to_string(1 + next(3)) + "; Type = " + types[next(2)] +
                     "; Amount = " + amounts[next(std::size(amounts))] + "; }";
      materials += " }";
    }
    materials += " }";
    const std::string text = "version 1.0\n" + Scene(Triangle(1, 0),
                                                     "Textures { Texture { Id = 1; Bitmap = \"w.bmp\"; } "
                                                     "Texture { Id = 2; Bitmap = \"W.BMP\"; } "
                                                     "Texture { Id = 3; Bitmap = \"v.bmp\"; } }\n" + materials);
    Brov::ConfigParser parser;
    Brov::MemoryConfigReader reader("scene.txt", text.data(), text.size());
    ASSERT_FALSE(parser.Parse(reader).Failed()) << parser.LastError();
    MergeView view;
    ASSERT_TRUE(view.LoadConfigData(*parser.GetRoot(), false, false, false, "pre"));
    ASSERT_EQ(view.Count(), size_t(kMaterials) + 1);
    size_t merged = 0;
    for (size_t j = 0; j < view.Count(); ++j) {
      ASSERT_EQ(view.Target(j), view.FirstEqual(j)) << "material " << j << " of round " << round;
      if (view.Target(j) != j) ++merged;
    }
    // The sets are small enough that most materials find an equal one, and large enough that
    // some do not.
    EXPECT_GT(merged, size_t(kMaterials / 4)) << round;
    EXPECT_LT(merged, size_t(kMaterials)) << round;
  }
}

// Faces name their material by id, and a description may hold thousands of materials: an id
// answers the first material that has it (after merging), an unknown one the default.
TEST(GeometryConfigData, MaterialIdsAnswerTheirFirstMaterialAmongThousands) {
  constexpr int kMaterials = 3000;
  std::string materials = "Materials {";
  for (int i = 0; i < kMaterials; ++i) {
    // Two materials of each id, each of its own opacity but the last pair, whose opacity is
    // material 6's: they merge into it.
    const int opacity = i >= kMaterials - 2 ? 7 : i + 1;
    materials += " Material { Name = m" + std::to_string(i) + "; Id = " + std::to_string(i / 2) +
                 "; Opacity = " + std::to_string(opacity) + ".0; }";
  }
  materials += " }";
  TestScene s(Scene(Triangle(1, 0) + Triangle(2, kMaterials / 2 - 1), materials));
  ASSERT_TRUE(s.loaded);
  for (int id = 0; id < kMaterials / 2 - 1; ++id) ASSERT_EQ(s->FindMaterial(id), uint32_t(2 * id)) << id;
  EXPECT_EQ(s->FindMaterial(kMaterials / 2 - 1), 6u);
  EXPECT_EQ(s->FindMaterial(kMaterials / 2), uint32_t(kMaterials));
  EXPECT_EQ(s->FindMaterial(-1), uint32_t(kMaterials));
  EXPECT_EQ(s->GetNumChunks(), 2u);
}

TEST(GeometryConfigData, TextureSlots) {
  // A slot naming no texture fails the load; the other materials are still read.
  TestScene bad(Scene(Triangle(1, 1),
                      "Textures { Texture { Id = 7; } }\n"
                      "Materials { Material { Id = 0; Texture { Id = -1; } } Material { Id = 1; Name = ok; } }"));
  EXPECT_FALSE(bad.loaded);
  EXPECT_STREQ(bad->GetMaterialName(0).Text(), "ok");

  const std::string body = Scene(Triangle(1, 0),
                                 "Textures { Texture { Id = 7; Bitmap = \"w.bmp\"; } Texture { Id = 8; Bitmap = \"o.bmp\"; } }\n"
                                 "Materials { Material { Id = 0; "
                                 "Texture { Id = 7; Type = DiffuseMap; TextureTxt = \"w.txt\"; Amount = 0.25; } "
                                 "Texture { Id = 8; Type = OpacityMap; } } }");
  TestScene plain(body);
  ASSERT_TRUE(plain.loaded);
  const auto& maps = plain->GetMaterialTextures(0);
  ASSERT_EQ(maps.Count(), 2u);
  EXPECT_STREQ(maps[0].fileName.Text(), "w.bmp");
  EXPECT_EQ(maps[0].amount, 0.25f);
  EXPECT_EQ(maps[1].type, Brov::GeometryConfigData::OpacityMap);
  TestScene text(body, {true, false, false});
  ASSERT_TRUE(text.loaded);
  const auto& textMaps = text->GetMaterialTextures(0);
  ASSERT_EQ(textMaps.Count(), 1u) << "the opacity slot adds no map";
  EXPECT_STREQ(textMaps[0].fileName.Text(), "w.txt");
}

TEST(GeometryConfigData, NodeWalks) {
  // A geometry below an attachment is never read; a bone there is. A geometry of id -1 builds
  // nothing, but its child nodes are read.
  const std::string nodes =
      "Node (Attachment) { Id = 3; Name = aLamp; Position = 1.0, 2.0, 3.0; " + Triangle(1, 0) + Bone(5, -1) + " }\n" +
      Geometry(-1, kQuadPositions, "NumFaces = 1; Position = 0, 1, 2;", "", Triangle(2, 0)) +
      "Node (group) { " + Bone(6, 5) + Bone(6, 5) + " }";
  TestScene s(Scene(nodes, ""));
  EXPECT_TRUE(s.loaded);
  EXPECT_EQ(s->GetMaxVertices(), 3u) << "only the child of the id -1 node";
  ASSERT_EQ(s->GetNumAttachments(), 1u);
  EXPECT_STREQ(s->GetAttachmentName(0).Text(), "aLamp");
  EXPECT_EQ(s->GetAttachmentPosition(0).z, 3.0f);
  ASSERT_EQ(s->GetNumBones(), 2u) << "the repeated id adds nothing";
  EXPECT_STREQ(s->GetBoneParentName(1).Text(), "b5");
  EXPECT_EQ(s->GetBoneChild(0, 0), 1);
  EXPECT_EQ(s->GetNumBoneChildren(0), 1u);
}

// Bone ids are the description's: ids that all share one bucket of an integer-keyed table with
// the standard hash (multiples of its bucket count) spread over the loaded table's buckets.
TEST(GeometryConfigData, BoneIdsChosenToShareABucketSpread) {
  struct BoneTable : Brov::GeometryConfigData {
    using GeometryConfigData::boneById_;
  };
  const std::vector<int32_t> ids = flood_keys::IntsInOneStdBucket(2000);
  std::string bones;
  for (int32_t id : ids) bones += Bone(id, ids[0]);
  const std::string text = "version 1.0\n" + Scene(bones);
  Brov::MemoryConfigReader reader("scene.txt", text.data(), text.size());
  Brov::ConfigParser parser;
  ASSERT_FALSE(parser.Parse(reader).Failed()) << parser.LastError();
  BoneTable data;
  data.LoadConfigData(*parser.GetRoot(), false, false, false, "pre");
  ASSERT_EQ(data.GetNumBones(), ids.size());
  EXPECT_EQ(data.FindBone(ids.back()), static_cast<int32_t>(ids.size() - 1));
  EXPECT_LE(flood_keys::LargestBucket(data.boneById_), 12u);
}

TEST(GeometryConfigData, CropNeedsTheCropMode) {
  // u 0.5 with tiling 2, U offset 0.25, crop width 0.5 and crop offset 0.1 becomes 0.6 with
  // cropping and stays 0.5 without.
  for (auto [mode, u] : {std::pair<const char*, float>{"crop", 0.6f}, {"Place", 0.5f}}) {
    SCOPED_TRACE(mode);
    TestScene s(Scene(Geometry(1, std::string(kQuadPositions) + " Texture = 0.5, 0.5;",
                               "NumFaces = 1; Position = 0, 1, 2; Material = 0; Texture = 0, 0, 0;"),
                      "Textures { Texture { Id = 7; UVW_U_Tiling = 2.0; UVW_U_Offset = 0.25; CROP_Apply = 1; "
                      "CROP_U_Width = 0.5; CROP_U_Offset = 0.1; CROP_V_Height = 1.0; CROP_Crop_Place_Mode = " +
                          std::string(mode) + "; } }\n"
                      "Materials { Material { Id = 0; Texture { Id = 7; Type = DiffuseMap; } } }"));
    ASSERT_TRUE(s.loaded);
    ASSERT_EQ(s->GetNumVertices(0), 3u);
    float uv[3][2] = {};
    s->GetTextureCoordinates(0, 0, {8, uv});
    EXPECT_NEAR(uv[0][0], u, 1e-6);
  }
}

TEST(GeometryConfigData, AnimationIsKeptOnlyWhenEveryBoneHasItsFrames) {
  const std::string bones = Bone(0, -1) + Bone(1, 0);
  auto track = [](int bone) {
    return "Track { BoneId = " + std::to_string(bone) +
           "; Time = 0.0, 1.0; Position = 1.0,0.0,0.0, 2.0,0.0,0.0; Orientation = 0.0,0.0,0.0,1.0, 0.0,0.0,0.0,1.0; }";
  };
  const std::string events =
      "Events { Event { Name = a; Time = 4; Type = soundsync; } Event { Type = 7; } Event { Type = Bang; } }";
  auto scene = [&](const std::string& animation) {
    return Scene(bones + "AnimationStartFrame = 0; AnimationEndFrame = 1;", "Animations { Animation { " + animation + " } }");
  };
  struct Case {
    const char* name;
    std::string animation;
    bool loaded;
    uint32_t keys;
    uint32_t events;
  };
  const Case cases[] = {
      {"two tracks for two bones", "NumBones = 2; Duration = 1.0; " + track(0) + track(1) + events, true, 2, 3},
      {"duration 0 drops it", "NumBones = 2; Duration = 0.0; " + track(0) + track(1) + events, true, 0, 0},
      {"rate 0 drops it", "NumBones = 2; Duration = 1.0; Rate = 0; " + track(0) + track(1), true, 0, 0},
      {"fewer tracks than bones", "NumBones = 2; Duration = 1.0; " + track(0) + events, false, 0, 0},
      {"a track for no bone", "NumBones = 2; Duration = 1.0; " + track(0) + track(1) + track(9) + events, false, 0, 3},
      {"one bone twice, one never", "NumBones = 2; Duration = 1.0; " + track(0) + track(0) + events, false, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestScene s(scene(c.animation));
    EXPECT_EQ(s.loaded, c.loaded);
    EXPECT_EQ(s->GetNumFrames(), 2u) << "the scene's frame count stays";
    EXPECT_EQ(s->GetNumBoneKeys(0), c.keys);
    EXPECT_EQ(s->GetNumBoneKeys(1), c.keys);
    // The key query writes only the keys a bone holds.
    std::vector<float> out(2 * 7 + 1, -9.0f);
    s->GetBoneKeys(1, out.data());
    EXPECT_EQ(out[7 * c.keys], -9.0f);
    ASSERT_EQ(s->GetNumEvents(), c.events);
    if (c.events == 3) {
      EXPECT_EQ(s->GetEventType(0), 1u);
      EXPECT_EQ(s->GetEventTime(0), 4u);
      EXPECT_EQ(s->GetEventType(1), 7u);
      EXPECT_EQ(s->GetEventType(2), 0u);
    }
  }
}
