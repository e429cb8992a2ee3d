/*
 * Gives typed access to one block of named tags and moves whole blocks between memory and disk.
 * Getters find a child by name, convert its bytes to the wanted format and fall back to a default;
 * setters build a new chunk and put it in place of the old entry, making the block first when
 * there is none. Reading and writing choose the text or binary form by extension. The safe writers
 * fill a sibling file with the extension tmp and rename it over the target, and ReadSafely turns
 * to that sibling when the target is missing or fails to read.
 */
#include "tags/TagContainer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "brov/base/DynamicBuffer.h"
#include "brov/base/Exception.h"
#include "brov/base/files/File.h"
#include "brov/base/files/FilePath.h"
#include "files/RootPath.h"
#include "files/TBuffer.h"
#include "files/TFile.h"
#include "log/FerroxLog.h"
#include "log/KernelAssert.h"
#include "platform/FileSystem.h"
#include "tags/ACSConvert.h"
#include "tags/TDBBinaryFile.h"
#include "tags/TDBContainerTag.h"
#include "tags/TagDatabaseFile.h"

namespace {

// None stands for an extension of neither form; reads and writes refuse such a path.
enum class Form { None, Text, Binary };

// Write, creating a new file only (fails when the name exists).
constexpr uint32_t kModeCreateNew = 0x301;

Form FormOf(const char* path, const char* ext) {
  // A given ext wins over the one in path, because GetExtension keeps a string that is not empty
  // and only strips its leading dot: path "a.txt" with ext ".cdp" gives "cdp", so Binary.
  Brov::PString found(ext ? ext : "");
  GetExtension(path, found);
  const char* e = found.Text() ? found.Text() : "";
  if (EqualsNoCase(e, "txt")) return Form::Text;
  if (EqualsNoCase(e, "chump") || EqualsNoCase(e, "cdp") || EqualsNoCase(e, "cdp2")) return Form::Binary;
  return Form::None;
}

}  // namespace

void TagContainer::Create(bool allowMixedCase) {
  // A block that is already there stays as it is, so allowMixedCase counts only when this call
  // makes the block.
  if (!m_chunk) m_chunk = ACSChunkRef::Adopt(new TDBContainerTag(allowMixedCase));
}

ACSChunkRef TagContainer::GetOrCreateChunk() {
  Create(false);
  return m_chunk;
}

void TagContainer::CopyFrom(const TagContainer& other) {
  // Held by a handle of its own: other may be this very container, and the next line replaces
  // m_chunk.
  ACSChunkRef source = other.m_chunk;
  m_chunk = ACSChunkRef::Adopt(new TDBContainerTag(false));
  // With a null or childless source the result is an empty block, not a null handle.
  if (source && source->GetSubTagCount() > 0) CopyChunk(m_chunk, source);
}

bool TagContainer::IsValid() const { return !ACSChunk::IsNull(m_chunk.Get()); }

// Only a TDBBinarySoup can answer that it is unchanged; every other chunk, and no chunk at all,
// counts as modified.
bool TagContainer::IsModified() const {
  const auto* soup = dynamic_cast<const TDBBinarySoup*>(m_chunk.Get());
  return soup ? soup->IsModified() : true;
}

int TagContainer::GetSubTagCount() const { return m_chunk ? m_chunk->GetSubTagCount() : 0; }

Brov::PString TagContainer::GetSubTagName(int index) const {
  return m_chunk ? m_chunk->GetSubTagName(index) : Brov::PString();
}

// Walks the names in order, so the first of several equal names is answered, and -1 when there is
// none.
int TagContainer::GetSubTagIndex(const Brov::PString& name) const {
  const int count = GetSubTagCount();
  for (int i = 0; i < count; ++i) {
    if (m_chunk->GetSubTagName(i) == name) return i;
  }
  return -1;
}

void TagContainer::SortSubTags() {
  if (m_chunk) m_chunk->SortSubTags();
}

