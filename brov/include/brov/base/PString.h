#pragma once
// Interned text: a one-pointer handle to a node of the process's string table. Copies are a
// reference-count increment; two non-empty handles hold equal texts exactly when they hold
// the same node. The null handle is the empty string; a node of length 0 (made from "") also
// exists and compares equal to it everywhere except operator< and EqualsIgnoreCase.
#include <cstdarg>

#include "brov/base/PStringCache.h"

namespace Brov {

class PString {
 public:
  using Node = PStringCache::Node;

  // The process's table: null before the kernel has created it and after it was destroyed.
  static PStringCache* cache;

  PString() : node_(nullptr) {}
  PString(const char* text);  // NOLINT: names convert from C strings freely
  PString(const char* text, unsigned int n);
  PString(const PString& other);
  // Takes over the other's reference; the other is left the null handle.
  PString(PString&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
  ~PString();
  // The handle of a node reference the caller owns (one made by PStringCache::CreateBatch),
  // taken over without a count change.
  static PString Adopt(Node* owned) { return PString(owned); }

  PString& operator=(const PString& other);
  PString& operator=(PString&& other) noexcept;
  PString& operator=(const char* text);
  void AssignN(const char* text, unsigned int n);
  // Drops the old text; interns at most n bytes of text. A null text leaves the null handle
  // and gives true; otherwise gives whether a node resulted.
  bool Set(const char* text, unsigned int n);

  unsigned int Length() const { return node_ ? node_->length : 0; }
  // The text; null for the null handle.
  operator const char*() const { return node_ ? node_->Text() : nullptr; }
  const char* Text() const { return node_ ? node_->Text() : nullptr; }
  // The node, whose address identifies the text (hash keys of name tables).
  Node* GetNode() const { return node_; }

  PString& operator+=(const PString& other);
  void Setf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int Add(const char* format, va_list args);
  int Addf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Identity of the interned texts (the null handle and a zero-length node are equal).
  bool operator==(const PString& other) const {
    return node_ == other.node_ || (Length() == 0 && other.Length() == 0);
  }
  bool operator!=(const PString& other) const { return !(*this == other); }
  bool operator==(const char* text) const { return Compare(text) == 0; }
  bool operator!=(const char* text) const { return Compare(text) != 0; }
  // Byte-wise order; the null handle comes before any node.
  bool operator<(const PString& other) const;
  // -1, 0 or 1; the null handle and a zero-length node equal a null or empty text.
  int Compare(const char* text) const;
  // The _stricmp order of the current code page; a null handle equals an empty text.
  int CompareIgnoreCase(const PString& other) const;
  int CompareIgnoreCase(const char* text) const;
  // The same node or texts equal ignoring case; a null handle equals only a null handle.
  bool EqualsIgnoreCase(const PString& other) const;

  friend PString operator+(const PString& left, const char* right);
  friend PString operator+(const PString& left, const PString& right);
  friend PString operator+(const char* left, const PString& right);

 private:
  explicit PString(Node* owned) : node_(owned) {}
  void Drop();

  Node* node_;
};

}  // namespace Brov
