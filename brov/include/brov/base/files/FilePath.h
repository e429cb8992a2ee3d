#pragma once
// Brov::File::Path: the engine's path value, a fixed 260-character text edited in place.
// '\' and '/' both separate; a "name:" prefix names a drive or a substitution; operations that
// add a separator add '/'.
//
// Paths are bounded: an edit whose result would not fit (more than 259 characters) empties
// the path and marks it too long; later edits keep it so, and file operations refuse the
// empty path, so an overlong path never silently names another file.
#include "brov/base/files/File.h"

namespace Brov {

class File::Path {
 public:
  static constexpr int kCapacity = 260;

  Path() { text_[0] = 0; }
  Path(const char* text) { Assign(text); }  // NOLINT: implicit like a text value
  Path& operator=(const char* text) {
    Assign(text);
    return *this;
  }

  operator const char*() const { return text_; }
  const char* Text() const { return text_; }
  int Length() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  // True when an edit would have made the path longer than it can hold.
  bool IsTooLong() const { return tooLong_; }

  void ReplaceForwardSlashes();
  void ToLower();
  void AddSlash();
  void DelSlash();
  // Appends text plainly, without a separator.
  void Add(const char* text);
  void AddPath(const char* text);
  void AddPathN(const char* text, int n);
  void DelName(bool dropSeparator = false);
  void DelPath();
  void DelFileName();
  void Del(int pos, int count);
  const char* GetExt() const;
  void SetExt(const char* ext);
  bool IsExt(const char* ext) const;
  const char* GetFileName() const { return GetFileName(text_); }
  static const char* GetFileName(const char* path);
  const char* SkipPrefix() const;
  Path ExtractFirstPath();
  void PrevDir();
  bool MakeRelativeTo(const char* path);
  void Normalise();
  void GetCurrentDir();

  // dst = the folder of base followed by rel; a bare word as base is a substitution name.
  static void Join(Path& dst, const char* base, const char* rel);
  // Checked join for names read from archives and packages: refuses an absolute relative
  // path, a drive or substitution prefix and any ".." component (dst is left empty then).
  static bool JoinUnder(Path& dst, const char* root, const char* relative);
  // Wildcard match of a name against a pattern ('*', '?', ';' between alternatives of the
  // last component); dirEnd, when given, receives the name's separator below which the
  // pattern's folder part matched.
  static bool IsSame(const char* name, const char* pattern, const char** dirEnd = nullptr);

 private:
  void Assign(const char* text);
  void SetLength(int n);
  bool Append(const char* text, int n);
  void MarkTooLong();

  char text_[kCapacity];
  int length_ = 0;
  bool tooLong_ = false;
};

}  // namespace Brov
