/*
 * Carries asset folders from disk into tag containers and back. AddFolderToPackage turns each
 * accepted file into a raw entry and each sub-folder into a nested container, and
 * ExtractPackageFiles walks that tree to write it out. Both apply the same name rule and the same
 * block layout: plain bytes, or a four-byte length followed by LZSS data. Reading reports problems
 * to the ResultsLog and returns false, while writing returns an error text that is empty on
 * success. Both carry on with the remaining entries after a bad one.
 */
#include "packages/PackageFolder.h"

#include <cstdarg>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "brov/base/files/FileFind.h"
#include "brov/base/files/FilePath.h"
#include "brov/hub/LZSSCompress.h"
#include "database/KELDatabase.h"
#include "platform/CodePage.h"
#include "platform/PathScan.h"

namespace {

constexpr const char* kPackagedTypes[] = {"txt", "bmp", "tga", "chump", "pm",  "im",  "kin",     "wav",
                                          "jpg", "jpeg", "gnd", "ref",  "tso", "obs", "trk", "texture",
                                          "bmk", "dat", "gs",  "gse",   "html", "htm", "evt", "lm",
                                          "mp3", "lst", "pfx", "tfx",   "avi",  "wmv"};

// The coder yields well under 160 bytes per input byte; a length beyond this many times the
// coded bytes cannot be the length of what they decode to.
constexpr uint64_t kMaxExpansion = 256;

const char* kWriteError = "Unable to write content files to disk";
const char* kDamagedData = "Unknown data type encountered. Content package may be damaged";
const char* kDecompressError = "Failed to decompress data. Content package may be damaged";

// fallback: the text when the table has none for the key (else the key and the subject).
void Report(ResultsLog& log, int32_t type, const char* key, const char* subject, const char* fallback = nullptr) {
  Brov::PString text = KELGetInterfaceText(key);
  // An empty text or the key itself coming back means that the table has no entry. Without a
  // fallback the message is then built as, for example, "$kel_package_folder_err %s", with the
  // subject filled in by AddResult.
  if (text.Length() == 0 || text == key) {
    if (fallback) {
      text = fallback;
    } else {
      text = key;
      text += " %s";
    }
  }
  log.AddResult(type, ObjectRef(), text.Text(), subject);
}

struct FolderEntry {
  std::string name;
  bool isFolder;
};

// Reads the whole listing before the caller acts on it. After an exception out may hold part of
// the entries, so it is to be used only when the result is true.
bool ListFolder(const Brov::PString& subst, const char* folder, std::vector<FolderEntry>& out) {
  Brov::File::Path pattern(folder);
  pattern.AddPath("*");
  if (pattern.IsEmpty()) return false;
  try {
    Brov::File::Find find;
    bool found = subst.Length() ? find.Open(pattern, subst) : find.Open(pattern);
    if (!found) return false;
    for (; found; found = find.Next()) {
      // Kept in the list, these two would send the recursive callers back into the same folder or
      // up into its parent.
      if (!std::strcmp(find.name, ".") || !std::strcmp(find.name, "..")) continue;
      out.push_back({find.name, find.IsDir()});
    }
  } catch (...) {
    return false;
  }
  return true;
}

Brov::PString Lower(const char* name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Brov::PString(lower.c_str());
}

// Takes a name of one folder for its copy. Files are named without regard to case, so a name
// that equals one taken before but for case would replace it: refused, with a message.
bool TakeName(std::set<std::string>& taken, const std::string& name, const char* path, ResultsLog& log) {
  // The set holds folded names only: after "Body.tga" has been taken, "body.tga" folds to the same
  // string, the insert fails and the second file is refused.
  std::string folded = name;
  platform::LowerInPlace(folded.data(), folded.size());
  if (taken.insert(folded).second) return true;
  Report(log, ResultsLog::kError, "$kel_package_file_same_name", path,
         "Another file of the folder has this name in other case: %s");
  return false;
}

// folder + name when the name is a safe single component and the result fits a path.
bool JoinPackagePath(Brov::File::Path& out, const char* folder, const char* name) {
  // The dot and separator rules are checked before joining; the checks after it catch a result
  // that came out empty or too long for a path.
  if (!IsSafePackagePath(name)) return false;
  if (!Brov::File::Path::JoinUnder(out, folder, name)) return false;
  return !out.IsEmpty() && !out.IsTooLong();
}

}  // namespace

