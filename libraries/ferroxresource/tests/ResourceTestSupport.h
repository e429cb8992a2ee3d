#pragma once
// Helpers of the asset database's tests: memory streams, byte listings, a temporary database
// root and configurations served from memory.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "index/AssetIndex.h"
#include "files/RootPath.h"
#include "files/TBuffer.h"
#include "tags/TagContainer.h"
#include "brov/base/DynamicBuffer.h"
#include "TempFolder.h"

namespace ResourceTest {

// A stream over memory; bytes written are read back from the start after Rewind.
struct MemoryStream {
  Brov::DynamicBuffer buffer{0, 4096};
  TBuffer stream{&buffer, false};
  MemoryStream() = default;
  explicit MemoryStream(const std::vector<uint8_t>& bytes) {
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Rewind();
  }
  void Rewind() {
    stream.Seek(0, 0);
    stream.ClearShortRead();
  }
  std::vector<uint8_t> Bytes() const { return {buffer.GetData(), buffer.GetData() + buffer.GetSize()}; }
};

// "0a 0B ..." to bytes; anything after '#' up to the line end is a comment.
inline std::vector<uint8_t> FromHex(const std::string& text) {
  std::vector<uint8_t> out;
  int high = -1;
  bool comment = false;
  for (char c : text) {
    if (c == '#') comment = true;
    if (c == '\n') comment = false;
    if (comment) continue;
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

inline void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A fresh folder made the database root for the test's life.
struct TempRoot {
  testsupport::TempFolder folder{"ferroxresource"};
  std::string path = folder.Path();
  TempRoot() { KELSetRootPath(path.c_str()); }
  ~TempRoot() { KELSetRootPath(""); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Configurations by KUID text, written as tag-container text.
struct MemoryConfigs : KELAssetConfigReader {
  std::map<std::string, TagContainer> configs;
  int reads = 0;
  void Set(const KUID& kuid, const TagContainer& config) { configs[kuid.GetString().Text()] = config; }
  TagContainer ReadAssetConfigFile(const AssetIndexRec& record) override {
    ++reads;
    auto it = configs.find(record.kuid.GetString().Text());
    return it == configs.end() ? TagContainer() : it->second;
  }
  bool UpdateAssetIndexRec(AssetIndexRec& record, const TagContainer& config, bool) override {
    record.userName = config.GetString("username").Text() ? config.GetString("username").Text() : "";
    return true;
  }
};

// An index over tables of its own.
struct PrivateIndex {
  KELPrivateIndexTables tables;
  AssetIndex index{tables.Get()};
};

// A record made with new, as the index takes them.
inline AssetIndexRec* NewRecord(const KUID& kuid, const char* name = "", const char* categoryClass = "") {
  auto* record = new AssetIndexRec();
  record->kuid = kuid;
  record->userName = name;
  record->categoryClass = categoryClass;
  return record;
}

}  // namespace ResourceTest
