// Building a scene description's geometry: vertices, merging, chunks, influences, bones,
// keys and the conversions of the queries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GeometryTestScene.h"
#include "brov/model/GeometryConfigData.h"

using geometry_test::Bone;
using geometry_test::Geometry;
using geometry_test::kQuadPositions;
using geometry_test::LoadOptions;
using geometry_test::Scene;
using geometry_test::TestScene;

namespace {

// A chunk's index list, sized from its own count before the query fills it.
std::vector<uint16_t> Indices(TestScene& s, uint32_t chunk) {
  std::vector<uint16_t> out(s->GetNumIndices(chunk));
  s->GetIndices(chunk, out.data());
  return out;
}

// A chunk's positions as a flat list. The 12 is the step in bytes from one vertex to the next,
// three floats, so the output has no gaps.
std::vector<float> Positions(TestScene& s, uint32_t chunk) {
  std::vector<float> out(3 * size_t(s->GetNumVertices(chunk)));
  s->GetPositions(chunk, {12, out.data()});
  return out;
}

}  // namespace

// Two triangles have six corners and share positions 0 and 2. Corners merge only if all their
// attributes agree: with equal normals 6 - 2 = 4 vertices remain, while a different normal at
// position 0 in the second triangle splits that corner and leaves 5.
TEST(GeometryBuilder, EqualCornersMergeAcrossTriangles) {
  const std::string normals = "Normal = 0.0,0.0,1.0, 0.0,1.0,0.0;";
  struct Case {
    const char* name;
    const char* faceNormals;
    uint32_t vertices;
  };
  const Case cases[] = {
      {"equal corners", "Normal = 0,0,0, 0,0,0;", 4},
      {"another normal at one shared corner", "Normal = 0,0,0, 1,0,0;", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestScene s(Scene(Geometry(1, std::string(kQuadPositions) + normals,
                               std::string("NumFaces = 2; Position = 0,1,2, 0,2,3; ") + c.faceNormals)));
    ASSERT_TRUE(s.loaded);
    // The maximum counts corners before merging, so it is 6 in both cases.
    EXPECT_EQ(s->GetMaxVertices(), 6u);
    EXPECT_EQ(s->GetNumVertices(0), c.vertices);
    EXPECT_EQ(s->GetNumIndices(0), 6u);
    EXPECT_EQ(s->GetNumFaces(0), 2u);
    EXPECT_EQ(s->GetNumFaceNormals(0), 0u) << "no face normals given";
    if (c.vertices == 4) {
      // Sorted by position: (0,0,0) (0,1,0) (1,0,0) (1,1,0).
      EXPECT_EQ(Positions(s, 0), (std::vector<float>{0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0}));
      // The faces 0,1,2 and 0,2,3 renumbered to the sorted order: position 1, (1,0,0), is now
      // vertex 2, position 2 is vertex 3 and position 3 is vertex 1.
      EXPECT_EQ(Indices(s, 0), (std::vector<uint16_t>{0, 2, 3, 0, 3, 1}));
    }
  }
}

TEST(GeometryBuilder, TrianglesGoToTheirMaterialsChunks) {
  // Material ids 1, -1 and 0 with two materials: chunks of material 0, 1 and the default,
  // which is last and left out of the count.
  TestScene s(Scene(Geometry(1, kQuadPositions, "NumFaces = 3; Position = 0,1,2, 0,2,3, 1,2,3; Material = 1, -1, 0;"),
                    "Materials { Material { Id = 0; Name = red; Diffuse = 1.0,0.0,0.0; } "
                    "Material { Id = 1; Name = blue; Diffuse = 0.0,0.0,1.0; } }"));
  ASSERT_TRUE(s.loaded);
  EXPECT_EQ(s->GetNumChunks(), 2u);
  // Chunks follow the material ids and not the triangles' order: the first triangle uses blue, yet
  // red comes first.
  EXPECT_STREQ(s->GetMaterialName(0).Text(), "red");
  EXPECT_STREQ(s->GetMaterialName(1).Text(), "blue");
  EXPECT_EQ(s->GetMaterialName(2).Length(), 0u);
  // The default chunk is outside the count of 2 but can still be queried by its index. It holds
  // the second triangle, whose material is -1.
  EXPECT_EQ(s->GetNumVertices(2), 3u);
  EXPECT_EQ(Positions(s, 2), (std::vector<float>{0, 0, 0, 0, 1, 0, 1, 1, 0}));
  EXPECT_EQ(s->FindChunk(2), 2);
  EXPECT_EQ(s->FindChunk(3), -1);
}

TEST(GeometryBuilder, DegenerateTrianglesAndBadIndices) {
  // Seven positions, so 6 is the last valid index. The first six lie on a line; face 4,4,6 is
  // degenerate because it uses one corner twice.
  const std::string seven = "Position = 0.0,0.0,0.0, 1.0,0.0,0.0, 2.0,0.0,0.0, 3.0,0.0,0.0, 4.0,0.0,0.0, "
                            "5.0,0.0,0.0, 6.0,1.0,0.0;";
  // A sound node of one triangle follows the node under test in each case. It accounts for the 3
  // vertices left when the first node fails or its only triangle is dropped; 6 means both were
  // kept.
  const std::string good = Geometry(2, kQuadPositions, "NumFaces = 1; Position = 0,1,2;");
  struct Case {
    const char* name;
    std::string node;
    bool drop;
    bool loaded;
    uint32_t vertices;
  };
  // The limits are tried from both sides where it matters: ten texture numbers make five pairs, so
  // index 4 loads and 5 fails. In the case 0,1,2, 4,5,7 the first triangle is sound, but the bad
  // second one takes it away too.
  const Case cases[] = {
      {"degenerate dropped", Geometry(1, seven, "NumFaces = 1; Position = 4,4,6;"), true, true, 3},
      {"degenerate kept", Geometry(1, seven, "NumFaces = 1; Position = 4,4,6;"), false, true, 6},
      {"position index past the positions", Geometry(1, seven, "NumFaces = 2; Position = 0,1,2, 4,5,7;"), false, false, 3},
      {"negative position index", Geometry(1, seven, "NumFaces = 1; Position = 0,-1,2;"), false, false, 3},
      {"texture index past its set",
       Geometry(1, seven + " Texture = 0.0,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9;",
                "NumFaces = 1; Position = 0,1,2; Material = 0; Texture = 0,1,5;"),
       false, false, 3},
      {"texture index within its set",
       Geometry(1, seven + " Texture = 0.0,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9;",
                "NumFaces = 1; Position = 0,1,2; Material = 0; Texture = 0,1,4;"),
       false, true, 6},
      {"normal index past the normals", Geometry(1, seven + " Normal = 0.0,0.0,1.0;", "NumFaces = 1; Position = 0,1,2; Normal = 0,1,0;"), false, false, 3},
      {"diffuse index past the alphas",
       Geometry(1, seven + " Diffuse = 1.0,1.0,1.0, 0.5,0.5,0.5; DiffuseAlpha = 1.0;",
                "NumFaces = 1; Position = 0,1,2; Diffuse = 0,1,0;"),
       false, false, 3},
      {"faces fewer than counted", Geometry(1, seven, "NumFaces = 2; Position = 0,1,2;"), false, false, 3},
      {"no faces", Geometry(1, seven, "NumFaces = 0; Position = 0,1,2;"), false, false, 3},
      {"huge face count", Geometry(1, seven, "NumFaces = 2147483647; Position = 0,1,2;"), false, false, 3},
      {"material ids fewer than faces", Geometry(1, seven, "NumFaces = 2; Position = 0,1,2, 1,2,3; Material = 0;"), false, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second option drops degenerate triangles. Material 0 exists so that the cases naming it
    // do not fail for want of a material.
    TestScene s(Scene(c.node + good, "Materials { Material { Id = 0; } }"), {false, c.drop, false});
    // One bad node makes the whole load report failure, even though the good node's geometry
    // remains.
    EXPECT_EQ(s.loaded, c.loaded);
    EXPECT_EQ(s->GetMaxVertices(), c.vertices) << "a failed node removes all it added; the good node stays";
  }
}

TEST(GeometryBuilder, NodeTransformAndUnits) {
  // Unit factor 0.01: node position (100, 0, 0) and the scale (1, 1, 1) become (1, 0, 0) and
  // 0.01; a point (0, 100, 0) lands at (1, 1, 0).
  TestScene s(Scene("Units { Meters = 0.01; } " +
                    Geometry(1, "Position = 0.0,100.0,0.0, 100.0,0.0,0.0, 0.0,0.0,100.0;",
                             "NumFaces = 1; Position = 0,1,2;", "", "Position = 100.0, 0.0, 0.0;")));
  ASSERT_TRUE(s.loaded);
  // Each point is scaled by 0.01 and then moved by 1 along x: (0,100,0) becomes (1,1,0), (100,0,0)
  // becomes (2,0,0) and (0,0,100) becomes (1,0,1).
  std::vector<float> p = Positions(s, 0);
  // Sorted: (1,0,1) (1,1,0) (2,0,0).
  const float expect[9] = {1, 0, 1, 1, 1, 0, 2, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(p[i], expect[i], 1e-6) << i;

  // A quarter turn about Z moves (1, 0, 0) to (0, 1, 0) and turns normals likewise.
  TestScene r(Scene(Geometry(1, "Position = 1.0,0.0,0.0, 2.0,0.0,0.0, 3.0,0.0,0.0; Normal = 1.0,0.0,0.0;",
                             "NumFaces = 1; Position = 0,1,2; Normal = 0,0,0;", "",
                             "Orientation = 0.0, 0.0, 0.70710678, 0.70710678;")));
  ASSERT_TRUE(r.loaded);
  p = Positions(r, 0);
  EXPECT_NEAR(p[0], 0.0f, 1e-6);
  EXPECT_NEAR(p[1], 1.0f, 1e-6);
  float n[9];
  // The output has no gaps, 12 bytes for each normal, so n[0] to n[2] are the first vertex's
  // normal.
  r->GetNormals(0, {12, n});
  EXPECT_NEAR(n[0], 0.0f, 1e-6);
  EXPECT_NEAR(n[1], 1.0f, 1e-6);
}

TEST(GeometryBuilder, ColoursPackAsBytesInMemory) {
  TestScene s(Scene(Geometry(1, std::string(kQuadPositions) + " Diffuse = 0.5,1.2,-0.1; DiffuseAlpha = 0.5;",
                             "NumFaces = 1; Position = 0,1,2; Diffuse = 0,0,0;")));
  ASSERT_TRUE(s.loaded);
  uint8_t bytes[3][4];
  // Colours are clamped to 0..1, multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so
  // 127, 1.2 gives 255 and -0.1 gives 0. The last byte is the alpha, taken from its own list. The
  // last argument chooses the diffuse colour when true and the secondary one when false.
  s->GetColours(0, {4, bytes}, 0x11223344u, true);
  for (auto& b : bytes) EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{127, 255, 0, 127}));
  // The chunk has no secondary colour: zeros.
  s->GetColours(0, {4, bytes}, 0x11223344u, false);
  EXPECT_EQ(std::vector<uint8_t>(bytes[0], bytes[0] + 4), (std::vector<uint8_t>{0, 0, 0, 0}));

  // Without colour indices the default colour is written as given.
  TestScene plain(Scene(Geometry(1, kQuadPositions, "NumFaces = 1; Position = 0,1,2;")));
  // Read as whole 32-bit numbers, since the default colour is already packed and must come out
  // unchanged.
  uint32_t packed[3];
  plain->GetColours(0, {4, packed}, 0x11223344u, true);
  EXPECT_EQ(packed[2], 0x11223344u);
}

TEST(GeometryBuilder, TextureCoordinatesThroughThePrimaryTexture) {
  const std::string geometry = Geometry(1, std::string(kQuadPositions) + " Texture = 1.0,0.5;",
                                        "NumFaces = 1; Position = 0,1,2; Material = 0; Texture = 0,0,0;");
  struct Case {
    const char* name;
    const char* texture;
    float u, v;
  };
  // Tiling and angle work about the centre (0.5, 0.5). For the point (1.0, 0.5), tiling 2 gives u
  // = (1.0 - 0.5) * 2 + 0.5 = 1.5, and a quarter turn carries the offset (0.5, 0) to (0, -0.5),
  // which is (0.5, 0.0).
  const Case cases[] = {
      {"no transform", "Type = SpecularMap;", 1.0f, 0.5f},
      {"tiling", "Type = DiffuseMap;", 1.5f, 0.5f},
      {"quarter turn", "Type = DiffuseMap;", 0.5f, 0.0f},
      {"tiny angle", "Type = DiffuseMap;", 1.0f, 0.5f},
  };
  // Goes with cases by index, so both arrays must keep the same order. The first entry has tiling
  // as well: its coordinates stay unchanged because the material uses the texture as a specular
  // map.
  const char* textures[] = {"UVW_U_Tiling = 2.0;", "UVW_U_Tiling = 2.0;", "UVW_Angle = 1.5707964;", "UVW_Angle = 0.00000001;"};
  for (int i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    TestScene s(Scene(geometry, "Textures { Texture { Id = 7; " + std::string(textures[i]) + " } }\n"
                                "Materials { Material { Id = 0; Texture { Id = 7; " + c.texture + " } } }"));
    ASSERT_TRUE(s.loaded);
    EXPECT_EQ(s->GetNumTextureSets(0), 1u);
    float uv[3][2];
    // Two floats, 8 bytes, for each vertex. All corners use the same texture pair, so checking the
    // first vertex is enough.
    s->GetTextureCoordinates(0, 0, {8, uv});
    EXPECT_NEAR(uv[0][0], c.u, 1e-6);
    EXPECT_NEAR(uv[0][1], c.v, 1e-6);
  }
}

TEST(GeometryBuilder, InfluencesAttachToEveryVertexOfTheirPosition) {
  // Builds a quad whose two triangles have different materials and so land in different chunks,
  // with bones 0 and 1 to attach to. Only the influences vary between cases.
  auto scene = [](const std::string& influences) {
    return Scene(Bone(0, -1) + Bone(1, 0, "Position = 0.0, 1.0, 0.0;") +
                     Geometry(1, kQuadPositions, "NumFaces = 2; Position = 0,1,2, 0,2,3; Material = 0, 1;",
                              "Influences { " + influences + " }"),
                 "Materials { Material { Id = 0; Name = a; } Material { Id = 1; Name = b; Opacity = 0.5; } }");
  };
  // Attaches bone 1 to positions 0 and 3 with weights 0.5 and 0.25. It is present in each case, so
  // the results for bone 1 must not change whatever is added after it.
  const std::string good = "Influence { BoneRef = 1; Vertices { Index = 0, 3; Position = 1.0,2.0,3.0, 0.0,0.0,0.0; Weight = 0.5, 0.25; } }";
  struct Case {
    const char* name;
    std::string more;
    uint32_t lists;
  };
  const Case cases[] = {
      {"one good influence", "", 2},
      {"weight 0 adds nothing",
       "Influence { BoneRef = 0; Vertices { Index = 1; Position = 0.0,0.0,0.0; Weight = 0.0; } }", 2},
      {"an index past the positions drops its influence only",
       "Influence { BoneRef = 0; Vertices { Index = 1, 4; Position = 0.0,0.0,0.0, 0.0,0.0,0.0; Weight = 1.0, 1.0; } }", 2},
      {"weights fewer than indices",
       "Influence { BoneRef = 0; Vertices { Index = 1, 2; Position = 0.0,0.0,0.0, 0.0,0.0,0.0; Weight = 1.0; } }", 2},
      {"no such bone", "Influence { BoneRef = 9; Vertices { Index = 1; Position = 0.0,0.0,0.0; Weight = 1.0; } }", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestScene s(scene(good + c.more));
    // A faulty influence is skipped without failing the load.
    ASSERT_TRUE(s.loaded);
    // Bone 0 stays without influences in each case. Where the list is 1, 4 even the valid index 1
    // with weight 1 is not attached, because the influence is dropped as a whole.
    EXPECT_EQ(s->GetNumBoneChunks(0), 0u);
    ASSERT_EQ(s->GetNumBoneChunks(1), c.lists);
    // Position 0 is used by both triangles (chunks 0 and 1), position 3 by the second only.
    EXPECT_EQ(s->GetBoneChunk(1, 0), 0u);
    // Two entries in the description become three influences: position 0 has a vertex in both
    // chunks, position 3 only in chunk 1.
    ASSERT_EQ(s->GetNumBoneInfluences(1, 0), 1u);
    ASSERT_EQ(s->GetNumBoneInfluences(1, 1), 2u);
    Brov::GeometryConfigData::BoneInfluence inf[2];
    s->GetBoneInfluences(1, 0, inf);
    EXPECT_EQ(inf[0].vertex, 0u);
    EXPECT_EQ(inf[0].weight, 0.5f);
    EXPECT_EQ(inf[0].offset[2], 3.0f);
    // The order within the list is left open, so the check adds the vertices: 0 and 1 make 1
    // either way round.
    s->GetBoneInfluences(1, 1, inf);
    // Chunk 1 holds (0,0,0) (0,1,0) (1,1,0): position 3 is its vertex 1.
    EXPECT_EQ(inf[0].vertex + inf[1].vertex, 1u);
    // Counted for each vertex and not for each bone: bone 1 has two influences in chunk 1, but
    // they are on different vertices.
    EXPECT_EQ(s->GetMaxVertexInfluences(), 1u);
    EXPECT_EQ(s->GetMaxChunkBones(), 1u);
    EXPECT_EQ(s->GetMaxInfluences(1), 1u);
  }
}

TEST(GeometryBuilder, BoneFramesAndRoots) {
  // Bones 0 and 1 both have parent -1. A second root makes the load fail, while the first one
  // found stays the root.
  TestScene two(Scene(Bone(0, -1) + Bone(1, -1) + Bone(2, 1)));
  EXPECT_FALSE(two.loaded);
  EXPECT_EQ(two->GetRootBone(), 0);

  // The child at (1, 1, 0) below a parent at (1, 0, 0) turned a quarter about Z sits at
  // (1, 0, 0) in the parent's frame.
  TestScene s(Scene(Bone(0, -1, "Position = 1.0, 0.0, 0.0; Orientation = 0.0, 0.0, 0.70710678, 0.70710678;") +
                    Bone(1, 0, "Position = 1.0, 1.0, 0.0;")));
  ASSERT_TRUE(s.loaded);
  EXPECT_EQ(s->GetRootBone(), 0);
  EXPECT_EQ(s->GetBonePosition(0).x, 1.0f);
  const Brov::Vector3 p = s->GetBonePosition(1);
  EXPECT_NEAR(p.x, 1.0f, 1e-6);
  EXPECT_NEAR(p.y, 0.0f, 1e-6);
  // The child has no turn of its own in the scene, so in the parent's frame it shows the parent's
  // quarter turn undone, hence the negative z.
  const Brov::Quaternion q = s->GetBoneOrientation(1);
  EXPECT_NEAR(q.z, -0.70710678f, 1e-6);
  EXPECT_NEAR(q.w, 0.70710678f, 1e-6);
}

TEST(GeometryBuilder, KeysBecomeLocalToTheParentsKeys) {
  // Frame 0: the parent at (1, 0, 0) turned a quarter about Z, the child at (1, 1, 0) turned
  // likewise: locally (1, 0, 0) with no turn. Frame 1: the parent at the origin unturned,
  // the child at (0, 0, 2): locally the same.
  const std::string anim =
      "Animations { Animation { NumBones = 2; Duration = 1.0; "
      "Track { BoneId = 0; Time = 0.0, 1.0; Position = 1.0,0.0,0.0, 0.0,0.0,0.0; "
      "Orientation = 0.0,0.0,0.70710678,0.70710678, 0.0,0.0,0.0,1.0; } "
      "Track { BoneId = 1; Time = 0.0, 1.0; Position = 1.0,1.0,0.0, 0.0,0.0,2.0; "
      "Orientation = 0.0,0.0,0.70710678,0.70710678, 0.0,0.0,0.0,1.0; } } }";
  // Frames 0 to 1 inclusive give two keys for each bone. The rest positions only matter with a
  // cross reference: the root lies at sqrt(9 + 16) = 5 from the origin and the child 2 above it.
  const std::string bones = "AnimationStartFrame = 0; AnimationEndFrame = 1; " +
                            Bone(0, -1, "RestPosition = 3.0, 4.0, 0.0;") +
                            Bone(1, 0, "RestPosition = 3.0, 6.0, 0.0;");
  TestScene s(Scene(bones, anim));
  ASSERT_TRUE(s.loaded);
  ASSERT_EQ(s->GetNumBoneKeys(1), 2u);
  // Seven floats for each key: the position x, y, z, then the orientation x, y, z, w.
  float keys[2][7];
  s->GetBoneKeys(1, &keys[0][0]);
  const float expect[2][7] = {{1, 0, 0, 0, 0, 0, 1}, {0, 0, 2, 0, 0, 0, 1}};
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(keys[k][i], expect[k][i], 1e-6) << k << " " << i;
  // The same buffer is reused, so from here on it holds the root's keys.
  s->GetBoneKeys(0, &keys[0][0]);
  EXPECT_NEAR(keys[0][0], 1.0f, 1e-6) << "the root keeps scene space";
  EXPECT_EQ(s->GetBoneInverseLength(1), 0.0f) << "no cross reference";

  // With a cross reference the keys become relative to the rest frame: the child's rest lies
  // 2 above its parent's (inverse length 0.5), the root's at distance 5 (0.2).
  TestScene x(Scene("XRefFileName = rig; " + bones, anim), {false, false, true});
  ASSERT_TRUE(x.loaded);
  EXPECT_NEAR(x->GetBoneInverseLength(1), 0.5f, 1e-6);
  EXPECT_NEAR(x->GetBoneInverseLength(0), 0.2f, 1e-6);
  // Fills the buffer with the child's keys again; keys[1] is frame 1, where the result is (0, -2,
  // 2).
  x->GetBoneKeys(1, &keys[0][0]);
  EXPECT_NEAR(keys[1][1], -2.0f, 1e-6) << "(0, 0, 2) less the rest offset (0, 2, 0)";
  EXPECT_NEAR(keys[1][2], 2.0f, 1e-6);
}

// The child's rest position is only 0.00005 from its parent's. Dividing would give an inverse
// length of 20000; a length this small gives 0 instead, as does the root's length of exactly 0,
// which could not be divided by.
TEST(GeometryBuilder, RestLengthBelowTheThresholdIsZero) {
  TestScene x(Scene("XRefFileName = rig; AnimationStartFrame = 0; AnimationEndFrame = 0; " + Bone(0, -1) +
                        Bone(1, 0, "RestPosition = 0.0, 0.00005, 0.0;"),
                    "Animations { Animation { NumBones = 2; Duration = 1.0; "
                    "Track { BoneId = 0; Time = 0.0; Position = 0.0,0.0,0.0; Orientation = 0.0,0.0,0.0,1.0; } "
                    "Track { BoneId = 1; Time = 0.0; Position = 0.0,0.0,0.0; Orientation = 0.0,0.0,0.0,1.0; } } }"),
              {false, false, true});
  ASSERT_TRUE(x.loaded);
  EXPECT_EQ(x->GetBoneInverseLength(1), 0.0f);
  EXPECT_EQ(x->GetBoneInverseLength(0), 0.0f) << "the root's rest position is the origin";
}

TEST(GeometryBuilder, ChunkTooLargeForShortIndicesIsLeftOut) {
  // 23,334 triangles of distinct corners: 70,002 vertices in one chunk of material 0, and one
  // small triangle of material 1.
  const uint32_t triangles = 23334;
  std::string positions = "Position = ";
  std::string faces = "NumFaces = " + std::to_string(triangles + 1) + "; Position = ";
  std::string materials = "Material = ";
  // Corner i sits at (i, 0, 0), so no two are equal and merging cannot bring the count back under
  // the limit.
  for (uint32_t i = 0; i < triangles * 3; ++i) {
    positions += std::to_string(i) + ".0,0.0,0.0, ";
    faces += std::to_string(i) + ",";
  }
  for (uint32_t i = 0; i < triangles; ++i) materials += "0,";
  // The small triangle's three positions come after the others, so its indices are 70002, 70003
  // and 70004. These are indices into the description's positions, which may exceed 16 bits; the
  // limit applies to a chunk's vertices.
  positions += "0.0,1.0,0.0, 0.0,2.0,0.0, 0.0,3.0,0.0;";
  faces += std::to_string(triangles * 3) + "," + std::to_string(triangles * 3 + 1) + "," +
           std::to_string(triangles * 3 + 2) + ";";
  materials += "1;";
  TestScene s(Scene(Geometry(1, positions, faces + " " + materials),
                    "Materials { Material { Id = 0; Name = big; } Material { Id = 1; Name = small; Opacity = 0.5; } }"));
  // The load reports failure, yet the chunk that fits is kept and can be queried.
  EXPECT_FALSE(s.loaded);
  ASSERT_EQ(s->GetNumChunks(), 1u);
  // With the large chunk gone the small one moves down to index 0, so a chunk's index need not
  // equal its material's id.
  EXPECT_STREQ(s->GetMaterialName(0).Text(), "small");
  EXPECT_EQ(s->GetNumVertices(0), 3u);
  // Indices count from 0 within the chunk, and the corners at y = 1, 2 and 3 are already in sorted
  // order.
  EXPECT_EQ(Indices(s, 0), (std::vector<uint16_t>{0, 1, 2}));
}
