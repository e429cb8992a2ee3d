// The simulator's LOD text version, built with the sanitizers and float-cast-overflow without
// recovery: a version far beyond any integer is another version, not an undefined conversion.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "FakeMeshMaterialMaker.h"
#include "FerroxIndexedMeshLODDefinition.h"
#include "TempFolder.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/model/GeometryFlags.h"

TEST(FerroxLODTextVersion, OutOfRangeVersionsAreOtherVersions) {
  testsupport::TempFolder folder("fxlodversion");
  const std::string path = folder / "lod.lm.txt";
  for (const char* version : {"1.02e14", "2.5e13", "1.00"}) {
    const std::string text = std::string("version ") + version + "\nmesh (\"10\") { name = \"none.im\"; }\n";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    Brov::SoftwareDisplay display;
    meshtest::FakeMaker maker;
    FerroxIndexedMeshLODDefinition d{Brov::GeometryFlags{}};
    // Version 1.00 reaches the level file, which is missing (2).
    EXPECT_EQ(d.LoadLODText(&display, &maker, nullptr, path.c_str(), 0xFFFFFFFFu), std::string(version) == "1.00" ? 2u : 4u)
        << version;
  }
}
