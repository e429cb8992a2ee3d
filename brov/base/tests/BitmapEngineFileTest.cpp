/*
 * Runs one round trip through the file layer: a tiny TGA written by File must start with the mark
 * CFIL on disk and still load as a 2 x 1 image. The bitmap is loaded through a substitution, by a
 * name in the other letter case, then by full path, and a missing name must fail.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "brov/base/Bitmap.h"
#include "brov/base/files/File.h"
#include "brov/base/PString.h"

namespace {

// A 2 x 1 top-down 24-bit TGA: blue then red.
std::vector<uint8_t> SmallTga() {
  std::vector<uint8_t> t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x20};
  const uint8_t pixels[] = {0xFF, 0, 0, 0, 0, 0xFF};
  t.insert(t.end(), pixels, pixels + sizeof pixels);
  return t;
}

}  // namespace

TEST(BitmapEngineFiles, LoadsCompressedFilesThroughSubstitutions) {
  // The process id keeps parallel runs apart, both in this directory and in the substitution name
  // below.
  const std::string dir = ::testing::TempDir() + "bmpfiles-" + std::to_string(::getpid()) + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    // The scope destroys the writer before the same path is opened again.
    Brov::File f;
    ASSERT_FALSE(f.Open((dir + "pic.tga").c_str(), 0x102).Failed());
    auto tga = SmallTga();
    ASSERT_EQ(f.Write(tga.data(), static_cast<uint32_t>(tga.size()), 1), tga.size());
  }
  char head[4];
  {
    Brov::File raw;
    ASSERT_FALSE(raw.Open((dir + "pic.tga").c_str(), 0x20).Failed());
    raw.Read(head, 4, 1);
  }
  ASSERT_EQ(std::string(head, 4), "CFIL");

  const Brov::PString subst(("bmp" + std::to_string(::getpid())).c_str());
  Brov::File::Subst(subst, dir.c_str(), false);
  Brov::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Load(Brov::PString("PIC.TGA"), subst, false));
  EXPECT_EQ(bitmap.Width(), 2);
  EXPECT_EQ(bitmap.Height(), 1);
  Brov::Bitmap direct;
  EXPECT_TRUE(direct.Load(Brov::PString((dir + "pic.tga").c_str()), Brov::PString(), false));
  EXPECT_FALSE(direct.Load(Brov::PString("missing.tga"), subst, false));
  Brov::File::Subst(subst, nullptr, false);
  std::filesystem::remove_all(dir);
}
