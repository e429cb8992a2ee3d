// The download service's asset list: a gzip-compressed text with one line per asset it offers,
// "<kuid> <class code> <date> <name>". Installed assets learn that the service has them; the
// others get a record of their own so searches can offer them for download.
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <string>

#include "brov/base/DynamicBuffer.h"
#include "files/TBuffer.h"
#include "index/AssetIndex.h"
#include "log/FerroxLog.h"
#include "packages/KELAssetFolderReader.h"
#include "platform/CrtNumbers.h"
#include "platform/FileSystem.h"
#include "search/KELVocabulary.h"

namespace {

// Atomic, so the limit can be set on one thread while a list is parsed on another.
std::atomic<uint64_t> gAssetListLimit{AssetIndex::kAssetListLimit};

void LogGzipError(gzFile file, const char* step) {
  int code = 0;
  const char* text = gzerror(file, &code);
  if (text && *text) FerroxLog("AssetIndex::ParseAssetIndexGZIP> %s: %s", step, text);
}

// The next blank-separated token of a line, moving the cursor past it.
std::string NextToken(const char*& at) {
  while (*at == ' ' || *at == '\t') ++at;
  // At the end of the line start equals the cursor and the token comes back empty, so a line with
  // missing fields still parses.
  const char* start = at;
  while (*at && *at != ' ' && *at != '\t') ++at;
  return std::string(start, at);
}

}  // namespace

// Zero brings back the built-in limit rather than lifting it. A parse loads the value once, so a
// change counts from the next list on.
void AssetIndex::SetAssetListLimit(uint64_t bytes) { gAssetListLimit = bytes ? bytes : kAssetListLimit; }

// Inflates the whole list into memory before parsing any of it, so a read error or an oversized
// list returns false with no record changed.
bool AssetIndex::ParseAssetIndexGZIP(const char* path) {
  if (!path || !*path) return false;
  const std::string real = platform::ResolvePath(path);
  gzFile file = gzopen(real.c_str(), "rb");
  if (!file) {
    FerroxLog("AssetIndex::ParseAssetIndexGZIP> cannot open '%s'", path);
    return false;
  }
  LogGzipError(file, "open");
  const uint64_t limit = gAssetListLimit.load();
  Brov::DynamicBuffer buffer(0, 1 << 20);
  TBuffer stream(&buffer, false);
  static constexpr unsigned kStep = 16384;
  char block[kStep];
  uint64_t total = 0;
  for (;;) {
    const int read = gzread(file, block, kStep);
    LogGzipError(file, "read");
    if (read < 0) {
      gzclose(file);
      return false;
    }
    if (read == 0) break;
    total += static_cast<uint64_t>(read);
    // Checked before the block is written, so the buffer never holds more than the limit however
    // far the file would inflate.
    if (total > limit) {
      FerroxLog("AssetIndex::ParseAssetIndexGZIP> '%s' inflates past %llu bytes; not read", path,
                static_cast<unsigned long long>(limit));
      gzclose(file);
      return false;
    }
    stream.Write(block, static_cast<uint32_t>(read));
  }
  gzclose(file);
  // Writing left the position at the end; the parser reads from the start.
  stream.Seek(0, 0);
  stream.ClearShortRead();
  return ParseAssetIndex(stream);
}

// Takes three tokens and treats the rest of the line as the name, so names may contain blanks: "K
// TEND 1000 Old Tender" gives KUID text K, class TEND, date 1000 and name "Old Tender".
bool AssetIndex::ParseAssetIndex(TStream& stream) {
  while (!stream.Eof()) {
    Brov::String line;
    stream.ReadLine(line);
    const char* at = line.Text();
    if (!*at) continue;
    const std::string kuidText = NextToken(at);
    const std::string code = NextToken(at);
    const std::string date = NextToken(at);
    while (*at == ' ' || *at == '\t') ++at;
    const Brov::String name = KELCleanAssetName(at);
    SetActivityTime();
    const KUID kuid(kuidText.c_str(), true);
    // A line whose first token gives a null KUID is skipped, and the lines after it are still
    // read.
    if (kuid.IsNull()) continue;
    // The cast through 32 bits stops a negative number from being sign-extended: "-1" becomes
    // 4294967295. A missing date gives 0, which counts as unknown below.
    const uint64_t seen = date.empty() ? 0 : static_cast<uint64_t>(static_cast<uint32_t>(platform::CrtStrtol(date.c_str(), nullptr, 10)));
    const Brov::String categoryClass = KELConvertClassCodeToCategoryList("", code.c_str());
    if (AssetIndexRec* record = LookUp(kuid)) {
      record->flags0.Put(AssetIndexRec::ON_DOWNLOAD_SERVICE, true);
      if (record->firstSeen == 0) record->firstSeen = seen;
      // An installed asset keeps its own class and name; the service's texts only replace those of
      // a record that has no files here.
      if (!record->IsInstalled()) {
        record->categoryClass = categoryClass;
        record->userName = name;
        record->UpdateSearchWords();
      }
      continue;
    }
    AssetIndexRec fresh;
    fresh.kuid = kuid;
    fresh.categoryClass = categoryClass;
    fresh.userName = name;
    fresh.flags0.Put(AssetIndexRec::ON_DOWNLOAD_SERVICE, true);
    fresh.firstSeen = seen;
    AddAsset(fresh, TagContainer());
  }
  Touch(1);
  return true;
}