void TagContainer::SwapSubTags(const ACSChunk* a, const ACSChunk* b) {
  if (m_chunk) m_chunk->SwapSubTags(a, b);
}

ACSChunkRef TagContainer::Child(const Brov::PString& name) const {
  // Without a block the answer is the shared null chunk, so callers test it with IsNull and not
  // just for an empty handle.
  if (!m_chunk) return ACSChunk::GetNull();
  return static_cast<const ACSChunk*>(m_chunk.Get())->GetSubTag(name);
}

bool TagContainer::HasSubTag(const Brov::PString& name) const { return !ACSChunk::IsNull(Child(name).Get()); }

int TagContainer::GetSubTagFormat(const Brov::PString& name) const {
  ACSChunkRef child = Child(name);
  return child ? child->GetFormat() : 0;
}

// A child that is not a block is treated like a missing one: the caller gets a fresh container and
// not an error.
TagContainer TagContainer::GetSubContainer(const Brov::PString& name) const {
  ACSChunkRef child = Child(name);
  if (child && child->GetFormat() == ACSFormatSoup) return TagContainer(child);
  return TagContainer();
}

TagContainer TagContainer::GetSubContainerAt(int index) const {
  if (!m_chunk) return TagContainer();
  ACSChunkRef child = static_cast<const ACSChunk*>(m_chunk.Get())->GetSubTag(m_chunk->GetSubTagName(index));
  if (child && child->GetFormat() == ACSFormatSoup) return TagContainer(child);
  return TagContainer();
}

TagContainer TagContainer::GetSubContainerAtConst(int index) const {
  if (!m_chunk) return TagContainer();
  ACSChunkRef child = m_chunk->GetSubTag(m_chunk->GetSubTagName(index));
  if (child && child->GetFormat() == ACSFormatSoup) return TagContainer(child);
  return TagContainer();
}

void TagContainer::RemoveSubTag(const Brov::PString& name) {
  if (!m_chunk) return;
  // One call takes out at most one entry. For an in-memory block a name that is not found gives
  // the null chunk here, which its RemoveSubTag ignores.
  ACSChunkRef child = m_chunk->GetSubTag(name);
  m_chunk->RemoveSubTag(child.Get());
}

void TagContainer::RemoveSubTags(const std::vector<Brov::PString>& names) {
  if (!m_chunk || names.empty()) return;
  // An in-memory block takes the whole list in one pass and rebuilds its index at most once, where
  // a call per name would shift the entries and mend the index each time. A name listed twice
  // takes out two entries.
  if (auto* block = dynamic_cast<TDBContainerTag*>(m_chunk.Get())) {
    block->RemoveFirstOfEach(names);
    return;
  }
  for (const Brov::PString& name : names) RemoveSubTag(name);
}

void TagContainer::RemoveChunk(const ACSChunk* chunk) {
  if (m_chunk && chunk) m_chunk->RemoveSubTag(chunk);
}

// Missing children give empty data. The result of Convert is not looked at, so callers must judge
// success by the length of what comes back.
ACSRawData TagContainer::Converted(const Brov::PString& name, int format) const {
  ACSChunkRef child = Child(name);
  if (ACSChunk::IsNull(child.Get())) return ACSRawData();
  ACSRawData out;
  ACSConvert::Convert(child->GetFormat(), ACSRawData::FromChunk(child), format, out);
  return out;
}

float TagContainer::GetFloat(const Brov::PString& name, float defaultValue) const {
  if (!HasSubTag(name)) return defaultValue;
  ACSRawData data = Converted(name, ACSFormatFloat);
  // Exactly one float is accepted: 12 bytes, three floats, give the default just as a failed
  // conversion does.
  if (data.GetLength() != 4) {
#ifdef BROV_CHECKING
    FerroxLog("TagContainer::GetFloat> Failed to convert the tag named '%s' to float", name.Text());
#endif
    return defaultValue;
  }
  float value;
  // Copied bytewise, because data lying inside a file's buffer need not be aligned for a float.
  std::memcpy(&value, data.GetData(), 4);
  return value;
}

