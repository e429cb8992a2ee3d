#pragma once
// Handle of a tag-container tree: typed getters that answer the caller's default, setters that
// replace a named value, sub-containers, and reading and writing files in the text form
// (".txt") or the binary form (".chump", ".cdp", ".cdp2") chosen by extension.
#include <cstdint>
#include <vector>

#include "ACSChunk.h"
#include "brov/base/Array.h"
#include "brov/base/PString.h"
#include "values/KUID.h"

using TagFloatArray = Brov::Array<float, 8>;

struct TagColor {
  float r, g, b, a;
};

class TagContainer {
 public:
  TagContainer() = default;
  explicit TagContainer(const ACSChunkRef& chunk) : m_chunk(chunk) {}
  TagContainer(const TagContainer& other) = default;
  TagContainer& operator=(const TagContainer& other) = default;

  void Create(bool allowMixedCase = false);
  void Clear() { m_chunk.Reset(); }
  ACSChunkRef GetChunk() const { return m_chunk; }
  void SetChunk(const ACSChunkRef& chunk) { m_chunk = chunk; }
  ACSChunkRef GetOrCreateChunk();
  void CopyFrom(const TagContainer& other);
  bool IsValid() const;
  bool IsNull() const { return !IsValid(); }
  bool IsModified() const;

  int GetSubTagCount() const;
  Brov::PString GetSubTagName(int index) const;
  int GetSubTagIndex(const Brov::PString& name) const;
  void SortSubTags();
  void SwapSubTags(const ACSChunk* a, const ACSChunk* b);
  bool HasSubTag(const Brov::PString& name) const;
  int GetSubTagFormat(const Brov::PString& name) const;
  TagContainer GetSubContainer(const Brov::PString& name) const;
  TagContainer GetSubContainerAt(int index) const;
  TagContainer GetSubContainerAtConst(int index) const;
  void RemoveSubTag(const Brov::PString& name);
  // The same as RemoveSubTag of each name in turn (a name given twice takes its first two
  // entries), in one pass over an in-memory block however many names are given.
  void RemoveSubTags(const std::vector<Brov::PString>& names);
  void RemoveChunk(const ACSChunk* chunk);

  float GetFloat(const Brov::PString& name, float defaultValue) const;
  int GetInt(const Brov::PString& name, int defaultValue) const;
  bool GetBool(const Brov::PString& name, bool defaultValue) const;
  KUID GetAsKUID(const Brov::PString& name, const KUID& defaultValue) const;
  Brov::PString GetString(const Brov::PString& name) const;
  bool GetFloatArray(const Brov::PString& name, TagFloatArray& out) const;
  uint32_t GetRawWord(const Brov::PString& name) const;
  ACSRawData GetRawData(const Brov::PString& name) const;
  TagColor GetColor(const Brov::PString& name, const TagColor& defaultValue) const;

  void SetInt(const Brov::PString& name, int value);
  void SetBool(const Brov::PString& name, bool value);
  void SetFloat(const Brov::PString& name, float value);
  void SetFloatArray(const Brov::PString& name, const TagFloatArray& values);
  void SetString(const Brov::PString& name, const Brov::PString& value);
  void SetKUID(const Brov::PString& name, const KUID& value);
  void SetRawData(const Brov::PString& name, const ACSRawData& data);
  void SetRawWord(const Brov::PString& name, uint32_t value);
  void SetNull(const Brov::PString& name);
  void SetSubContainer(const Brov::PString& name, TagContainer& other);

  // subst: a substitution name of the engine's files or null/empty; ext overrides the path's
  // own extension when given and not empty.
  bool Read(const char* subst, const char* path, const char* ext = nullptr);
  bool Write(const char* subst, const char* path, const char* ext = nullptr) const;
  bool WriteSafely(const Brov::PString& root, const char* path, const char* ext = nullptr) const;
  bool ReadSafely(const Brov::PString& root, const char* path, const char* ext = nullptr);
  // The owner-only form of WriteSafely, for a file that holds a secret at a path the program
  // chose itself (not one read from outside), wherever the asset database lies: the temporary
  // file beside it is created new with mode 0600 before any byte is written, flushed to disk,
  // then renamed over the target, which so becomes owner-only too (also when it was not).
  bool WriteSafelyOwnerOnly(const char* path, const char* ext = nullptr) const;
  int DebugPrint() const;
  void PrintText() const;
  Brov::PString GetUnusedNumericName() const;

 private:
  // opened, when given, tells whether the file was opened (and so may hold a part written).
  bool WriteMode(const char* subst, const char* path, const char* ext, uint32_t mode, bool* opened = nullptr) const;
  ACSChunkRef Child(const Brov::PString& name) const;
  ACSRawData Converted(const Brov::PString& name, int format) const;
  void Replace(const Brov::PString& name, int format, const ACSRawData& data);

  ACSChunkRef m_chunk;
};

KUID ReadKUIDFromConfig(const char* path);

// The extension of path, or ext when given and not empty (a leading '.' skipped).
bool GetExtension(const char* path, Brov::PString& ext);
bool EqualsNoCase(const char* a, const char* b);
// Rewrites text in place (it only shrinks or keeps its length except for escapes, so it
// works on a copy).
void EscapeText(Brov::PString& text, bool blanks);
void UnescapeText(Brov::PString& text);
