/*
 * Implements a string handle whose text lives in a shared node of the string table, where equal
 * texts share one node. Making or copying a handle takes a counted reference and Drop gives it
 * back. Edits pass the node to the table, which swaps the handle's reference for one to the node
 * of the new text, so the returned node must be stored.
 */
#include "brov/base/PString.h"

#include <cstring>

#include "brov/base/CaseTables.h"
#include "brov/base/FormatString.h"

namespace Brov {

namespace {

const unsigned char* Bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

// The table, created on first use should a name be made before the kernel's initialiser ran;
// null once it has been destroyed at exit.
PStringCache* Table() { return PString::cache ? PString::cache : PStringCache::Startup(); }

// Byte-wise three-way comparison of two counted texts.
int CompareBytes(const char* a, size_t na, const char* b, size_t nb) {
  // The common length is compared first, then the shorter text sorts first: "ab" comes before
  // "abc".
  const int r = std::memcmp(a, b, na < nb ? na : nb);
  if (r != 0) return r;
  return na < nb ? -1 : (na > nb ? 1 : 0);
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

// A null text leaves the node null, while "" gets a node of length 0. Compare treats the two
// alike, but operator< puts the null node first.
PString::PString(const char* text) : node_(nullptr) {
  if (text)
    if (PStringCache* t = Table()) node_ = t->Create(Bytes(text));
}

PString::PString(const char* text, unsigned int n) : node_(nullptr) {
  if (text)
    if (PStringCache* t = Table()) node_ = t->Create(Bytes(text), static_cast<unsigned int>(strnlen(text, n)));
}

PString::PString(const PString& other) : node_(other.node_) {
  if (node_ && cache) cache->AddRef(node_);
}

PString::~PString() { Drop(); }

void PString::Drop() {
  // The table frees its nodes when it is destroyed at exit, so after that the pointer is only
  // forgotten, never followed.
  if (node_ && cache) cache->Destroy(node_);
  node_ = nullptr;
}

PString& PString::operator=(const PString& other) {
  // Dropping first is harmless for self-assignment: a node survives at count 0.
  Node* n = other.node_;
  // The node was read from other beforehand because in self-assignment Drop clears other.node_
  // too.
  Drop();
  node_ = n;
  if (node_ && cache) cache->AddRef(node_);
  return *this;
}

PString& PString::operator=(PString&& other) noexcept {
  if (this != &other) {
    Node* n = other.node_;
    other.node_ = nullptr;
    Drop();
    node_ = n;
  }
  return *this;
}

PString& PString::operator=(const char* text) {
  Drop();
  if (text)
    if (PStringCache* t = Table()) node_ = t->Create(Bytes(text));
  return *this;
}

void PString::AssignN(const char* text, unsigned int n) {
  Drop();
  if (text)
    if (PStringCache* t = Table()) node_ = t->Create(Bytes(text), static_cast<unsigned int>(strnlen(text, n)));
}

bool PString::Set(const char* text, unsigned int n) {
  AssignN(text, n);
  // False means a text was given but no node could be had for it; a null text counts as success.
  return !text || node_ != nullptr;
}

PString& PString::operator+=(const PString& other) {
  if (!node_) return *this = other;
  if (other.node_ && cache) node_ = cache->Ins(node_, Bytes(other.node_->Text()), node_->length);
  return *this;
}

PString operator+(const PString& left, const char* right) {
  // This copy adds a reference, so the node is held at least twice and Ins works on a fresh node,
  // leaving left unchanged.
  PString result(left);
  if (result.node_ && PString::cache)
    result.node_ = PString::cache->Ins(result.node_, Bytes(right), result.node_->length);
  else if (!result.node_)
    result = right;
  return result;
}

PString operator+(const PString& left, const PString& right) {
  PString result(left);
  result += right;
  return result;
}

PString operator+(const char* left, const PString& right) {
  PString result(right);
  if (result.node_ && PString::cache)
    result.node_ = PString::cache->Ins(result.node_, Bytes(left), 0);
  else if (!result.node_)
    result = left;
  return result;
}

void PString::Setf(const char* format, ...) {
  PStringCache* t = Table();
  if (!t) return;
  va_list args;
  va_start(args, format);
  // Format gives up the old node's reference itself. Calling Drop here as well could take away a
  // count that belongs to another handle. An empty result leaves the node null.
  node_ = t->Format(node_, format, args);
  va_end(args);
}

// Returns the length of the formatted piece, not of the whole string: adding "%d" with 42 returns
// 2. An empty piece changes nothing.
int PString::Add(const char* format, va_list args) {
  FormatBuffer text(format, args);
  if (text.Length() == 0) return 0;
  PStringCache* t = Table();
  if (!t) return 0;
  node_ = node_ ? t->Ins(node_, Bytes(text.Text()), node_->length) : t->Create(Bytes(text.Text()), text.Length());
  return static_cast<int>(text.Length());
}

int PString::Addf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = Add(format, args);
  va_end(args);
  return n;
}

bool PString::operator<(const PString& other) const {
  if (!node_) return other.node_ != nullptr;
  if (!other.node_) return false;
  return CompareBytes(node_->Text(), node_->length, other.node_->Text(), other.node_->length) < 0;
}

int PString::Compare(const char* text) const {
  const char* mine = node_ ? node_->Text() : "";
  const size_t length = node_ ? node_->length : 0;
  if (!text) text = "";
  return Sign(CompareBytes(mine, length, text, std::strlen(text)));
}

int PString::CompareIgnoreCase(const PString& other) const {
  // One node means one text, so nothing need be compared. Different nodes may still match, as
  // "Log" and "LOG" do.
  if (node_ == other.node_) return 0;
  return Sign(CompareTextIgnoreCase(Text(), other.Text()));
}

int PString::CompareIgnoreCase(const char* text) const { return Sign(CompareTextIgnoreCase(Text(), text)); }

bool PString::EqualsIgnoreCase(const PString& other) const {
  if (node_ == other.node_) return true;
  // A null node equals only another null node here, not a node of empty text.
  if (!node_ || !other.node_) return false;
  return CompareTextIgnoreCase(node_->Text(), other.node_->Text()) == 0;
}

}  // namespace Brov