int TagContainer::GetInt(const Brov::PString& name, int defaultValue) const {
  if (!HasSubTag(name)) return defaultValue;
  ACSRawData data = Converted(name, ACSFormatInt);
  if (data.GetLength() != 4) {
#ifdef BROV_CHECKING
    FerroxLog("TagContainer::GetInt> Failed to convert tag '%s' to int", name.Text());
#endif
    return defaultValue;
  }
  int32_t value;
  std::memcpy(&value, data.GetData(), 4);
  return value;
}

bool TagContainer::GetBool(const Brov::PString& name, bool defaultValue) const {
  // The default travels through GetInt as 1 or 0, and any stored number other than 0 reads as
  // true.
  return GetInt(name, defaultValue ? 1 : 0) != 0;
}

KUID TagContainer::GetAsKUID(const Brov::PString& name, const KUID& defaultValue) const {
  if (!HasSubTag(name)) return defaultValue;
  ACSRawData data = Converted(name, ACSFormatKUID);
  // A KUID is held as two 32-bit words, 8 bytes, in the order Get64 gives them in SetKUID; Set64
  // below takes them back in that order.
  if (data.GetLength() != 8) {
#ifdef BROV_CHECKING
    FerroxLog("TagContainer::GetAsKUID> Failed to convert tag '%s' to KUID", name.Text());
#endif
    return defaultValue;
  }
  uint32_t words[2];
  std::memcpy(words, data.GetData(), 8);
  KUID kuid;
  kuid.Set64(words);
  return kuid;
}

Brov::PString TagContainer::GetString(const Brov::PString& name) const {
  ACSRawData data = Converted(name, ACSFormatText);
  if (data.GetLength() == 0) return Brov::PString();
  const char* text = reinterpret_cast<const char*>(data.GetData());
  // The text ends at its first zero byte or, when it has none, at the end of the data. The bytes
  // 'a', 'b', 0, 'c' give "ab", and so do 'a', 'b' alone; strlen would run past the end in the
  // second case.
  const void* zero = std::memchr(text, 0, data.GetLength());
  const uint32_t n = zero ? uint32_t(static_cast<const char*>(zero) - text) : data.GetLength();
  return Brov::PString(text, n);
}

bool TagContainer::GetFloatArray(const Brov::PString& name, TagFloatArray& out) const {
  // Emptied before any test, so a false answer never leaves the caller with values of an earlier
  // read.
  out.SetCount(0);
  if (!HasSubTag(name)) return false;
  ACSRawData data = Converted(name, ACSFormatFloat);
  // Only whole floats count: 14 bytes give 3 values, and the last 2 bytes are left out.
  const uint32_t count = data.GetLength() / 4;
  if (count == 0) {
#ifdef BROV_CHECKING
    FerroxLog("! TagContainer::GetFloatArray> tag '%s' does not contain a valid Float Array", name.Text());
#endif
    return false;
  }
  out.Reserve(count);
  out.SetCount(count);
  for (uint32_t i = 0; i < count; ++i) std::memcpy(&out[i], data.GetData() + 4 * i, 4);
  return true;
}

uint32_t TagContainer::GetRawWord(const Brov::PString& name) const {
  ACSRawData data = Converted(name, ACSFormatRaw);
  // Anything but 4 bytes answers 0, so a missing tag and a stored 0 look alike; HasSubTag tells
  // them apart.
  if (data.GetLength() != 4) return 0;
  uint32_t value;
  std::memcpy(&value, data.GetData(), 4);
  return value;
}

