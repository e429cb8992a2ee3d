#pragma once
// The three patch files: ".KELDel" holds bare KUIDs (8 bytes each), ".KELAdd" and ".KELPatch"
// hold bare index records in the index file's record form. Readers check a file whole before
// anything is applied: a cut entry, a text running past the end, a KUID listed twice or a
// stored path that would leave its root makes the file bad (false and a log line naming the
// file and the offset).
#include <cstdint>
#include <string>
#include <vector>

#include "index/AssetIndexRec.h"
#include "values/KUID.h"

class TStream;

namespace kelpatch {

// The longest path a joined text may make (the engine's path buffer holds 259 characters).
inline constexpr size_t kLongestPath = 259;

// The first of the record's stored paths (editing, original, local) that would leave the root it
// is joined to (a ':', a ".." part, a leading separator), or null. Records with such a path make
// a patch file bad.
const char* PathLeavingRoot(const AssetIndexRec& record);

// patchDir + "data/" + name + extension.
std::string PatchFilePath(const char* patchDir, const char* name, const char* extension);

// Records read from a patch file; released with the list unless taken.
class RecordList {
 public:
  RecordList() = default;
  ~RecordList();
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;
  std::vector<AssetIndexRec*>& Items() { return m_items; }

 private:
  std::vector<AssetIndexRec*> m_items;
};

// Open results: the file does not open, it opens but is bad, or it was read whole.
enum class ReadResult { Missing, Bad, Read };

ReadResult ReadKUIDFile(const std::string& path, std::vector<KUID>& kuids);
ReadResult ReadRecordFile(const std::string& path, RecordList& records);

// The record's form in the files, for comparing two versions of a record.
std::string RecordBytes(const AssetIndexRec& record);

}  // namespace kelpatch
