// The software display: its capability profile, the state it answers, the buffers it keeps,
// the draws it checks and records, lights, material, texture matrices and vertex programs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brov/gfx/PackedVertex.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/StaticBuffer.h"
#include "brov/gfx/VertexProgram.h"
#include "brov/gfx/VertexType.h"
#include "brov/hub/DriverValue.h"

namespace {

using namespace Brov;

// Four position-colour records of a unit square at height z.
std::vector<PackedVertexPC> Square(float z) {
  // The corners run (0,0), (1,0), (0,1), (1,1), so the indices 0, 1, 2 and 2, 1, 3 used below make
  // two triangles that share the edge between vertices 1 and 2. All four carry the same z, which
  // lets the bounds of a draw tell which square was read.
  std::vector<PackedVertexPC> v(4);
  const float xy[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) v[i] = PackedVertexPC{Vector3(xy[i][0], xy[i][1], z), 0xFFFFFFFFu};
  return v;
}

TEST(SoftwareDisplayProfile, DefaultsOfferEverythingAndTestsNarrowIt) {
  SoftwareDisplay d;
  // Numbers 0 to 28 are offered by a default profile. 29 and -1 lie just outside that range and
  // must answer false instead of failing.
  for (int n = 0; n < 29; ++n) EXPECT_TRUE(d.HasCapability(n)) << n;
  EXPECT_FALSE(d.HasCapability(29));
  EXPECT_FALSE(d.HasCapability(-1));
  EXPECT_EQ(d.GetMaxLights(), 8);
  EXPECT_EQ(d.GetMaxTextureCombinerStages(), 8);
  EXPECT_TRUE(d.CanUseVertexPrograms());
  // The capabilities object is handed out with a reference that the caller gives back through
  // Release. The assertion stops the test before a null pointer would be used.
  DisplayProgramCapabilities* caps = d.GetProgramCapabilities(0);
  ASSERT_NE(caps, nullptr);
  EXPECT_EQ(caps->GetValue(0), 96);
  caps->Release();
  // Index 0 has an object and index 1 has none, so a caller has to be ready for null.
  EXPECT_EQ(d.GetProgramCapabilities(1), nullptr);

  DisplayProfile narrow;
  // This single switch takes away two capabilities, vertex programs and hardware vertex
  // processing, although neither is cleared by SetCapability.
  narrow.vertexProgramsUsable = false;
  narrow.combinerStages = 2;
  narrow.maxLights = 3;
  // Clearing one capability leaves its neighbours alone: D_MULTI_TEXTURE is still offered below.
  // The stage count is a separate field and is answered as 2.
  narrow.SetCapability(Display::D_MULTI_TEX_COMBINE, false);
  SoftwareDisplay n(narrow);
  EXPECT_FALSE(n.HasCapability(Display::D_VERTEX_PROGRAM)) << "one switch for vertex programs";
  EXPECT_FALSE(n.HasCapability(Display::D_HW_VERTEX_PROCESSING));
  EXPECT_FALSE(n.HasCapability(Display::D_MULTI_TEX_COMBINE));
  EXPECT_TRUE(n.HasCapability(Display::D_MULTI_TEXTURE));
  EXPECT_FALSE(n.CanUseVertexPrograms());
  EXPECT_EQ(n.GetMaxTextureCombinerStages(), 2);
  EXPECT_EQ(n.GetMaxLights(), 3);
}

TEST(SoftwareDisplayProfile, TheCachedDriverValueIsTheProfilesConstantRegisterCount) {
  DisplayProfile profile;
  // The number is set before the display is built, so 40 can only be answered if the lookup goes
  // through this display's own profile.
  profile.constantRegisters = 40;
  SoftwareDisplay d(profile);
  EXPECT_EQ(GetCachedDriverValue(&d), 40);
}

// All values are set before the first one is read, so a setter that overwrote another setter's
// field would show. Exact float comparison is fine here, because each value is compared with the
// same literal it was set from.
TEST(SoftwareDisplayState, GettersAnswerWhatWasLastSet) {
  SoftwareDisplay d;
  d.SetAlphaTestMode(true);
  d.SetAlphaTestFunction(DCMP_GREATER, 0.25f);
  d.SetDepthTestMode(false);
  d.SetDepthWriteMode(false);
  d.SetDepthFunction(DCMP_ALWAYS);
  d.SetFogMode(DFOG_EXP2);
  d.SetFogDensity(0.125f);
  d.SetClearValues(Color(0.1f, 0.2f, 0.3f, 0.4f), 0.5f, 7);
  d.SetAmbientColor(Color(0.5f, 0.25f, 0.125f, 1.0f));
  d.SetVertexColor(0x80402010u);
  // GetState gives access to the live state, so a field written through it is seen by the next
  // GetState without any setter.
  d.GetState().sceneColor = Color(0.75f, 0.5f, 0.25f, 1.0f);
  Matrix4 world;
  world.SetIdentity();
  // Element 12 is zero in an identity matrix, so reading 3 back shows that the given matrix was
  // stored.
  world.m[12] = 3.0f;
  d.SetWorldMatrix(world);
  d.SetTexturing(false);

  EXPECT_TRUE(d.GetAlphaTestMode());
  EXPECT_EQ(d.GetAlphaTestFunction(), DCMP_GREATER);
  EXPECT_EQ(d.GetAlphaTestReference(), 0.25f);
  EXPECT_FALSE(d.GetDepthTestMode());
  EXPECT_FALSE(d.GetDepthWriteMode());
  EXPECT_EQ(d.GetDepthFunction(), DCMP_ALWAYS);
  EXPECT_EQ(d.GetFogMode(), DFOG_EXP2);
  EXPECT_EQ(d.GetFogDensity(), 0.125f);
  EXPECT_EQ(d.GetClearColor(), Color(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(d.GetClearDepth(), 0.5f);
  EXPECT_EQ(d.GetClearStencil(), 7u);
  EXPECT_EQ(d.GetAmbientColor(), Color(0.5f, 0.25f, 0.125f, 1.0f));
  EXPECT_EQ(d.GetVertexColor(), 0x80402010u);
  EXPECT_EQ(d.GetState().sceneColor, Color(0.75f, 0.5f, 0.25f, 1.0f));
  EXPECT_EQ(d.GetWorldMatrix().m[12], 3.0f);
  EXPECT_FALSE(d.GetTexturing());
}

TEST(SoftwareDisplayState, EqualProjectionsAndRectanglesAreNotSentAgain) {
  SoftwareDisplay d;
  // Five calls leave three records. The first perspective is sent and its repeat dropped, the
  // orthographic one is sent and its repeat dropped, and the last perspective is sent because the
  // comparison is with the current projection only, not with earlier ones.
  d.SetPerspective(1.0f, 1.5f, 0.1f, 1000.0f);
  d.SetPerspective(1.0f, 1.5f, 0.1f, 1000.0f);
  d.SetOrthographic(0, 640, 480, 0, -1, 1);
  d.SetOrthographic(0, 640, 480, 0, -1, 1);
  d.SetPerspective(1.0f, 1.5f, 0.1f, 1000.0f);  // differs from the current one again
  EXPECT_EQ(d.CountOf(DisplayCallKind::Projection), 3u);

  // A new display already has the viewport 0, 0, 640, 480, so setting it again records nothing.
  d.SetViewport(DisplayRect{0, 0, 640, 480});  // the whole target, as at start
  EXPECT_EQ(d.CountOf(DisplayCallKind::Viewport), 0u);
  d.SetViewport(DisplayRect{10, 10, 200, 100});
  d.SetViewport(DisplayRect{10, 10, 200, 100});
  EXPECT_EQ(d.CountOf(DisplayCallKind::Viewport), 1u);
  EXPECT_EQ(d.GetViewport(), (DisplayRect{10, 10, 200, 100}));

  // The switch and the rectangle are compared together. The second call repeats both and is
  // dropped; the third has the same rectangle but turns the mode off, so it is sent, which makes
  // two.
  d.SetScissor(true, DisplayRect{1, 2, 3, 4});
  d.SetScissor(true, DisplayRect{1, 2, 3, 4});
  d.SetScissor(false, DisplayRect{1, 2, 3, 4});
  EXPECT_EQ(d.CountOf(DisplayCallKind::Scissor), 2u);
  EXPECT_FALSE(d.GetScissorMode());
}

TEST(SoftwareDisplayState, FramesTargetAndDebugSettings) {
  SoftwareDisplay d;
  // The number is raised by BeginFrame: two begins with one end between them give 2, while the
  // second frame is still open.
  EXPECT_EQ(d.GetFrameNumber(), 0u);
  d.BeginFrame();
  d.EndFrame();
  d.BeginFrame();
  EXPECT_EQ(d.GetFrameNumber(), 2u);
  d.SetRenderTargetSize(256, 128);
  EXPECT_EQ(d.GetRenderTargetWidth(), 256);
  EXPECT_EQ(d.GetRenderTargetHeight(), 128);
  DisplayDebugSettings debug;
  // The mask combines bits, 1 | 8 = 9. firstSwitch is left untouched, to show that it stays false
  // when secondSwitch is turned on.
  debug.overlayMask = 1 | 8;
  debug.secondSwitch = true;
  debug.length = 2.5f;
  d.SetDebugSettings(debug);
  EXPECT_EQ(d.GetDebugSettings().overlayMask, 9u);
  EXPECT_FALSE(d.GetDebugSettings().firstSwitch);
  EXPECT_TRUE(d.GetDebugSettings().secondSwitch);
  EXPECT_EQ(d.GetDebugSettings().length, 2.5f);
}

TEST(SoftwareDisplayBuffers, BuffersAreCountedAndRefusedByTheProfile) {
  DisplayProfile profile;
  SoftwareDisplay d(profile);
  // Four elements of 16 bytes match the stride of PackedVertexPC, which the loads below depend on.
  // Each new buffer comes with one reference that belongs to the caller, hence the two Release
  // calls at the end.
  StaticBuffer* vb = d.CreateStaticVertexBuffer(4, 16);
  StaticBuffer* ib = d.CreateStaticIndexBuffer(6);
  ASSERT_TRUE(vb && ib);
  EXPECT_EQ(vb->GetReferenceCount(), 1);
  EXPECT_EQ(vb->GetCount(), 4u);
  // An index buffer is created from a count alone; its elements are always 2 bytes, the size of
  // the uint16_t indices loaded into it.
  EXPECT_EQ(ib->GetElementSize(), 2u);
  EXPECT_EQ(d.CountOf(DisplayCallKind::CreateVertexBuffer), 1u);
  EXPECT_EQ(d.CountOf(DisplayCallKind::CreateIndexBuffer), 1u);

  const std::vector<PackedVertexPC> square = Square(0.0f);
  VertexType* type = d.GetVertexType(PackedVertexPC::vertexTypeID);
  // A load returns the number of elements stored, or -1 when refused. The call with 5 also asks
  // for more than the array holds, so the refusal has to come before the source is read.
  EXPECT_EQ(d.LoadVertexBuffer(type, vb, square.data(), 4), 4);
  EXPECT_EQ(d.LoadVertexBuffer(type, vb, square.data(), 5), -1) << "more than the buffer holds";
  EXPECT_EQ(d.LoadVertexBuffer(d.GetVertexType(PackedVertexPNT::vertexTypeID), vb, square.data(), 4), -1)
      << "another stride";
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  EXPECT_EQ(d.LoadIndexBuffer(ib, indices, 6), 6);
  // Six indices take 12 bytes and would fit in the 64 bytes of the vertex buffer, so this refusal
  // is about the kind of buffer and not its size.
  EXPECT_EQ(d.LoadIndexBuffer(vb, indices, 6), -1) << "not an index buffer";
  EXPECT_EQ(std::memcmp(ib->GetData(), indices, sizeof indices), 0);

  // Buffers made earlier stay valid when the profile changes; only what may be done with them
  // does. The index buffer that took six indices above now refuses the same load, and the refusal
  // is still recorded.
  profile.bufferUploads = false;
  d.SetProfile(profile);
  EXPECT_EQ(d.LoadIndexBuffer(ib, indices, 6), -1);
  EXPECT_TRUE(d.GetCalls().back().refused);
  profile.staticBuffers = false;
  d.SetProfile(profile);
  EXPECT_EQ(d.CreateStaticVertexBuffer(4, 16), nullptr);
  EXPECT_EQ(d.CreateStaticIndexBuffer(6), nullptr);
  // Static buffers are allowed again so that only the size can cause the next refusal: 65 * 16 =
  // 1040 bytes, over the limit of 1024. 64 vertices would be exactly 1024.
  profile.staticBuffers = true;
  profile.maxBufferBytes = 1024;
  d.SetProfile(profile);
  EXPECT_EQ(d.CreateStaticVertexBuffer(65, 16), nullptr) << "over the display's limit";
  vb->Release();
  ib->Release();
}

TEST(SoftwareDisplayDraws, TheStaticDrawRefreshesDirtyBuffersFromTheArrays) {
  SoftwareDisplay d;
  VertexType* type = d.GetVertexType(PackedVertexPC::vertexTypeID);
  StaticBuffer* vb = d.CreateStaticVertexBuffer(4, 16);
  StaticBuffer* ib = d.CreateStaticIndexBuffer(6);
  std::vector<PackedVertexPC> square = Square(2.0f);
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  // Each buffer argument is followed by its dirty flag. Where the flag is true, the array is
  // loaded into the buffer before the draw, so the bounds show z = 2 from a buffer that was never
  // loaded by hand.
  ASSERT_TRUE(d.DrawStatic(type, DPRIM_TRIANGLE_LIST, 2, square.data(), 4, indices, 6, vb, true, ib, true));
  EXPECT_EQ(d.GetLastDrawBounds().maximum[2], 2.0f) << "drawn from the refreshed buffer";
  // The bounds count the vertices the indices refer to, six for two triangles, not the four in the
  // array.
  EXPECT_EQ(d.GetLastDrawBounds().vertices, 6u);

  // The bounds show which copy was drawn: 2 means the buffer, 5 the array. A caller that changes
  // its array must raise the dirty flag, or the old contents are drawn.
  square = Square(5.0f);  // the array changes, the buffer is not marked dirty
  ASSERT_TRUE(d.DrawStatic(type, DPRIM_TRIANGLE_LIST, 2, square.data(), 4, indices, 6, vb, false, ib, false));
  EXPECT_EQ(d.GetLastDrawBounds().maximum[2], 2.0f) << "the buffer keeps what it was given";
  ASSERT_TRUE(d.DrawStatic(type, DPRIM_TRIANGLE_LIST, 2, square.data(), 4, indices, 6, vb, true, ib, false));
  EXPECT_EQ(d.GetLastDrawBounds().minimum[2], 5.0f);
  // The vertex flag was true in the first and third draws and the index flag only in the first,
  // which gives two loads and one.
  EXPECT_EQ(vb->GetLoadCount(), 2u);
  EXPECT_EQ(ib->GetLoadCount(), 1u);

  // Without buffers the static draw reads the arrays.
  ASSERT_TRUE(d.DrawStatic(type, DPRIM_TRIANGLE_STRIP, 2, square.data(), 4, indices, 4, nullptr, true, nullptr, true));
  // For a static draw the record holds the primitive kind in a and the primitive count in b; c and
  // d are both 4 for the four vertices and four indices. A strip of 2 triangles needs 2 + 2 = 4
  // indices. The dirty flags of this draw have no effect, as there are no buffers to load.
  const DisplayCall& call = d.GetCalls().back();
  EXPECT_EQ(call.kind, DisplayCallKind::DrawStatic);
  EXPECT_EQ(call.a, DPRIM_TRIANGLE_STRIP);
  EXPECT_EQ(call.b, 2);
  EXPECT_EQ(call.c, 4);
  EXPECT_EQ(call.d, 4);
  EXPECT_EQ(d.CountOf(DisplayCallKind::DrawStatic), 4u);
  vb->Release();
  ib->Release();
}

TEST(SoftwareDisplayDraws, DynamicUserAndMultipassDrawsAreRecorded) {
  DisplayProfile profile;
  SoftwareDisplay d(profile);
  VertexType* type = d.GetVertexType(PackedVertexPC::vertexTypeID);
  const std::vector<PackedVertexPC> square = Square(1.0f);
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  EXPECT_TRUE(d.DrawDynamic(type, DPRIM_TRIANGLE_LIST, 2, square.data(), 4, indices, 6));
  EXPECT_TRUE(d.DrawDynamic(type, DPRIM_POINT_LIST, 4, square.data(), 4, nullptr, 0)) << "without indices";

  // Two line segments in the user format: position and packed colour, 16 bytes a vertex.
  struct Line {
    float x, y, z;
    uint32_t colour;
  } lines[4] = {{0, 0, 0, 0xFF0000FFu}, {3, 0, 0, 0xFF0000FFu}, {0, 0, 0, 0xFF00FF00u}, {0, -4, 0, 0xFF00FF00u}};
  // The array is handed over as plain memory and read by the format's stride, so padding in the
  // struct would shift every vertex after the first. Three floats and one packed colour make 12 +
  // 4 = 16.
  static_assert(sizeof(Line) == 16);
  EXPECT_TRUE(d.DrawUserPrimitives(DUSERVERTEX_POSITION_COLOR, DPRIM_LINE_LIST, 2, lines, 4));
  // The two limits come from different segments, x = 3 from the first and y = -4 from the second,
  // so both are known to have been read.
  EXPECT_EQ(d.GetLastDrawBounds().maximum[0], 3.0f);
  EXPECT_EQ(d.GetLastDrawBounds().minimum[1], -4.0f);
  EXPECT_FALSE(d.DrawUserPrimitives(DUSERVERTEX_POSITION_COLOR, DPRIM_LINE_LIST, 3, lines, 4)) << "6 vertices needed";
  EXPECT_FALSE(d.DrawUserPrimitives(2, DPRIM_LINE_LIST, 2, lines, 4)) << "unknown format";

  // A pass names only a primitive kind and a count. The vertices and indices come from the set-up,
  // so without one there is nothing to draw.
  EXPECT_FALSE(d.DrawMultipassPass(DPRIM_TRIANGLE_LIST, 2)) << "no set-up";
  DisplayStreamSource source{square.data(), nullptr, false};
  // One set-up serves several passes, and a pass may use less than was set up: two triangles take
  // all six indices, one takes the first three.
  ASSERT_TRUE(d.SetupMultipass(type, source, 4, nullptr, indices, 6, false));
  EXPECT_TRUE(d.DrawMultipassPass(DPRIM_TRIANGLE_LIST, 2));
  EXPECT_TRUE(d.DrawMultipassPass(DPRIM_TRIANGLE_LIST, 1));
  d.CleanupMultipass();
  EXPECT_FALSE(d.DrawMultipassPass(DPRIM_TRIANGLE_LIST, 2)) << "cleaned up";
  profile.multipass = false;
  d.SetProfile(profile);
  EXPECT_FALSE(d.SetupMultipass(type, source, 4, nullptr, indices, 6, false));

  // Refused calls are counted with the accepted ones: one user draw of three passed, one set-up of
  // two, and two passes of four.
  EXPECT_EQ(d.CountOf(DisplayCallKind::DrawDynamic), 2u);
  EXPECT_EQ(d.CountOf(DisplayCallKind::DrawUser), 3u);
  EXPECT_EQ(d.CountOf(DisplayCallKind::MultipassSetup), 2u);
  EXPECT_EQ(d.CountOf(DisplayCallKind::MultipassPass), 4u);
  EXPECT_EQ(d.CountOf(DisplayCallKind::MultipassCleanup), 1u);
}

TEST(SoftwareDisplayDraws, DrawsThatReachBeyondTheirArraysAreRefused) {
  SoftwareDisplay d;
  VertexType* type = d.GetVertexType(PackedVertexPC::vertexTypeID);
  // Exactly four vertices and six indices on the heap, so that any read beyond them shows.
  std::vector<PackedVertexPC> square = Square(0.0f);
  // With no spare capacity behind the fourth vertex, a read past it leaves the allocation, where a
  // memory checker can report it.
  square.shrink_to_fit();
  StaticBuffer* ib = d.CreateStaticIndexBuffer(6);
  // Each case breaks one rule. Four vertices allow indices 0 to 3, so 4 is the first bad one and
  // 65535 the largest a uint16_t holds. Two listed triangles need 6 indices and get 5; a strip of
  // two needs 4 and gets 3.
  struct Case {
    const char* what;
    std::vector<uint16_t> indices;
    DPrimitive primitive;
    uint32_t primitives;
  } cases[] = {
      {"index 65535 of four vertices", {0, 1, 2, 2, 1, 65535}, DPRIM_TRIANGLE_LIST, 2},
      {"index 4 of four vertices", {0, 1, 4}, DPRIM_TRIANGLE_LIST, 1},
      {"too few indices for the triangles", {0, 1, 2, 2, 1}, DPRIM_TRIANGLE_LIST, 2},
      {"too few indices for the strip", {0, 1, 2}, DPRIM_TRIANGLE_STRIP, 2},
      {"an unknown primitive kind", {0, 1, 2}, static_cast<DPrimitive>(9), 1},
  };
  for (const Case& c : cases) {
    const uint32_t n = static_cast<uint32_t>(c.indices.size());
    EXPECT_FALSE(d.DrawDynamic(type, c.primitive, c.primitives, square.data(), 4, c.indices.data(), n)) << c.what;
    EXPECT_TRUE(d.GetCalls().back().refused) << c.what;
    // The same draw must also be refused on the static path. Every case has at most six indices,
    // so each one goes through the index buffer with its dirty flag set, and the check has to hold
    // there too.
    EXPECT_FALSE(d.DrawStatic(type, c.primitive, c.primitives, square.data(), 4, c.indices.data(), n, nullptr,
                              false, n <= 6 ? ib : nullptr, true))
        << c.what;
    EXPECT_TRUE(d.GetCalls().back().refused) << c.what;
  }
  const uint16_t fine[6] = {0, 1, 2, 2, 1, 3};
  // This runs on the display that has just refused every case twice, so it also shows that a
  // refusal leaves nothing behind to spoil the next draw.
  EXPECT_TRUE(d.DrawDynamic(type, DPRIM_TRIANGLE_LIST, 2, square.data(), 4, fine, 6)) << "a sound draw passes";
  EXPECT_FALSE(d.DrawDynamic(nullptr, DPRIM_TRIANGLE_LIST, 2, square.data(), 4, fine, 6)) << "no vertex type";
  EXPECT_FALSE(d.DrawStatic(type, DPRIM_TRIANGLE_LIST, 2, square.data(), 4, fine, 7, nullptr, false, ib, true))
      << "more indices than the buffer holds";
  // Without indices the vertex count itself is the limit: a point list uses one vertex for each
  // primitive.
  EXPECT_FALSE(d.DrawDynamic(type, DPRIM_POINT_LIST, 5, square.data(), 4, nullptr, 0)) << "five points of four";
  ib->Release();
}

TEST(SoftwareDisplayLights, LightsBelowTheMaximumAreKept) {
  DisplayProfile profile;
  // With a maximum of 2 the valid lights are 0 and 1, and 2 is the first one outside.
  profile.maxLights = 2;
  SoftwareDisplay d(profile);
  Matrix4 view;
  view.SetIdentity();
  // The count is kept as given, even above the maximum: GetLightsBegun answers 3 below.
  d.BeginLights(3, &view);
  DisplayLight sun(DLIGHT_DIRECTIONAL);
  sun.SetDiffuse(Color(1.0f, 0.9f, 0.8f, 1.0f));
  d.SetLight(0, sun);
  d.SetLight(2, sun);  // at the maximum: ignored
  d.EnableLight(0, true);
  // Switching a light on does not need its description: light 1 is never set, yet both of its
  // switches are recorded.
  d.EnableLight(1, true);
  d.EnableLight(2, true);
  d.EnableLight(1, false);
  d.EndLights();
  ASSERT_NE(d.GetLight(0), nullptr);
  EXPECT_TRUE(*d.GetLight(0) == sun);
  EXPECT_EQ(d.GetLight(1), nullptr) << "never set";
  EXPECT_EQ(d.GetLight(2), nullptr);
  EXPECT_TRUE(d.IsLightOn(0));
  EXPECT_FALSE(d.IsLightOn(1));
  EXPECT_FALSE(d.IsLightOn(2));
  EXPECT_EQ(d.GetState().lightEnabled[0], 1);
  // The state can be read past the profile's maximum; the entry stays 0 because the call for light
  // 2 was ignored.
  EXPECT_EQ(d.GetState().lightEnabled[2], 0);
  EXPECT_EQ(d.GetLightsBegun(), 3);
  // Calls for a light out of range leave no record at all, unlike refused draws: one of two
  // SetLight calls and three of four EnableLight calls are counted.
  EXPECT_EQ(d.CountOf(DisplayCallKind::SetLight), 1u);
  EXPECT_EQ(d.CountOf(DisplayCallKind::EnableLight), 3u);
  EXPECT_EQ(d.CountOf(DisplayCallKind::EndLights), 1u);
}

TEST(SoftwareDisplayLights, DisplayLightsCompareTypeAndFloatsButNotFlags) {
  DisplayLight a(DLIGHT_DIRECTIONAL);
  EXPECT_EQ(a.GetFlags(), 2u) << "lights chunks from the start";
  EXPECT_EQ(a.spotCutOff, 180.0f);
  EXPECT_EQ(a.constantAttenuation, 1.0f);
  DisplayLight b(DLIGHT_DIRECTIONAL);
  // The flags are now 2 in one light and 0 in the other, and the two must still compare equal.
  b.SetFlags(0);
  EXPECT_TRUE(a == b) << "flags are not compared";
  b.spotCutOff = 90.0f;
  EXPECT_FALSE(a == b);
  // Assignment brings the spot cut-off back from 90 to 180, so the lights are equal again, but b
  // keeps its own flags of 0. Code that copies a light has to set the flags itself if it needs
  // them.
  b = a;
  EXPECT_TRUE(a == b);
  EXPECT_EQ(b.GetFlags(), 0u) << "assignment keeps the flags";
  DisplayLight spot(DLIGHT_SPOT);
  EXPECT_FALSE(a == spot);
}

TEST(SoftwareDisplayTransforms, TextureMatrixMaterialAndVertexPrograms) {
  SoftwareDisplay d;
  Matrix4 m;
  m.SetIdentity();
  // Element 1 is zero in an identity matrix, so 0.5 marks the matrix as set, and the 0 read after
  // the reset shows that the old one is gone.
  m.m[1] = 0.5f;
  d.SetTextureMatrix(1, m);
  EXPECT_TRUE(d.HasTextureMatrix(1));
  EXPECT_EQ(d.GetTextureMatrix(1).m[1], 0.5f);
  d.ResetTextureMatrix(1);
  EXPECT_FALSE(d.HasTextureMatrix(1));
  EXPECT_EQ(d.GetTextureMatrix(1).m[1], 0.0f);

  DisplayMaterial material;
  material.diffuse = Color(0.5f, 0.5f, 0.5f, 1.0f);
  material.power = 12.0f;
  d.SetMaterial(material);
  EXPECT_TRUE(d.GetMaterial() == material);
  DisplayMaterial other = material;
  other.emissive.g = 0.1f;
  EXPECT_TRUE(d.GetMaterial() != other);

  VertexType* type = d.GetVertexType(PackedVertexPWb4INT::vertexTypeID);
  // The count is compared with its value before the program exists and not with a fixed number,
  // since the type may be held elsewhere as well.
  const int32_t held = type->GetReferenceCount();
  auto* program = new VertexProgram(type);
  EXPECT_EQ(type->GetReferenceCount(), held + 1) << "the program holds its type";
  Matrix4 bone;
  bone.SetIdentity();
  // The table is an array of pointers to these locals, and they are still alive when GetLastTable
  // is read. The second entry has no matrix, and is counted all the same.
  InfluenceMatrix first{&bone, 7}, second{nullptr, 3};
  const InfluenceMatrix* table[2] = {&first, &second};
  program->BeginUse(table, 2);
  EXPECT_TRUE(program->IsInUse());
  EXPECT_EQ(program->GetLastTable()[0]->bone, 7);
  EXPECT_EQ(program->GetLastTableCount(), 2u);
  program->EndUse();
  // A null table counts as empty whatever number comes with it: 5 is given and 0 is kept, so
  // nobody walks a table that is not there.
  program->BeginUse(nullptr, 5);
  program->EndUse();
  EXPECT_EQ(program->GetBeginCount(), 2u);
  EXPECT_EQ(program->GetEndCount(), 2u);
  EXPECT_EQ(program->GetLastTableCount(), 0u) << "no table";
  EXPECT_FALSE(program->IsInUse());
  // Releasing the last reference destroys the program, which gives its type back; the count
  // returns to where it started.
  program->Release();
  EXPECT_EQ(type->GetReferenceCount(), held);
}

}  // namespace