// Hands out the bytes in the format they are stored in, with no conversion, unlike the other
// getters.
ACSRawData TagContainer::GetRawData(const Brov::PString& name) const {
  ACSChunkRef child = Child(name);
  if (ACSChunk::IsNull(child.Get())) return ACSRawData();
  return ACSRawData::FromChunk(child);
}

TagColor TagContainer::GetColor(const Brov::PString& name, const TagColor& defaultValue) const {
  TagFloatArray values;
  // Needs at least red, green and blue. Stored values count from 0 to 255 and are scaled to 0 to
  // 1: 255, 51, 0 gives 1, 0.2, 0 with alpha 1, since a fourth value is optional. Values after the
  // fourth are ignored.
  if (!GetFloatArray(name, values) || values.Count() < 3) return defaultValue;
  const float scale = 1.0f / 255.0f;
  return TagColor{values[0] * scale, values[1] * scale, values[2] * scale,
                  values.Count() > 3 ? values[3] * scale : 1.0f};
}

void TagContainer::Replace(const Brov::PString& name, int format, const ACSRawData& data) {
  Create(false);
  // The old entry has to go first: an in-memory block only appends on insert, and a lookup would
  // go on finding the earlier entry. A replaced tag therefore moves to the end of the block.
  RemoveSubTag(name);
  ACSChunkRef chunk = m_chunk->CreateChunk(format, data);
  m_chunk->InsertSubTag(name, chunk);
}

void TagContainer::SetInt(const Brov::PString& name, int value) {
  const int32_t v = value;
  Replace(name, ACSFormatInt, ACSRawData::GetCopy(&v, 4));
}

void TagContainer::SetBool(const Brov::PString& name, bool value) { SetInt(name, value ? 1 : 0); }

void TagContainer::SetFloat(const Brov::PString& name, float value) {
  Replace(name, ACSFormatFloat, ACSRawData::GetCopy(&value, 4));
}

void TagContainer::SetFloatArray(const Brov::PString& name, const TagFloatArray& values) {
  // An empty array removes the tag instead of storing one without data; GetFloatArray answers
  // false and an empty array for it afterwards.
  if (values.Count() == 0) {
    Create(false);
    RemoveSubTag(name);
    return;
  }
  std::vector<float> copy(values.Count());
  for (uint32_t i = 0; i < values.Count(); ++i) copy[i] = values[i];
  Replace(name, ACSFormatFloat, ACSRawData::GetCopy(copy.data(), uint32_t(copy.size() * 4)));
}

void TagContainer::SetString(const Brov::PString& name, const Brov::PString& value) {
  const uint32_t n = value.Length();
  // The terminator is stored with the text, so "abc" takes 4 bytes. An empty string is stored as a
  // tag with no bytes, which GetString reads back as empty.
  Replace(name, ACSFormatText, n ? ACSRawData::GetCopy(value.Text(), n + 1) : ACSRawData());
}

void TagContainer::SetKUID(const Brov::PString& name, const KUID& value) {
  uint32_t words[2];
  value.Get64(words);
  Replace(name, ACSFormatKUID, ACSRawData::GetCopy(words, 8));
}

void TagContainer::SetRawData(const Brov::PString& name, const ACSRawData& data) {
  Replace(name, ACSFormatRaw, data);
}

void TagContainer::SetRawWord(const Brov::PString& name, uint32_t value) {
  Replace(name, ACSFormatRaw, ACSRawData::GetCopy(&value, 4));
}

void TagContainer::SetNull(const Brov::PString& name) { Replace(name, ACSFormatNull, ACSRawData()); }

void TagContainer::SetSubContainer(const Brov::PString& name, TagContainer& other) {
  Create(false);
  // InsertSubTag of an in-memory block ignores a null chunk, so an empty other is given a block
  // first; otherwise the old child would go and nothing would take its place.
  other.Create(false);
  RemoveSubTag(name);
  m_chunk->InsertSubTag(name, other.m_chunk);
}

