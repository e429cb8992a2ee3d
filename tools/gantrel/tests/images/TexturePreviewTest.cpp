// Preview bitmaps of thumbnails that are texture files, texture text files or images, through
// the program's converter and the resource types the render module registers.
#include "brov/base/Bitmap.h"
#include "brov/base/Options.h"
#include "brov/hub/PluginSystem.h"
#include "brov/load/ResourceSystem.h"
#include "database/FerroxResourceDatabase.h"
#include "files/RootPath.h"
#include "images/AssetPreview.h"
#include "images/TexturePreviewConverter.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string U32(uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = char(v >> (8 * i));
  return out;
}

// Four opaque pixels 0xAARRGGBB, row by row from the top.
const uint32_t kPixels[4] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};

// A 2 x 2 texture file of format 1 (bytes blue, green, red, alpha) with one level.
std::string TextureFile() {
  std::string info;
  for (uint32_t v : {0x106u, 0u, 1u, 1u, 1u, 2u, 2u, 0u, 2u, 2u, 0u, 1u, 1u, 0u, 0u, 0x3F800000u, 1u}) info += U32(v);
  info += std::string(8, '\0');
  std::string pixels;
  for (uint32_t p : kPixels) pixels += U32(p);
  const std::string body = "MMTF" + std::string("INFO") + U32(76) + info + "MMAP" + U32(16) + pixels;
  return "JIRF" + U32(uint32_t(body.size())) + body;
}

// The same pixels as a 32-bit TGA file (rows bottom-up).
std::string TgaFile() {
  std::string out(18, '\0');
  out[2] = 2, out[12] = 2, out[14] = 2, out[16] = 32, out[17] = 8;
  for (int y = 1; y >= 0; --y)
    for (int x = 0; x < 2; ++x) out += U32(kPixels[y * 2 + x]);
  return out;
}

TEST(GantrelTexturePreview, TexturesAndImagesBecomeOpaqueBitmapsOfTheirPixels) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("gantrel-texpreview-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  fs::create_directories(root / "db" / "thumbs");
  std::ofstream(root / "db" / "thumbs" / "preview.texture", std::ios::binary) << TextureFile();
  std::ofstream(root / "db" / "thumbs" / "preview.tga", std::ios::binary) << TgaFile();
  // Textures described by text files naming their image, in place of texture files.
  std::ofstream(root / "db" / "thumbs" / "described.texture.txt", std::ios::binary) << "Primary=preview.tga\r\n";
  std::ofstream(root / "db" / "thumbs" / "text.texture.txt", std::ios::binary) << "primary=preview.tga\n";
  // No list of the program's own: the types come from the render module through module "*".
  Brov::PluginSystem::SetProgramFolder((root / "bin").c_str());
  KELSetRootPath((root / "db").string().append("/").c_str());
  {
    Brov::Options options;
    options.Parse("-ResourceCaching");
    auto system = std::make_unique<Brov::ResourceSystem>();
    system->Init(&options);
    gantrel::TexturePreviewConverter converter;
    gantrel::RegisterPreviewImageConverter(&converter);
    for (const char* path : {"preview.texture", "preview.tga", "described.texture", "text.texture"}) {
      SCOPED_TRACE(path);
      gantrel::AssetThumbnailQuery query = [path](const KUID&, int, std::string& db, std::string& p) {
        db = "thumbs";
        p = path;
        return 1;
      };
      Brov::Bitmap bitmap;
      ASSERT_EQ(gantrel::LoadAssetPreview(query, KUID(3, 4, 0), bitmap), 1);
      ASSERT_EQ(bitmap.Width(), 2);
      ASSERT_EQ(bitmap.Height(), 2);
      EXPECT_EQ(bitmap.BytesPerPixel(), 4);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
          uint32_t word;
          std::memcpy(&word, bitmap.Row(y) + 4 * x, 4);
          EXPECT_EQ(word, kPixels[y * 2 + x]) << x << "," << y;
        }
    }
    gantrel::UnregisterPreviewImageConverter(&converter);
    FlushResourceCache();
  }
  KELSetRootPath("");
  Brov::PluginSystem::SetProgramFolder(nullptr);
  fs::remove_all(root);
}

}  // namespace