// Accepts ASCII letters, digits and the punctuation listed below. Separators, colons and bytes
// above 127 are refused, so an accepted name stays a single component. Null and empty names are
// refused too.
bool IsValidPackageFileName(const char* name) {
  if (!name || !*name) return false;
  const size_t n = std::strlen(name);
  // The leading dot rule also covers "." and "..". Since the empty name has already been turned
  // away, name[n - 1] exists.
  if (name[0] == ' ' || name[0] == '.' || name[0] == '~' || name[n - 1] == ' ') return false;
  for (const char* p = name; *p; ++p) {
    const char c = *p;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
    // strchr would also match the terminating zero, but the loop ends before c can be zero.
    if (!std::strchr(" $&'()+,-._~", c)) return false;
  }
  return true;
}

bool IsPackageFileType(const char* path) {
  if (!path) return false;
  const Brov::File::Path p(path);
  for (const char* type : kPackagedTypes)
    if (p.IsExt(type)) return true;
  return false;
}

bool IsSkippedPackageFile(const char* name) {
  if (!name) return false;
  // These two names match in any case, while the two extensions below match only in lower case.
  // The length test keeps name + n - 4 from pointing before the start of a short name.
  if (EqualsNoCase(name, "thumbs.db") || EqualsNoCase(name, "pspbrwse.jbf")) return true;
  const size_t n = std::strlen(name);
  return n >= 4 && (!std::strcmp(name + n - 4, ".imw") || !std::strcmp(name + n - 4, ".gmw"));
}

// Checks a relative path component by component. "a/b" and "a/" pass, and so does an empty path;
// "/a", "a//b" and "a/../b" do not. Null is refused.
bool IsSafePackagePath(const char* path) {
  if (!path) return false;
  const std::string_view text(path);
  if (platform::FindSeparator(text) == 0) return false;
  for (size_t start = 0;;) {
    const size_t end = platform::FindSeparator(text, start);
    const bool last = end == std::string_view::npos;
    // A component made only of dots followed by a separator (or ending the path) names a parent.
    const size_t length = (last ? text.size() : end) - start;
    if (length == 0 && !last) return false;  // two separators in a row
    // strspn stops at the separator or at the end of the text, so it reaches length only when the
    // whole component is dots. For ".." it gives 2 of 2 and the path is refused; for "..a" it
    // gives 2 of 3 and the path passes.
    if (length > 0 && std::strspn(path + start, ".") >= length) return false;
    if (last) return true;
    start = end + 1;
  }
}

// The arguments must match the format as for printf, since they are passed on as a va_list.
Brov::PString FormatPackageError(const char* format, ...) {
  Brov::PString text;
  va_list args;
  va_start(args, format);
  text.Add(format, args);
  va_end(args);
  return text;
}

bool ReadPackageFileData(ACSRawData& data, const Brov::PString& subst, const char* path,
                         const Brov::PString& compression, ResultsLog& log) {
  // Cleared first, so after any failure the caller holds empty data rather than an earlier file's
  // bytes.
  data = ACSRawData();
  std::vector<uint8_t> bytes;
  try {
    Brov::File file;
    if (file.Open(subst, path, Brov::File::kModeRead).Failed()) {
      Report(log, ResultsLog::kError, "$kel_package_file_read_err", path);
      return false;
    }
    const uint32_t n = file.Size();
    // The size is checked before the buffer is made, so an oversized file costs no memory. An
    // empty file is accepted: the read is skipped and the data has length 0.
    if (n == Brov::File::kUnknownSize || n > kMaxPackageFileSize) {
      Report(log, ResultsLog::kError, "$kel_package_file_too_large", path);
      return false;
    }
    bytes.resize(n);
    if (n && file.Read(bytes.data(), n, 1) != n) {
      Report(log, ResultsLog::kError, "$kel_package_file_read_err", path);
      return false;
    }
  } catch (...) {
    Report(log, ResultsLog::kError, "$kel_package_file_read_err", path);
    return false;
  }
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  if (compression.Length() == 0) {
    data = ACSRawData::GetCopy(bytes.data(), n);
    return true;
  }
  if (compression != "LZSS") {
    const char* name = compression.Text();
    Brov::PString text = KELGetInterfaceText("$kel_package_unknown_compression");
    if (text.Length() == 0 || text == "$kel_package_unknown_compression") text = "$kel_package_unknown_compression %s %s";
    log.AddResult(ResultsLog::kError, ObjectRef(), text.Text(), path, name);
    return false;
  }
  // The n + 5 bytes are 4 for the length field and n + 1 for the coder, which is the output limit
  // it is given.
  std::vector<uint8_t> block(static_cast<size_t>(n) + 5);
  Brov::LZSSCompress coder;
  const unsigned int coded = coder.CompressBlock(block.data() + 4, n + 1, bytes.data(), n, 9);
  // The uncoded length is stored with its low byte first: 1000 becomes E8 03 00 00. ExportFile
  // reads it back in the same order and needs it to size its output, so the two must change
  // together.
  for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(n >> (8 * i));
  data = ACSRawData::GetCopy(block.data(), coded + 4);
  return true;
}

