// The vertex-program manager: finding a program by package, name and defines, building its
// code from the sections its program line lists, the failures, the engine's skinning package,
// and the program's lighting and constant operations.
#include <gtest/gtest.h>

#include <string>

#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/VertexProgram.h"
#include "brov/gfx/VertexProgramManager.h"

namespace {

using Brov::PString;
using Brov::VertexProgram;
using Brov::VertexProgramManager;

// The programs list no section, one section and two. %MAX is the start of %MAXCONST but never
// defined, so it shows whether replacing the longer word damages the shorter. The name "dup"
// appears in the second package too.
constexpr char kFixture[] =
    "version 2.0\n"
    "vertexProgram(fixture)\n"
    "{\n"
    "  program plain;\n"
    "  program lit = Lit;\n"
    "  program both(NoSuchType) = Lit, Tex;\n"
    "  program dup = Tex;\n"
    "}\n"
    "API(common)\n"
    "{\n"
    "  table c[%MAXCONST];\n"
    "%ifdef Lit\n"
    "  lit %MAXCONST %MAX\n"
    "%endif\n"
    "%ifdef Tex\n"
    "  tex\n"
    "%endif\n"
    "  end\n"
    "}\n";
// The block carries no package name, so the program can only be found under the name given at
// registration. Its text stands on one line, which shows that the code is cut exactly at the
// braces.
constexpr char kSecond[] = "version 2.0 vertexProgram { program dup; } API(common) { second }";
constexpr char kOpenSection[] = "version 2.0 vertexProgram { program a = Lit; } API(common) {\n%ifdef Lit\n x\n}";
constexpr char kStrayEndif[] = "version 2.0 vertexProgram { program a; } API(common) {\n%endif\n}";
// The only closing brace ends the inner block, which leaves the outer one open at the end of the
// text.
constexpr char kOpenBlock[] = "version 2.0 vertexProgram { program a; } API(common) { { x }";
constexpr char kNoBlock[] = "version 2.0 vertexProgram { program a; } something else";

// Every test starts with exactly these six packages. Their order matters: "fixture" comes before
// "second", which decides whose "dup" an empty package name finds.
struct VertexPrograms : ::testing::Test {
  VertexPrograms() {
    // The manager member is constructed before this body runs and has registered the engine's own
    // package by then. Clearing the list here leaves only the packages added below.
    VertexProgramManager::ReleaseBuiltInPrograms();
    VertexProgramManager::RegisterBuiltInPrograms("fixture", kFixture);
    VertexProgramManager::RegisterBuiltInPrograms("second", kSecond);
    VertexProgramManager::RegisterBuiltInPrograms("openSection", kOpenSection);
    VertexProgramManager::RegisterBuiltInPrograms("strayEndif", kStrayEndif);
    VertexProgramManager::RegisterBuiltInPrograms("openBlock", kOpenBlock);
    VertexProgramManager::RegisterBuiltInPrograms("noBlock", kNoBlock);
  }
  // The packages are shared beyond this object, so they are dropped here to keep them from
  // reaching the next test.
  ~VertexPrograms() override { VertexProgramManager::ReleaseBuiltInPrograms(); }

  // The code of a found program, or "#<result>" for a failure.
  std::string Find(const char* package, const char* name, const char* maxconst = "50") {
    const VertexProgramManager::Define defines[] = {{"%MAXCONST", maxconst}};
    VertexProgram* program = nullptr;
    // Zero means success. On any failure the caller's pointer has to stay null, so there is
    // nothing to release on that path.
    const uint32_t code = manager.FindVertexProgram(&program, package, name, defines, 1).Code();
    if (code != 0) {
      EXPECT_EQ(program, nullptr);
      return "#" + std::to_string(code);
    }
    // The text is copied before the reference goes back, so the result doesn't depend on how long
    // the program lives.
    std::string text = program->GetCode();
    program->Release();
    return text;
  }