bool TagContainer::Read(const char* subst, const char* path, const char* ext) {
  if (!path) return false;
  const Form form = FormOf(path, ext);
  if (form == Form::None) {
    FERROX_ASSERT(false, "TagContainer::Read> Unknown file extension");
    return false;
  }
  TFile file;
  if (subst && *subst) {
    file.OpenWithBase(Brov::PString(subst), path, Brov::File::kModeRead);
  } else {
    file.Open(path, Brov::File::kModeReadRaw);
  }
  if (!file.IsOpen()) return false;
  // A coded file found damaged while it is read raises the file's exception: that is damage
  // like any other, answered here (text: false; binary: the empty handle).
  try {
    if (form == Form::Text) {
      TagDatabaseFile::Read(*this, file, false);
    } else {
      // Gives up the loader's reference on every way out, also when Read raises an exception. Data
      // chunks taken from the file hold references of their own, so they may outlive this scope.
      struct Loaded {
        TDBBinaryFile* file = new TDBBinaryFile();
        ~Loaded() { file->Release(); }
      } loaded;
      loaded.file->Read(file);
      ACSChunkRef root = loaded.file->GetRoot();
      // A binary file without a usable root still answers true, with this container left empty;
      // callers tell the two apart with IsValid.
      if (ACSChunk::IsNull(root.Get())) {
        m_chunk.Reset();
      } else {
        m_chunk = root;
      }
    }
    file.Close();
  } catch (const Brov::Exception& e) {
    FerroxLog("TagContainer::Read> damaged file '%s' (%s)", path, e.GetReason());
    // Whatever was loaded before the damage showed is dropped, so no half-read block is left
    // behind.
    m_chunk.Reset();
    return form == Form::Binary;
  }
  return true;
}

bool TagContainer::Write(const char* subst, const char* path, const char* ext) const {
  return WriteMode(subst, path, ext, Brov::File::kModeWrite);
}

bool TagContainer::WriteMode(const char* subst, const char* path, const char* ext, uint32_t mode, bool* opened) const {
  // Cleared before the first return, so the caller can rely on it after any failure. WriteSafely
  // uses it to tell a file this call opened from one that was already there.
  if (opened) *opened = false;
  if (!path) return false;
  const Form form = FormOf(path, ext);
  if (form == Form::None) {
    FERROX_ASSERT(false, "TagContainer::Write> Unknown file extension");
    return false;
  }
  TFile file;
  file.OpenWithBase(Brov::PString(subst ? subst : ""), path, mode);
  if (!file.IsOpen()) return false;
  if (opened) *opened = true;
  // A write that does not land whole raises the file's exception: answered as a failure.
  try {
    bool complete = true;
    if (form == Form::Text) {
      complete = TagDatabaseFile::Write(m_chunk, file);
    } else {
      complete = TDBBinaryFile::WriteContainer(m_chunk, file);
    }
    // Closed inside the try, so that an exception raised while closing also counts as a failed
    // write.
    file.Close();
    return complete;
  } catch (const Brov::Exception& e) {
    FerroxLog("TagContainer::Write> cannot write '%s' (%s)", path, e.GetReason());
    return false;
  }
}

namespace {

// The file a root-relative path names: the database root, the root's folder and the path (or
// an absolute path alone when no folder is given). Anything not strictly below the root is
// refused, since the path may come from outside.
bool UnderRoot(const char* function, const Brov::PString& root, const char* path, std::string& full) {
  Brov::File::Path target;
  if (!KELTargetPath(function, root.Text() ? root.Text() : "", path, target)) return false;
  full = target.Text();
  return true;
}

// For "a.txt" this is "a.tmp", in the same folder. Its extension names no form, so the code that
// writes or reads the file must pass the target's extension along.
Brov::File::Path TemporaryOf(const char* path) {
  Brov::File::Path tmp(path);
  tmp.SetExt("tmp");
  return tmp;
}

}  // namespace

