/*
 * Reads the patch files into memory and turns a record back into its stored bytes. Both readers
 * open through one helper, walk the file entry by entry and stop at the first fault with a log
 * line, so a result of Read means that the whole length was consumed. Lists are filled while the
 * checks are still running, so after Bad they can hold the entries read so far and must not be
 * applied.
 */
#include "PatchFiles.h"

#include <sys/stat.h>

#include "KUIDTables.h"
#include "brov/base/DynamicBuffer.h"
#include "brov/base/Exception.h"
#include "brov/base/files/FilePath.h"
#include "files/TBuffer.h"
#include "files/TFile.h"
#include "index/AssetIndex.h"
#include "log/FerroxLog.h"
#include "platform/FileSystem.h"

namespace kelpatch {

namespace {

// A stored path must stay below whatever root it is later joined to.
bool PathStaysBelowRoot(const Brov::String& path) {
  // An empty path adds nothing to the root, so it passes without a trial join.
  if (!path.Text()[0]) return true;
  Brov::File::Path joined;
  return Brov::File::Path::JoinUnder(joined, "root", path.Text());
}

void LogBad(const std::string& path, uint32_t offset, const char* reason) {
  FerroxLog("Patch> bad patch file '%s' at offset %u: %s", path.c_str(), offset, reason);
}

// A regular file that opens for reading; its length in length.
bool OpenForReading(const std::string& path, TFile& file, uint32_t& length) {
  struct stat st;
  if (::stat(platform::ResolvePath(path.c_str()).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The limit keeps the length within uint32_t and lets the 8-byte steps end without wrapping: the
  // largest accepted length, 0xFFFFFFF0, is itself a multiple of 8.
  if (st.st_size > 0xFFFFFFF0LL) {
    FerroxLog("Patch> patch file too large: '%s'", path.c_str());
    return false;
  }
  file.Open(path.c_str(), 16);
  if (!file.IsOpen()) return false;
  length = static_cast<uint32_t>(st.st_size);
  return true;
}

}  // namespace

const char* PathLeavingRoot(const AssetIndexRec& record) {
  for (const Brov::String* path : {&record.editingPath, &record.originalPath, &record.localPath})
    if (!PathStaysBelowRoot(*path)) return path->Text();
  return nullptr;
}

std::string PatchFilePath(const char* patchDir, const char* name, const char* extension) {
  return std::string(patchDir) + "data/" + name + extension;
}

// The list gives up one reference per record; a slot set to null by whoever took the record is
// skipped.
RecordList::~RecordList() {
  for (AssetIndexRec* record : m_items)
    if (record) record->Release();
}

ReadResult ReadKUIDFile(const std::string& path, std::vector<KUID>& kuids) {
  try {
    TFile file;
    uint32_t length = 0;
    if (!OpenForReading(path, file, length)) return ReadResult::Missing;
    if (length % 8 != 0) {
      // The logged offset is where the incomplete entry starts: for a length of 20 it is 20 - 4 =
      // 16.
      LogBad(path, length - length % 8, "length is not a multiple of 8");
      return ReadResult::Bad;
    }
    KUIDSet seen;
    kuids.reserve(length / 8);
    for (uint32_t offset = 0; offset < length; offset += 8) {
      KUID kuid;
      kuid.Read(file);
      // The length was taken before opening, so a read can still come up short; the check keeps a
      // half-filled KUID out of the list.
      if (file.HadShortRead()) {
        LogBad(path, offset, "cut entry");
        return ReadResult::Bad;
      }
      if (!seen.insert(kuid).second) {
        LogBad(path, offset, "KUID listed twice");
        return ReadResult::Bad;
      }
      kuids.push_back(kuid);
    }
    return ReadResult::Read;
  } catch (const Brov::Exception&) {
    LogBad(path, 0, "read error");
    return ReadResult::Bad;
  }
}

ReadResult ReadRecordFile(const std::string& path, RecordList& records) {
  try {
    TFile file;
    uint32_t length = 0;
    if (!OpenForReading(path, file, length)) return ReadResult::Missing;
    KUIDSet seen;
    uint32_t offset = 0;
    while (offset < length) {
      auto* record = new AssetIndexRec;
      // Listed before it is read, so the list releases the record on each early return and on an
      // exception.
      records.Items().push_back(record);
      if (!ReadAssetIndexRec(file, *record, length)) {
        LogBad(path, offset, "cut record or text past the end");
        return ReadResult::Bad;
      }
      if (!seen.insert(record->kuid).second) {
        LogBad(path, offset, "KUID listed twice");
        return ReadResult::Bad;
      }
      if (PathLeavingRoot(*record)) {
        LogBad(path, offset, "stored path leaves its root");
        return ReadResult::Bad;
      }
      // Records vary in length, so the next one starts wherever the stream now stands.
      offset = file.Tell();
    }
    return ReadResult::Read;
  } catch (const Brov::Exception&) {
    LogBad(path, 0, "read error");
    return ReadResult::Bad;
  }
}

std::string RecordBytes(const AssetIndexRec& record) {
  Brov::DynamicBuffer buffer;
  TBuffer stream(&buffer, false);
  WriteAssetIndexRec(stream, record);
  return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

}  // namespace kelpatch
