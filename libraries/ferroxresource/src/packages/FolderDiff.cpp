/*
 * Writes the difference between two folder trees to a stream as a list of commands, and carries
 * such a list out on a folder. Each command is one byte and an entry name, followed by file data
 * or, for a subfolder, by a nested list with its own end mark. Writer and reader recurse in the
 * same way, so the payloads of both sides must match exactly. Files present on both sides are sent
 * whole, without comparing their contents.
 */
#include "packages/FolderDiff.h"

#include <cstring>
#include <string>
#include <vector>

#include "brov/base/files/FileFind.h"
#include "brov/base/files/FilePath.h"

namespace {

// These values are stored in the stream, so they must keep their meaning. The reader refuses
// anything above kFolder, which therefore has to stay the largest.
enum Command : uint8_t { kEnd = 0, kNewFile = 1, kRemoved = 2, kChanged = 3, kFolder = 4 };

// Texts longer than this cannot be names of a 260-character path.
constexpr uint32_t kLongestName = 260;
constexpr uint32_t kCopyStep = 1u << 20;

bool Exists(const Brov::PString& subst, const char* path) {
  if (subst.Length() == 0) return !(Brov::File::Exists(path) != Brov::File::RES_OK);
  Brov::PString name = subst;
  return !(Brov::File::Exists(name, path) != Brov::File::RES_OK);
}

// False for an empty or overlong result: the writer then passes over the entry, while the reader
// gives up.
bool Join(Brov::File::Path& out, const char* folder, const char* name) {
  out = folder;
  out.AddPath(name);
  return !out.IsEmpty() && !out.IsTooLong();
}

// The names of a folder other than "." and "..", with whether each is a folder.
bool List(const Brov::PString& subst, const char* folder, std::vector<std::pair<std::string, bool>>& out) {
  Brov::File::Path pattern(folder);
  pattern.AddPath("*");
  if (pattern.IsEmpty()) return false;
  try {
    Brov::File::Find find;
    bool found = subst.Length() ? find.Open(pattern, subst) : find.Open(pattern);
    if (!found) return false;
    for (; found; found = find.Next()) {
      if (!std::strcmp(find.name, ".") || !std::strcmp(find.name, "..")) continue;
      out.emplace_back(find.name, find.IsDir());
    }
  } catch (...) {
    return false;
  }
  return true;
}

// The stored length counts the closing zero: "abc" has length 4, and strlen must give 3. A zero
// inside the text makes strlen shorter and the name is refused. The buffer has one spare byte for
// the zero set here.
bool ReadName(TStream& stream, Brov::PString& name) {
  uint32_t length = 0;
  stream.ReadUInt(length);
  if (stream.HadShortRead() || length == 0 || length > kLongestName) return false;
  char buffer[kLongestName + 1];
  if (stream.Read(buffer, length) != length) return false;
  buffer[length] = 0;
  if (std::strlen(buffer) != length - 1) return false;
  name = buffer;
  return IsValidFolderDiffName(buffer);
}

}  // namespace

// A name must be a single path component. Separators, ".." or a drive colon could make the joined
// path point outside the folder being changed.
bool IsValidFolderDiffName(const char* name) {
  if (!name || !*name) return false;
  if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
  return std::strpbrk(name, "/\\:") == nullptr;
}

bool WriteFileToStream(const Brov::PString& subst, const char* path, TStream& stream) {
  stream.WriteUInt(0);
  std::vector<uint8_t> data;
  bool opened = false;
  try {
    Brov::File file;
    if (!(file.Open(subst, path, Brov::File::kModeRead) != Brov::File::RES_OK)) {
      const uint32_t size = file.Size();
      if (size != Brov::File::kUnknownSize) {
        data.resize(size);
        opened = file.Read(data.data(), size, 1) == size;
      }
    }
  } catch (...) {
    opened = false;
  }
  // Bytes of a failed read are dropped and a length of 0 is written, so the reader stays in step
  // with the stream. Only the return value tells this from an empty file.
  if (!opened) data.clear();
  stream.WriteUInt(static_cast<uint32_t>(data.size()));
  if (!data.empty()) stream.Write(data.data(), static_cast<uint32_t>(data.size()));
  return opened;
}

// Puts a version of its own before the one of the file data: a changed file of 5 bytes is stored
// as 0, 0, 5 and the bytes, a new one as 0, 5 and the bytes.
bool WriteFileDiffToStream(const Brov::PString& subst, const char* path, TStream& stream) {
  stream.WriteUInt(0);
  return WriteFileToStream(subst, path, stream);
}