// A rejected entry makes the result false but does not stop the loop, so one run logs the problems
// of the whole folder and files still receives the rest. With kPackageEveryFile the skip list and
// the type check do not apply, but the name rule does.
bool AddFolderToPackage(TagContainer& files, const Brov::PString& subst, const char* folder,
                        const Brov::PString& compression, ResultsLog& log, uint32_t flags) {
  std::vector<FolderEntry> entries;
  if (!ListFolder(subst, folder, entries)) {
    Report(log, ResultsLog::kError, "$kel_package_folder_read_err", folder);
    return false;
  }
  bool result = true;
  const bool everyFile = (flags & kPackageEveryFile) != 0;
  std::set<std::string> taken;
  Brov::File::Path path;
  for (const FolderEntry& entry : entries) {
    path = folder;
    path.AddPath(entry.name.c_str());
    if (!IsValidPackageFileName(entry.name.c_str()) || path.IsEmpty()) {
      Report(log, ResultsLog::kError, "$kel_package_file_bad_name", path.IsEmpty() ? entry.name.c_str() : path.Text());
      result = false;
      continue;
    }
    // A package's names are lower case; the copy of an asset's own folder keeps each name as
    // it is.
    const Brov::PString tagName = everyFile ? Brov::PString(entry.name.c_str()) : Lower(entry.name.c_str());
    if (entry.isFolder) {
      // Files and folders share one set, so a folder "Art" and a file "art" in the same place
      // clash as well.
      if (!TakeName(taken, entry.name, path, log)) {
        result = false;
        continue;
      }
      TagContainer sub;
      sub.Create(everyFile);
      // The sub-container is attached even when part of it failed; only the result tells the
      // caller that something is missing.
      if (!AddFolderToPackage(sub, subst, path, compression, log, flags)) result = false;
      files.SetSubContainer(tagName, sub);
      continue;
    }
    if (!everyFile && IsSkippedPackageFile(entry.name.c_str())) continue;
    if (!everyFile && !IsPackageFileType(entry.name.c_str())) {
      // Bit 0 of flags drops files of other types silently; without it they are logged as a
      // warning and make the result false.
      if (flags & 1) continue;
      Report(log, ResultsLog::kWarning, "$kel_package_file_bad_ext", path);
      result = false;
      continue;
    }
    // The name is taken only after the filters above, so a file that is left out cannot block
    // another with the same folded name.
    if (!TakeName(taken, entry.name, path, log)) {
      result = false;
      continue;
    }
    ACSRawData data;
    if (ReadPackageFileData(data, subst, path, compression, log))
      files.SetRawData(tagName, data);
    else
      result = false;
  }
  return result;
}

// Applies the name and type rules to a whole folder tree without reading file contents. Here an
// unlisted type is an error, where AddFolderToPackage logs a warning.
bool ValidatePackageFolder(const Brov::PString& subst, const char* folder, ResultsLog& log) {
  std::vector<FolderEntry> entries;
  if (!ListFolder(subst, folder, entries)) {
    Report(log, ResultsLog::kError, "$kel_package_folder_err", folder);
    return false;
  }
  bool result = true;
  Brov::File::Path path;
  for (const FolderEntry& entry : entries) {
    path = folder;
    path.AddPath(entry.name.c_str());
    const char* subject = path.IsEmpty() ? entry.name.c_str() : path.Text();
    if (!IsValidPackageFileName(entry.name.c_str()) || path.IsEmpty()) {
      Report(log, ResultsLog::kError, "$kel_package_file_bad_name", subject);
      result = false;
    } else if (entry.isFolder) {
      // The recursive call stands left of && so that it runs even after an earlier failure and its
      // problems are logged too.
      result = ValidatePackageFolder(subst, path, log) && result;
    } else if (!IsSkippedPackageFile(entry.name.c_str()) && !IsPackageFileType(entry.name.c_str())) {
      Report(log, ResultsLog::kError, "$kel_package_file_bad_ext", subject);
      result = false;
    }
  }
  return result;
}