bool TagContainer::WriteSafely(const Brov::PString& root, const char* path, const char* ext) const {
  if (!path || !*path) return false;
  const Brov::File::Path tmp = TemporaryOf(path);
  if (tmp.IsEmpty()) return false;
  const char* folder = root.Text() ? root.Text() : "";
  std::string tmpFull, targetFull;
  // Both names must lie below the root before anything on disk is touched, as the first step after
  // this may delete a file.
  if (!UnderRoot("TagContainer::WriteSafely", root, tmp, tmpFull) ||
      !UnderRoot("TagContainer::WriteSafely", root, path, targetFull))
    return false;
  // A leftover temporary file goes first; the new one must then be ours alone.
  if (platform::PathExists(tmpFull.c_str())) {
    KELPrune(folder, tmp);
    if (platform::PathExists(tmpFull.c_str())) {
      FerroxLog("TagContainer::WriteSafely> cannot remove '%s'", tmpFull.c_str());
      return false;
    }
  }
  // Settled from the target's path: left to itself, WriteMode would find "tmp" in the temporary
  // name and refuse it.
  Brov::PString extension(ext && *ext ? ext : "");
  if (extension.Length() == 0) GetExtension(path, extension);
  // Created new only: a file that appeared meanwhile is not written through. One that did not
  // land whole goes, so that it is never read in place of the target.
  bool opened = false;
  if (!WriteMode(nullptr, tmpFull.c_str(), extension.Text(), kModeCreateNew, &opened)) {
    // When the file could not be opened, the name may belong to someone else's file, which is left
    // alone.
    if (opened) KELPrune(folder, tmp);
    return false;
  }
  // One rename replaces the target, so the target is never missing: the old file until the
  // rename, the new one after it.
  const std::string from = platform::ResolvePath(tmpFull.c_str());
  // std::rename goes straight to the system, past the File classes, so it is given resolved paths.
  const std::string to = platform::ResolvePath(targetFull.c_str());
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    FerroxLog("TagContainer::WriteSafely> cannot replace '%s' (%s)", targetFull.c_str(), std::strerror(errno));
    // The finished temporary file stays here, and ReadSafely can use it if the target is missing
    // or fails to read.
    return false;
  }
  return true;
}

