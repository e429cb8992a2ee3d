// The vertex-program registry: one record per recorded name, first registration wins, failed
// parses register nothing, and the program list grows in steps of 128.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brov/gfx/VertexProgramManager.h"

namespace {

using Brov::PString;
using Brov::VertexProgramManager;

// The registry is reached only through static calls, so its records outlive a test. Releasing on
// both sides gives a test an empty list whatever ran before it, and leaves nothing for the next
// one.
struct Fresh : ::testing::Test {
  Fresh() { VertexProgramManager::ReleaseBuiltInPrograms(); }
  ~Fresh() override { VertexProgramManager::ReleaseBuiltInPrograms(); }

  // Flattens the list to "package/program" in list order, so one comparison checks names, count
  // and order together.
  static std::vector<std::string> Records() {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < VertexProgramManager::GetProgramCount(); ++i) {
      const auto& r = VertexProgramManager::GetPrograms()[i];
      out.push_back(std::string(r.package.Text()) + "/" + r.program.Text());
    }
    return out;
  }
};

using VertexProgramRegistry = Fresh;

TEST_F(VertexProgramRegistry, PackageWithItsOwnNameGivesARecordPerName) {
  // The block's own name P gives the first record, then A and B in text order. The API block adds
  // none, hence three.
  static const char kText[] = "version 2.0 vertexProgram(P) { program A = s; program B(T); } API(common) { }";
  VertexProgramManager::RegisterBuiltInPrograms("pkg", kText);
  EXPECT_EQ(Records(), (std::vector<std::string>{"pkg/P", "pkg/A", "pkg/B"}));
  // A record carries the text of the whole package, not just the part of its own program.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(VertexProgramManager::GetPrograms()[i].text, kText);
  EXPECT_TRUE(VertexProgramManager::IsPackageRegistered("pkg"));
  EXPECT_EQ(VertexProgramManager::GetPackageCount(), 1u);
}

TEST_F(VertexProgramRegistry, TheFirstTextUnderANameIsKept) {
  static const char kFirst[] = "version 2.0 vertexProgram { program A; }";
  // B and C are new program names, yet they must not appear: the package name alone decides
  // whether a text is taken.
  static const char kSecond[] = "version 2.0 vertexProgram { program B; program C; }";
  VertexProgramManager::RegisterBuiltInPrograms("pkg", kFirst);
  VertexProgramManager::RegisterBuiltInPrograms("pkg", kSecond);
  EXPECT_EQ(Records(), std::vector<std::string>{"pkg/A"});
  EXPECT_EQ(VertexProgramManager::GetPrograms()[0].text, kFirst);
}

TEST_F(VertexProgramRegistry, ASyntaxErrorRegistersNothingAndARetrySucceeds) {
  // The semicolon missing after "program B" is the error. P and A come before it and still must
  // leave no record, and the name "pkg" must stay free for the retry.
  VertexProgramManager::RegisterBuiltInPrograms("pkg", "version 2.0 vertexProgram(P) { program A; program B }");
  EXPECT_FALSE(VertexProgramManager::IsPackageRegistered("pkg"));
  EXPECT_EQ(VertexProgramManager::GetProgramCount(), 0u);
  EXPECT_EQ(VertexProgramManager::GetPackageCount(), 0u);
  VertexProgramManager::RegisterBuiltInPrograms("pkg", "version 2.0 vertexProgram(P) { program A; program B; }");
  EXPECT_EQ(Records(), (std::vector<std::string>{"pkg/P", "pkg/A", "pkg/B"}));
  // Null names and texts are ignored.
  VertexProgramManager::RegisterBuiltInPrograms(PString(), "version 2.0 vertexProgram { program Z; }");
  VertexProgramManager::RegisterBuiltInPrograms("other", nullptr);
  EXPECT_EQ(VertexProgramManager::GetProgramCount(), 3u);
}

TEST_F(VertexProgramRegistry, TheListGrowsInStepsOf128) {
  static const char kText[] = "version 2.0 vertexProgram { program A; }";
  EXPECT_EQ(VertexProgramManager::GetProgramCapacity(), 0u);
  // An unnamed block with one program gives one record, so 128 packages fill the first step
  // exactly and the next one forces 256. The name strings are temporaries, so the checks below
  // also show that records do not point into them.
  for (int i = 0; i < 128; ++i) VertexProgramManager::RegisterBuiltInPrograms(("p" + std::to_string(i)).c_str(), kText);
  EXPECT_EQ(VertexProgramManager::GetProgramCapacity(), 128u);
  VertexProgramManager::RegisterBuiltInPrograms("p128", kText);
  EXPECT_EQ(VertexProgramManager::GetProgramCount(), 129u);
  EXPECT_EQ(VertexProgramManager::GetProgramCapacity(), 256u);
  // Records moved by the growth keep their names.
  EXPECT_EQ(Records()[0], "p0/A");
  EXPECT_EQ(Records()[128], "p128/A");
}

}  // namespace
