// A resource database in a temporary folder whose types make texture files ("texture"),
// texture text files ("texture.txt") and images ("tga", "bmp") into the texture resources.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "TempFolder.h"
#include "brov/base/files/File.h"
#include "brov/gfx/AsciiTextureResource.h"
#include "brov/gfx/BitmapResource.h"
#include "brov/gfx/TextureResource.h"
#include "brov/hub/PluginSystem.h"
#include "brov/hub/UId.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/load/ResourceType.h"

namespace texturedb {

inline constexpr const char* kGroup = "4C414E80-BBDA-11d4-9AD7-0001025364B8";
// Each row pairs a type name with its id. SetUp writes the rows to plugins.ini in a loop, while
// MakeTypes picks them by index with a fixed resource class, so a new or moved row needs a
// matching edit there.
inline constexpr const char* kTypes[][2] = {
    {"texture", "07DACCA0-2424-11d5-9AD9-0001025364B8"},
    {"texture.txt", "75E05E60-4C54-11d5-9AE6-0001025364B8"},
    {"tga", "4C414E81-BBDA-11d4-9AD7-0001025364B8"},
    {"bmp", "4C414E81-BBDA-11d4-9AD7-0001025364B8"},
};

inline void MakeTypes() {
  using namespace Brov;
  new ResourceType<TextureResource>(PString(kTypes[0][0]), UId(kTypes[0][1]), UId(kGroup));
  new ResourceType<AsciiTextureResource>(PString(kTypes[1][0]), UId(kTypes[1][1]), UId(kGroup));
  new ResourceType<BitmapResource>(PString(kTypes[2][0]), UId(kTypes[2][1]), UId(kGroup));
  new ResourceType<BitmapResource>(PString(kTypes[3][0]), UId(kTypes[3][1]), UId(kGroup));
}

class Database : public Brov::ResourceDatabase {
 public:
  explicit Database(const Brov::PString& name) : ResourceDatabase(name) {}
  // Closes here because a base destructor would run after the Database part is gone, when virtual
  // calls no longer reach it.
  ~Database() override { Close(); }
};

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system(("mkdir -p '" + (folder_ / "bin") + "' '" + (folder_ / "db/sub") + "'").c_str()), 0);
    std::ofstream list(folder_ / "bin/plugins.ini");
    for (const auto& type : kTypes) list << "+Plugin=*:" << type[0] << ":" << type[1] << ":" << kGroup << "\n";
    // Closed explicitly so the buffered lines are in the file before the plugin system is given
    // the folder.
    list.close();
    Brov::PluginSystem::SetProgramFolder((folder_ / "bin").c_str());
    Brov::PluginSystem::SetStaticPluginList(MakeTypes);
    name_ = "texdb" + std::to_string(getpid());
    Brov::File::Subst(Brov::PString(name_.c_str()), (folder_ / "db/").c_str(), true);
    db_ = std::make_unique<Database>(Brov::PString(name_.c_str()));
  }
  void TearDown() override {
    // The database goes first, while the type list and program folder it was opened with are still
    // set.
    db_.reset();
    Brov::PluginSystem::SetStaticPluginList(nullptr);
    Brov::PluginSystem::SetProgramFolder(nullptr);
  }
  // Writes a file below the database's folder.
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / ("db/" + name), std::ios::binary) << bytes;
  }
  // Returns null both when the database gives nothing and when the resource has another type. In
  // the second case the reference is given back here; on success it stays with the caller.
  template <class T>
  T* Get(const char* name) {
    Brov::Resource* r = db_->Get(Brov::PString(name));
    T* typed = dynamic_cast<T*>(r);
    if (r && !typed) r->ReleaseReference();
    return typed;
  }

  testsupport::TempFolder folder_{"brov-texdb"};
  std::string name_;
  std::unique_ptr<Database> db_;
};

// An uncompressed 32-bit TGA file (bottom-up rows) of pixels 0xAARRGGBB, row by row from the top.
inline std::string Tga32(int width, int height, const std::vector<uint32_t>& pixels, bool withAlpha = true) {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = char(width & 255), out[13] = char(width >> 8);
  out[14] = char(height & 255), out[15] = char(height >> 8);
  out[16] = withAlpha ? 32 : 24;
  // The low bits of the descriptor byte give the number of alpha bits. The bit for a top-left
  // origin stays clear, so the file runs bottom-up and the loop below starts at the last row.
  out[17] = withAlpha ? 8 : 0;
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y * width + x)];
      // The bytes go out as blue, green, red, alpha: 0x80102030 becomes 30 20 10 80.
      out += char(p & 255), out += char((p >> 8) & 255), out += char((p >> 16) & 255);
      if (withAlpha) out += char(p >> 24);
    }
  return out;
}

}  // namespace texturedb