// The same exchange by rename for a path that is not tied to a root, with a file that only its
// owner may read or write from the moment it exists. Here the temporary file is also removed when
// the rename fails.
bool TagContainer::WriteSafelyOwnerOnly(const char* path, const char* ext) const {
  if (!path || !*path) return false;
  const Form form = FormOf(path, ext);
  // Refused before any file is touched, since the steps below delete and create.
  if (form == Form::None) return false;
  const std::string target = platform::ResolvePath(path);
  const std::string tmp = platform::ResolvePath(TemporaryOf(path));
  // A path that itself ends in "tmp" would make both names one, and the unlink below would delete
  // the target.
  if (target.empty() || tmp.empty() || tmp == target) return false;
  // A leftover temporary file goes first (a link goes itself, never what it names).
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) {
    FerroxLog("TagContainer::WriteSafelyOwnerOnly> cannot remove '%s' (%s)", tmp.c_str(), std::strerror(errno));
    return false;
  }
  // O_EXCL makes the call fail if the name has appeared again since the unlink, even as a link, so
  // the descriptor belongs to a file made here.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    FerroxLog("TagContainer::WriteSafelyOwnerOnly> cannot create '%s' (%s)", tmp.c_str(), std::strerror(errno));
    return false;
  }
  // The mode is set whatever the process's mask says, before anything is written.
  const bool owned = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  bool complete = false;
  if (owned) {
    // The file made above is written in place: opened as it exists, neither created nor cut.
    TFile file;
    file.Open(tmp.c_str(), Brov::File::WriteField(Brov::File::kModeWrite));
    if (file.IsOpen()) {
      // A failed write raises the file's exception: answered as a failure, like the others.
      try {
        complete = form == Form::Text ? TagDatabaseFile::Write(m_chunk, file)
                                      : TDBBinaryFile::WriteContainer(m_chunk, file);
        // Flushed before the rename, so that a write error still waiting in a buffer shows while
        // the old target is in place.
        complete = file.GetFile()->Flush() && complete;
        file.Close();
      } catch (const Brov::Exception& e) {
        FerroxLog("TagContainer::WriteSafelyOwnerOnly> cannot write '%s' (%s)", tmp.c_str(), e.GetReason());
        complete = false;
      }
    }
  }
  // The rename is tried only for a complete file; a mode that could not be set or a file that did
  // not open leaves complete false and ends here too.
  if (!complete || std::rename(tmp.c_str(), target.c_str()) != 0) {
    FerroxLog("TagContainer::WriteSafelyOwnerOnly> cannot replace '%s'", target.c_str());
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool TagContainer::ReadSafely(const Brov::PString& root, const char* path, const char* ext) {
  if (!path || !*path) return false;
  const Brov::File::Path tmp = TemporaryOf(path);
  if (tmp.IsEmpty()) return false;
  const char* folder = root.Text() ? root.Text() : "";
  std::string tmpFull, targetFull;
  if (!UnderRoot("TagContainer::ReadSafely", root, tmp, tmpFull) ||
      !UnderRoot("TagContainer::ReadSafely", root, path, targetFull))
    return false;
  Brov::PString extension(ext && *ext ? ext : "");
  if (extension.Length() == 0) GetExtension(path, extension);
  // A target that fails to read is kept: it may be the only copy of the data.
  if (platform::PathExists(targetFull.c_str())) {
    if (Read(nullptr, targetFull.c_str(), extension.Text())) {
      // A target that reads well wins over any leftover, even a finished one whose rename had
      // failed, and the leftover goes.
      if (platform::PathExists(tmpFull.c_str())) KELPrune(folder, tmp);
      return true;
    }
  }
  // The temporary file of an interrupted write: read it, and let it take the target's name
  // when there is no target (an unreadable target stays where it is).
  if (platform::PathExists(tmpFull.c_str())) {
    if (Read(nullptr, tmpFull.c_str(), extension.Text())) {
      // The answer of the rename is not needed: the data is already in memory, and if the rename
      // fails the file keeps its temporary name for the next read.
      if (!platform::PathExists(targetFull.c_str())) KELRename(folder, tmp, path);
      return true;
    }
  }
  return false;
}

// Lists the top level only, each value as text, without going down into child blocks.
int TagContainer::DebugPrint() const {
  const int count = GetSubTagCount();
  for (int i = 0; i < count; ++i) {
    Brov::PString name = GetSubTagName(i);
    Brov::PString value = GetString(name);
    FerroxLog("TagContainer::DebugPrint> %s %s", name.Text() ? name.Text() : "", value.Text() ? value.Text() : "");
  }
  return count;
}

void TagContainer::PrintText() const {
  Brov::DynamicBuffer buffer(512);
  TBuffer stream(&buffer, false);
  TagDatabaseFile::Write(m_chunk, stream);
  // printf reads up to a zero byte, so the text needs one; without it the print could run past the
  // data.
  stream.WriteByte(0);
  std::printf("%s\n", reinterpret_cast<const char*>(buffer.GetData()));
}

// Tries 0, 1, 2 and so on, so gaps are filled first: with "0", "1" and "3" present the answer is
// "2". Nothing is reserved, and a second call gives the same name until a tag is added under it.
// An int needs at most 11 characters and the terminator, which fits the 16.
Brov::PString TagContainer::GetUnusedNumericName() const {
  for (int i = 0;; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", i);
    Brov::PString name(text);
    if (!HasSubTag(name)) return name;
  }
}

KUID ReadKUIDFromConfig(const char* path) {
  if (!path || Brov::File::Exists(path).Failed()) return NULLKUID;
  Brov::File::Path rest(path);
  // The first two parts of the path become the base folder and the rest is opened below it:
  // "a/b/c/d.txt" is read as "c/d.txt" under "a/b".
  Brov::File::Path first = rest.ExtractFirstPath();
  Brov::File::Path second = rest.ExtractFirstPath();
  first.AddPath(second);
  TagContainer container;
  container.Read(first, rest);
  // The result of Read is not tested, because a container without the tag gives NULLKUID as well.
  return container.GetAsKUID("kuid", NULLKUID);
}

// ext is both input and output: a string passed in is the answer, less one leading dot, and path
// is not looked at. Callers that want the extension of path must pass an empty string.
bool GetExtension(const char* path, Brov::PString& ext) {
  if (ext.Length() > 0) {
    const char* e = ext.Text();
    if (*e == '.') ext = Brov::PString(e + 1);
    return true;
  }
  if (!path) {
    FERROX_ASSERT(false, "GetExtension> empty file path!");
    ext = Brov::PString();
    return false;
  }
  // Searches backwards, so the last dot decides: "a.b.txt" gives "txt". A name ending in a dot
  // gives an empty extension but still answers true.
  for (const char* p = path + std::strlen(path); p > path;) {
    --p;
    if (*p == '.') {
      ext = Brov::PString(p + 1);
      return true;
    }
  }
  ext = Brov::PString();
  return false;
}

namespace {
// Both cases of a letter map to 1 to 26, so 'A' and 'a' are both 1. The control characters 0x01 to
// 0x1F would collide with those numbers, so they are moved out to 0xFF, where they compare equal
// to one another.
uint8_t Fold(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return uint8_t(c - 'A' + 1);
  if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 1);
  if (c >= 0x01 && c <= 0x1F) return 0xFF;
  return c;
}
}  // namespace