  // Declared ahead of the manager that points to it, so it is constructed first and destroyed
  // last.
  Brov::SoftwareDisplay display;
  VertexProgramManager manager{&display};
};

TEST_F(VertexPrograms, CodeKeepsTheListedSectionsWithDefinesReplaced) {
  // For "both", the directive lines vanish and the lines of both listed sections stay, with
  // %MAXCONST turned into 50. For "plain" the same text shrinks to the table and end lines. The
  // unknown type name in the program line of "both" doesn't stop it.
  struct Case {
    const char* package;
    const char* name;
    const char* result;
  } cases[] = {
      {"fixture", "plain", "\n  table c[50];\n  end\n"},
      {"", "lit", "\n  table c[50];\n  lit 50 %MAX\n  end\n"},
      {"fixture", "both", "\n  table c[50];\n  lit 50 %MAX\n  tex\n  end\n"},
      // The empty package finds the first registered program of the name.
      {"", "dup", "\n  table c[50];\n  tex\n  end\n"},
      {"second", "dup", " second \n"},
      {"second", "plain", "#2"},
      {"", "missing", "#2"},
      {"nowhere", "lit", "#2"},
      {"", "", "#2"},
      {"", "fixture", "#2"},  // the package's own name is no program
      {"openSection", "a", "#6"},
      {"strayEndif", "a", "#6"},
      {"openBlock", "a", "#6"},
      {"noBlock", "a", "#6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.package) + "/" + c.name);
    EXPECT_EQ(Find(c.package, c.name), c.result);
  }
  // Failure codes start at one and the table at zero, hence the minus one.
  EXPECT_STREQ(VertexProgramManager::kResults[VertexProgramManager::RES_NOT_FOUND - 1].text,
               "Vertex program was not found");
  EXPECT_STREQ(VertexProgramManager::kResults[VertexProgramManager::RES_COMPILE_FAILURE - 1].text,
               "The VertexProgram failed to Compile.");
}

TEST_F(VertexPrograms, TheSameProgramAndDefinesGiveOneCountedObject) {
  const VertexProgramManager::Define fifty[] = {{"%MAXCONST", "50"}};
  const VertexProgramManager::Define eighty[] = {{"%MAXCONST", "80"}};
  VertexProgram* a = nullptr;
  VertexProgram* b = nullptr;
  VertexProgram* c = nullptr;
  ASSERT_FALSE(manager.FindVertexProgram(&a, "", "lit", fifty, 1).Failed());
  // The empty package finds the same program as "fixture" does, and the object is shared by what
  // was found and not by how it was asked for.
  ASSERT_FALSE(manager.FindVertexProgram(&b, "fixture", "lit", fifty, 1).Failed());
  // Other define values give other code, so this needs an object of its own.
  ASSERT_FALSE(manager.FindVertexProgram(&c, "", "lit", eighty, 1).Failed());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a->GetReferenceCount(), 3);  // the manager's and the two callers'
  EXPECT_EQ(a->GetName(), PString("lit"));
  EXPECT_EQ(c->GetCode(), "\n  table c[80];\n  lit 80 %MAX\n  end\n");
  // Three finds made two objects: one for 50, shared by two callers, and one for 80.
  EXPECT_EQ(manager.GetMadeCount(), 2u);
  a->Release();
  b->Release();
  c->Release();
}

TEST_F(VertexPrograms, AProfileWithoutVertexProgramsFindsNothing) {
  Brov::DisplayProfile profile;
  // The profile changes after the manager was constructed, so support has to be judged when a
  // program is asked for.
  profile.vertexProgramsUsable = false;
  display.SetProfile(profile);
  EXPECT_EQ(Find("", "lit"), "#7");
  EXPECT_STREQ(VertexProgramManager::kResults[VertexProgramManager::RES_NOT_SUPPORTED - 1].text,
               "Vertex programs are not supported on this platform");
  // A manager without a display answers like one whose display can't run programs, and it does so
  // before any program is made.
  VertexProgramManager without(nullptr);
  VertexProgram* program = nullptr;
  EXPECT_EQ(without.FindVertexProgram(&program, "", "lit", nullptr, 0).Code(), 7u);
}

TEST_F(VertexPrograms, TheSkinningPackageHoldsEveryProgramName) {
  // A manager registers the engine's own package; the fixture released it.
  VertexProgramManager fresh(&display);
  int found = 0;
  for (const char* weights : {"1", "2", "3", "4"}) {
    for (const char* kind : {"bBasicLight", "basicLight", "bColored", "Colored"}) {
      for (const char* texture : {"Tex1", "Tex1cube2", "Tex1sphere2", "Tex2", ""}) {
        const std::string name = std::string("anim") + weights + kind + texture;
        SCOPED_TRACE(name);
        const std::string code = Find("", name.c_str());
        // Find asks the fixture's manager and not the fresh one, so this also shows that
        // registered packages are shared between managers.
        ASSERT_NE(code[0], '#');
        EXPECT_NE(code.find("table c[50];"), std::string::npos);
        // A percent sign left over would mean a directive or a define that was not resolved.
        EXPECT_EQ(code.find('%'), std::string::npos);
        ++found;
      }
    }
  }
  // Four weight counts, four kinds and five texture endings give 4 x 4 x 5 = 80 names.
  EXPECT_EQ(found, 80);
  // The sections follow the name: two float weights, lit, one texture.
  const std::string code = Find("", "anim2basicLightTex1");
  EXPECT_NE(code.find("c[20 + r9.y]"), std::string::npos);
  EXPECT_EQ(code.find("c[20 + r9.z]"), std::string::npos);
  EXPECT_EQ(code.find("v.indices"), std::string::npos);  // not packed
  EXPECT_NE(code.find("DP3 r5.x"), std::string::npos);   // lit
  EXPECT_EQ(code.find("v.color"), std::string::npos);    // not coloured
  EXPECT_NE(code.find("o.tex0"), std::string::npos);
  EXPECT_EQ(code.find("o.tex1"), std::string::npos);
  // The opposite choices in one name: four weights reach r9.w, the leading b brings in the packed
  // indices, the colour is passed through instead of lit, and a second texture coordinate is
  // written.
  const std::string cube = Find("", "anim4bColoredTex1cube2");
  EXPECT_NE(cube.find("v.indices"), std::string::npos);
  EXPECT_NE(cube.find("c[20 + r9.w]"), std::string::npos);
  EXPECT_NE(cube.find("MOV o.color, v.color"), std::string::npos);
  EXPECT_NE(cube.find("SUB o.tex1"), std::string::npos);
  EXPECT_EQ(cube.find("MAD o.tex1"), std::string::npos);
}

TEST_F(VertexPrograms, LightingAndConstantsOfAMadeProgramReachItsDisplay) {
  VertexProgram* program = nullptr;
  ASSERT_FALSE(manager.FindVertexProgram(&program, "", "lit", nullptr, 0).Failed());
  // Drops whatever the look-up recorded, so the indexes below start at the first call made by the
  // program.
  display.ClearCalls();
  Brov::FastDynamicArray<Brov::DisplayLight*, 13> lights;
  // Null entries are enough, since only the number of lights is checked on the display.
  for (int i = 0; i < 3; ++i) lights.Add(nullptr);
  const float scene[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  Brov::Matrix4 view;
  view.SetIdentity();
  const float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  program->SetLighting(&lights, scene, Brov::DisplayMaterial(), view);
  // 95 is the last index accepted and 96 the first refused.
  EXPECT_TRUE(program->SetLocalConstant(95, values));
  EXPECT_FALSE(program->SetLocalConstant(96, values));

  using Kind = Brov::DisplayCallKind;
  const auto& calls = display.GetCalls();
  // The refused constant is recorded too, marked as refused, so there are three calls and not two.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, Kind::ProgramLighting);
  EXPECT_EQ(calls[0].a, 3);
  EXPECT_EQ(calls[1].kind, Kind::ProgramConstant);
  EXPECT_EQ(calls[1].a, 95);
  EXPECT_FALSE(calls[1].refused);
  EXPECT_EQ(calls[2].kind, Kind::ProgramConstant);
  EXPECT_EQ(calls[2].a, 96);
  EXPECT_TRUE(calls[2].refused);
  program->Release();
}

TEST(VertexProgramCalls, AProgramHeldPastItsDisplayNoLongerReachesIt) {
  VertexProgramManager::ReleaseBuiltInPrograms();
  VertexProgramManager::RegisterBuiltInPrograms("fixture", "version 2.0 vertexProgram { program p; } API(common) { end }");
  VertexProgram* program = nullptr;
  {
    // The manager is declared second and so destroyed first; both are gone at the closing brace
    // while the caller still holds its reference.
    Brov::SoftwareDisplay display;
    VertexProgramManager manager(&display);
    ASSERT_FALSE(manager.FindVertexProgram(&program, "", "p", nullptr, 0).Failed());
    EXPECT_EQ(program->GetDisplay(), &display);
  }
  // The display and its manager are gone; the caller's reference stays usable.
  EXPECT_EQ(program->GetDisplay(), nullptr);
  const float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  // Constants are still accepted without a display, so a holder needn't check for one before
  // calling.
  EXPECT_TRUE(program->SetLocalConstant(0, values));
  program->Release();
  VertexProgramManager::ReleaseBuiltInPrograms();
}

TEST(VertexProgramCalls, LightingAndLocalConstantsAreRecorded) {
  // Made without a manager or display, so the values below are read back from what the program
  // itself keeps.
  auto* program = new VertexProgram(nullptr);
  Brov::FastDynamicArray<Brov::DisplayLight*, 13> lights;
  lights.Add(nullptr);
  lights.Add(nullptr);
  const float scene[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  Brov::DisplayMaterial colours;
  colours.diffuse = Brov::Color{1.0f, 0.5f, 0.25f, 0.5f};
  Brov::Matrix4 view;
  view.SetIdentity();
  // One distinctive entry in an otherwise plain identity matrix shows that the view passed in is
  // the one recorded.
  view.m[12] = 7.0f;
  program->SetLighting(&lights, scene, colours, view);
  EXPECT_EQ(program->GetLightingCount(), 1u);
  EXPECT_EQ(program->GetLastLighting().lightCount, 2u);
  EXPECT_EQ(program->GetLastLighting().sceneColour[1], 0.2f);
  EXPECT_EQ(program->GetLastLighting().colours.diffuse.g, 0.5f);
  EXPECT_EQ(program->GetLastLighting().view.m[12], 7.0f);
  // A null list counts as no lights. The call still counts and replaces the previous record, so
  // the light count falls from two to zero.
  program->SetLighting(nullptr, scene, colours, view);
  EXPECT_EQ(program->GetLightingCount(), 2u);
  EXPECT_EQ(program->GetLastLighting().lightCount, 0u);

  const float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  EXPECT_TRUE(program->SetLocalConstant(95, values));
  EXPECT_FALSE(program->SetLocalConstant(96, values));
  EXPECT_EQ(program->GetLocalConstant(95)[3], 4.0f);
  // Only the accepted constant is counted; the refused index 96 leaves the number at one.
  EXPECT_EQ(program->GetLocalConstantSets(), 1u);
  program->Release();
}

}  // namespace