// Writes one entry to disk, undoing the layout made by ReadPackageFileData. compression must be
// the value the data was packed with, as nothing in the block names it.
Brov::PString ExportFile(const ACSRawData& data, const char* path, const Brov::PString& compression) {
  try {
    Brov::File file;
    if (file.Open(path, Brov::File::kModeWrite).Failed()) return kWriteError;
    const uint8_t* bytes = data.GetData();
    const uint32_t n = data.GetLength();
    if (compression.Length() == 0) {
      if (n && file.Write(bytes, n, 1) != n) return kWriteError;
      file.Close();
      return Brov::PString();
    }
    if (compression != "LZSS") return "Unknown compression type encountered. Content package may be damaged";
    // The length field and what it claims are outside input: both are bounded before the
    // block is allocated.
    if (n < 4) return kDecompressError;
    const uint32_t length = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    // With n = 104 there are 100 coded bytes, so a length above 25600 is refused; with n = 4 only
    // length 0 passes. The test for n < 4 keeps the subtraction from wrapping, and kMaxExpansion
    // makes the product 64 bits wide.
    if (length > kMaxPackageFileSize || length > kMaxExpansion * (n - 4)) return kDecompressError;
    // The nothrow form gives a null pointer, which is answered with its own message instead of the
    // write error from the catch below. A zero length still allocates one byte.
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[length ? length : 1]);
    if (!out) return "Out of memory";
    Brov::LZSSCompress coder;
    const unsigned int produced = coder.DecompressBlock(out.get(), length, bytes + 4, n - 4);
    // The decoder must yield exactly the announced length; a shorter result is treated as damage
    // and not written.
    if (produced == Brov::LZSSCompress::DecodeError || produced != length) return kDecompressError;
    if (length && file.Write(out.get(), length, 1) != length) return kWriteError;
    file.Close();
  } catch (...) {
    return kWriteError;
  }
  return Brov::PString();
}

// Returns the last error met, or an empty text if there was none. Entries whose names break the
// rule, and unlisted types unless everyType is set, are passed over without an error. The folder
// is made even when files has no chunk.
Brov::PString ExtractPackageFiles(const TagContainer& files, const char* folder, const Brov::PString& compression,
                                  bool everyType) {
  Brov::PString error;
  Brov::File::Md(folder);
  const ACSChunk* chunk = files.GetChunk().Get();
  if (!chunk) return error;
  const int count = files.GetSubTagCount();
  Brov::File::Path path;
  // Children are taken by position: a name given twice names two entries, each written.
  for (int i = 0; i < count; ++i) {
    const Brov::PString name = chunk->GetSubTagName(i);
    if (!IsValidPackageFileName(name.Text())) continue;
    ACSChunkRef child = chunk->GetSubTagAt(i);
    if (!child) continue;
    const int format = child->GetFormat();
    if (format == ACSFormatSoup) {
      // A nested container becomes a sub-folder, made by the recursive call. If its path cannot be
      // formed, that whole branch is left out and its siblings are still written.
      if (!JoinPackagePath(path, folder, name)) {
        error = kWriteError;
        continue;
      }
      const Brov::PString sub = ExtractPackageFiles(TagContainer(child), path, compression, everyType);
      if (sub.Length()) error = sub;
    } else if (format == ACSFormatRaw) {
      if (!everyType && !IsPackageFileType(name.Text())) continue;
      if (!JoinPackagePath(path, folder, name)) {
        error = kWriteError;
        continue;
      }
      const Brov::PString result = ExportFile(ACSRawData::FromChunk(child), path, compression);
      if (result.Length()) error = result;
    } else {
      // An entry that is neither a container nor raw data is reported as damage, but the loop goes
      // on to the remaining ones.
      error = kDamagedData;
    }
  }
  return error;
}