bool EqualsNoCase(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  const size_t n = std::strlen(a);
  // Equal lengths are required first, which keeps the loop inside both strings. Null counts as the
  // empty string, and only ASCII letters are folded, so UTF-8 letters beyond ASCII must match byte
  // for byte.
  if (n != std::strlen(b)) return false;
  for (size_t i = 0; i < n; ++i) {
    if (Fold(uint8_t(a[i])) != Fold(uint8_t(b[i]))) return false;
  }
  return true;
}

// Makes text fit between quotes on one line: a"b^c followed by CR LF becomes a^Qb^^c^M. With
// blanks set, spaces and tabs turn into underscores, which UnescapeText does not turn back.
void EscapeText(Brov::PString& text, bool blanks) {
  std::string out;
  for (const char* p = text.Text() ? text.Text() : ""; *p; ++p) {
    switch (*p) {
      case '\r': out += "^M"; break;
      // The carriage return of a CR LF pair has already given ^M, and UnescapeText writes both
      // characters for it, so the line feed adds nothing.
      case '\n': break;
      case '^': out += "^^"; break;
      case '"': out += "^Q"; break;
      case ' ':
      case '\t': out += blanks ? '_' : *p; break;
      default: out += *p;
    }
  }
  text = Brov::PString(out.c_str());
}

void UnescapeText(Brov::PString& text) {
  std::string out;
  for (const char* p = text.Text() ? text.Text() : ""; *p; ++p) {
    if (*p != '^') {
      out += *p;
      continue;
    }
    // Each caret is read together with the character after it, in one pass from the left: ^^M
    // gives ^M as plain text and not a line break. An unknown character after a caret is dropped
    // along with it.
    ++p;
    if (*p == '^') out += '^';
    else if (*p == 'M') out += "\r\n";
    else if (*p == 'Q') out += '"';
    // A caret at the very end leaves p on the terminator, and the loop's own step would then carry
    // it past the string.
    if (*p == 0) break;
  }
  text = Brov::PString(out.c_str());
}