void WriteFolderDiffToStream(const Brov::PString& newSubst, const char* newFolder, const Brov::PString& oldSubst,
                             const char* oldFolder, TStream& stream) {
  std::vector<std::pair<std::string, bool>> entries;
  // A new folder that cannot be listed yields an empty list, so nothing in the old one is marked
  // as removed.
  if (!List(newSubst, newFolder, entries)) {
    stream.WriteByte(kEnd);
    return;
  }
  Brov::File::Path newPath, oldPath;
  for (const auto& [name, isFolder] : entries) {
    if (!Join(newPath, newFolder, name.c_str()) || !Join(oldPath, oldFolder, name.c_str())) continue;
    const Brov::PString text(name.c_str());
    if (isFolder) {
      stream.WriteByte(kFolder);
      stream.Write(text, true);
      // If the old side lacks this folder, the lookups below it find nothing and its files go out
      // as new.
      WriteFolderDiffToStream(newSubst, newPath, oldSubst, oldPath, stream);
    } else if (Exists(oldSubst, oldPath)) {
      stream.WriteByte(kChanged);
      stream.Write(text, true);
      WriteFileDiffToStream(newSubst, newPath, stream);
    } else {
      stream.WriteByte(kNewFile);
      stream.Write(text, true);
      WriteFileToStream(newSubst, newPath, stream);
    }
  }
  std::vector<std::pair<std::string, bool>> old;
  if (List(oldSubst, oldFolder, old)) {
    for (const auto& entry : old) {
      if (!Join(newPath, newFolder, entry.first.c_str()) || Exists(newSubst, newPath)) continue;
      // A removed folder takes one command with its name; its content is not listed.
      stream.WriteByte(kRemoved);
      stream.Write(Brov::PString(entry.first.c_str()), true);
    }
  }
  stream.WriteByte(kEnd);
}

bool ReadFileFromStream(const char* path, TStream& stream) {
  // Starts at a refused value, so that a read which fills in nothing cannot pass as version 0.
  uint32_t version = 1;
  stream.ReadUInt(version);
  if (stream.HadShortRead() || version != 0) return false;
  uint32_t n = 0;
  stream.ReadUInt(n);
  if (stream.HadShortRead()) return false;
  // The length comes from the stream: it must be backed by the bytes that are left.
  const uint32_t position = stream.Tell();
  const uint32_t length = stream.GetLength();
  // Position is compared first so that the subtraction cannot wrap. At position 100 of 150, a
  // length of 60 exceeds the 50 bytes left and is refused before the target is opened.
  if (length < position || n > length - position) return false;
  try {
    Brov::File file;
    if (file.Open(path, Brov::File::kModeWrite) != Brov::File::RES_OK) return false;
    // Copies in steps of at most 1 MiB: 2.5 MiB takes three, the last of half a MiB.
    std::vector<uint8_t> block(n < kCopyStep ? n : kCopyStep);
    for (uint32_t left = n; left;) {
      const uint32_t step = left < kCopyStep ? left : kCopyStep;
      if (stream.Read(block.data(), step) != step) return false;
      if (file.Write(block.data(), step, 1) != step) return false;
      left -= step;
    }
    file.Close();
  } catch (...) {
    return false;
  }
  return true;
}

bool ApplyFileDiffFromStream(const char* path, TStream& stream) {
  uint32_t version = 1;
  stream.ReadUInt(version);
  if (stream.HadShortRead() || version != 0) return false;
  return ReadFileFromStream(path, stream);
}

// Nothing is rolled back on false: commands already carried out stay in effect, and a file may be
// partly written.
bool ApplyFolderDiffFromStream(const char* folder, TStream& stream) {
  Brov::File::Path path;
  Brov::PString name;
  for (;;) {
    uint8_t command = 0xFF;
    if (stream.Read(&command, 1) != 1) return false;
    if (command == kEnd) return true;
    if (command > kFolder) return false;
    if (!ReadName(stream, name) || !Join(path, folder, name)) return false;
    switch (command) {
      case kNewFile:
        if (!ReadFileFromStream(path, stream)) return false;
        break;
      case kRemoved:
        // The command does not say whether the entry is a file or a folder, so Unlink follows when
        // Prune fails. Neither outcome stops the run.
        if (!Brov::File::Prune(path)) Brov::File::Unlink(path);
        break;
      case kChanged:
        if (!ApplyFileDiffFromStream(path, stream)) return false;
        break;
      case kFolder:
        Brov::File::Md(path);
        // The nested call reads up to its own end mark, and this loop goes on with the command
        // after it.
        if (!ApplyFolderDiffFromStream(path, stream)) return false;
        break;
    }
  }
}
