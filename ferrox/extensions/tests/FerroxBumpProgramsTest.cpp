// The bump program packages: their headers read by the program-language parser, the sections
// each vertex program takes, and the pixel programs compiled by the display.
#include "FerroxBumpPrograms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BumpTesting.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/gfx/GfxLanguageQuickParser.h"

namespace {

using namespace Brov;
using namespace FerroxTesting;

// The names the parser reports are compared as a whole vector, so a missing, extra or reordered
// program fails as well as a misspelt one.
TEST(FerroxBumpPrograms, HeadersParseWithTheirPackageAndProgramNames) {
  const std::vector<std::string> expected[] = {
      {"FerroxBumpMaterial_Vtx", "FerroxBump_ParallelLight", "FerroxBump_SpotLight", "FerroxBumpGloss_ParallelLight",
       "FerroxBumpGloss_SpotLight"},
      {"FerroxBumpMat_ParallelLight", "FerroxBumpMat_ParallelLight"},
      {"FerroxBumpGlossMat_ParallelLight", "FerroxBumpGlossMat_ParallelLight"},
      {"FerroxBumpGlossMat_SpotLight", "FerroxBumpGlossMat_SpotLight"},
      {"FerroxBumpRustMat_ParallelLight", "FerroxBumpRustMat_ParallelLight"},
  };
  // The index ties kPackages to the expected rows: a package inserted or moved in kPackages needs
  // the same change in the table above.
  for (int i = 0; i < 5; ++i) {
    const FerroxBumpPrograms::Package& package = FerroxBumpPrograms::kPackages[i];
    SCOPED_TRACE(package.name);
    // strlen leaves out the terminating zero, so the parser reaches the end of the file right
    // after the text.
    MemoryFile file(package.text, static_cast<uint32_t>(std::strlen(package.text)), false, 0);
    GfxLanguageQuickParser parser(file);
    // Asserted rather than expected, because names and version mean nothing after a failed parse;
    // the parser's own errors are printed with it.
    ASSERT_TRUE(parser.Parse(package.name)) << parser.GetErrors();
    std::vector<std::string> names;
    for (auto it = parser.GetNames().Begin(); it != parser.GetNames().End(); ++it) names.push_back(it->Text());
    EXPECT_EQ(names, expected[i]);
    // Package 0, the one with the vertex programs, declares language version 2.0, and the four
    // pixel packages declare 1.1.
    EXPECT_FLOAT_EQ(parser.GetVersion(), i == 0 ? 2.0f : 1.1f);
  }
}

TEST(FerroxBumpPrograms, EachVertexProgramTakesItsSections) {
  Stage stage;
  struct Case {
    const char* program;
    bool spot, sphere;
  } cases[] = {
      {FerroxBumpPrograms::kBumpParallel, false, false},
      {FerroxBumpPrograms::kBumpSpot, true, false},
      {FerroxBumpPrograms::kBumpGlossParallel, false, true},
      {FerroxBumpPrograms::kBumpGlossSpot, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    VertexProgram* program = stage.Vertex(c.program);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->GetVertexType(), nullptr);
    EXPECT_EQ(program->GetVertexType()->GetID(), 98u);
    const std::string& code = program->GetCode();
    // Searches the program's code as plain text, so spacing and register names must match the
    // source exactly.
    auto has = [&code](const char* text) { return code.find(text) != std::string::npos; };
    // Comparing with the flag checks both ways: the spot programs must have this line and the
    // parallel ones must lack it.
    EXPECT_EQ(has("SUB toLight, lightPos, iPos;"), c.spot);       // SpotLight
    EXPECT_EQ(has("MOV toLight, -lightDir;"), !c.spot);            // ParallelLight
    EXPECT_EQ(has("MOV result.texcoord[3], eyeNormal;"), c.sphere);  // SphereMap
    EXPECT_TRUE(has("MOV result.texcoord[1], iTex0;"));             // OneTex
    EXPECT_TRUE(has("RCP result.fogcoord.x, eyePos.w;"));           // Fog
    // A directive left in the code would mean that the sections had not been resolved before the
    // text was handed on.
    EXPECT_FALSE(has("%ifdef"));
  }
  // Every pixel package compiles on the display.
  for (int i = 1; i < 5; ++i) {
    // Counting starts at 1 because package 0 holds vertex programs. The lookup passes the package
    // name, which is also the name of the package's single program.
    TextureCombiner* pixel = stage.Pixel(FerroxBumpPrograms::kPackages[i].name);
    ASSERT_NE(pixel, nullptr) << FerroxBumpPrograms::kPackages[i].name;
    EXPECT_TRUE(pixel->IsCompiled());
  }
}

}  // namespace
