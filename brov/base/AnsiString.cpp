/*
 * Edits, formats, searches and compares byte text in a counted, zero-terminated buffer that
 * several strings may share. Cutting, inserting and case changes first call MakeUnique, so that
 * other holders of the buffer don't see the change, and leave the text alone when it answers
 * false. Appending, formatted or not, runs through Insert, and Token cuts its piece off with Del.
 * A capacity of 0 marks the empty buffer, which searches and comparisons treat apart from text of
 * length 0.
 */
#include "brov/base/AnsiString.h"

#include <cstring>

#include "brov/base/CaseTables.h"
#include "brov/base/FormatString.h"

namespace Brov {

// The reference lets the caller write, so a shared or empty buffer is replaced before it is handed
// out, even for a mere read.
char& AnsiString::operator[](int i) {
  if (IsShared() || buffer_->capacity == 0) MakeUnique(CapacityFor(buffer_->length), true);
  return buffer_->Text()[i];
}

char& AnsiString::operator[](unsigned int i) { return (*this)[static_cast<int>(i)]; }

void AnsiString::Clear() { SetEmpty(); }

void AnsiString::Assign(const char* text, unsigned int n) {
  if (!text) {
    SetEmpty();
    return;
  }
  SetText(text, strnlen(text, n));
}

void AnsiString::Left(unsigned int n) {
  if (n >= buffer_->length || !MakeUnique(buffer_->capacity, true)) return;
  buffer_->length = n;
  buffer_->Text()[n] = 0;
}

void AnsiString::Right(unsigned int n) {
  // The n >= length test comes first and keeps length - n below from wrapping.
  if (n >= buffer_->length || !MakeUnique(buffer_->capacity, true)) return;
  char* t = buffer_->Text();
  std::memmove(t, t + buffer_->length - n, n);
  t[n] = 0;
  buffer_->length = n;
}

void AnsiString::Del(unsigned int pos, unsigned int count) {
  const uint32_t length = buffer_->length;
  if (count == 0 || pos >= length || !MakeUnique(buffer_->capacity, true)) return;
  // Comparing with length - pos avoids pos + count, which could wrap for a huge count.
  if (count > length - pos) count = length - pos;
  char* t = buffer_->Text();
  // The extra byte is the terminator: Del(1, 2) on "abcdef" moves 4 bytes, "def" and its zero,
  // giving "adef".
  std::memmove(t + pos, t + pos + count, length - pos - count + 1);
  buffer_->length = length - count;
}

void AnsiString::Insert(const char* text, unsigned int pos) {
  if (!text || !*text || pos > buffer_->length) return;
  // Compared as integers, since ordering pointers into unrelated blocks is unspecified.
  const auto at = reinterpret_cast<uintptr_t>(text);
  const auto own = reinterpret_cast<uintptr_t>(buffer_->Text());
  if (buffer_->capacity != 0 && at >= own && at < own + buffer_->capacity) {
    // Inserting a piece of this very text: work from a copy.
    const String copy(text);
    Insert(copy.Text(), pos);
    return;
  }
  const size_t n = std::strlen(text);
  const uint32_t length = buffer_->length;
  // The sum is made in 64 bits so that it cannot wrap before CapacityFor sees it.
  if (!MakeUnique(CapacityFor(uint64_t{length} + n), true)) return;
  char* t = buffer_->Text();
  // The tail moves before the new bytes land on it, terminator included: "bc" into "ad" at 1 moves
  // 2 bytes from 1 to 3.
  std::memmove(t + pos + n, t + pos, length - pos + 1);
  std::memcpy(t + pos, text, n);
  buffer_->length = static_cast<uint32_t>(length + n);
}

AnsiString& AnsiString::operator+=(const char* text) {
  Insert(text, buffer_->length);
  return *this;
}

AnsiString& AnsiString::operator+=(const AnsiString& other) {
  // Appending a string to itself is caught by Insert's test for its own text.
  if (other.buffer_->capacity != 0) Insert(other.Text(), buffer_->length);
  return *this;
}

AnsiString operator+(const AnsiString& left, const AnsiString& right) {
  AnsiString result(left);
  result += right;
  return result;
}

AnsiString operator+(const char* left, const AnsiString& right) {
  AnsiString result(left);
  result += right;
  return result;
}

void AnsiString::ToLower() {
  if (buffer_->length == 0 || !MakeUnique(buffer_->capacity, true)) return;
  ToLowerText(buffer_->Text(), buffer_->length);
}

void AnsiString::ToUpper() {
  if (buffer_->length == 0 || !MakeUnique(buffer_->capacity, true)) return;
  ToUpperText(buffer_->Text(), buffer_->length);
}

void AnsiString::SetFormat(const char* format, va_list args) {
  // Formatted in full before this text changes, so an argument may point into it.
  FormatBuffer text(format, args);
  if (text.Length() == 0)
    SetEmpty();
  else
    SetText(text.Text(), text.Length());
}

void AnsiString::Setf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  SetFormat(format, args);
  va_end(args);
}

// Returns the number of bytes formatted, not the new length.
int AnsiString::Add(const char* format, va_list args) {
  FormatBuffer text(format, args);
  if (text.Length() > 0) Insert(text.Text(), buffer_->length);
  return static_cast<int>(text.Length());
}

int AnsiString::Addf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = Add(format, args);
  va_end(args);
  return n;
}

// Skips leading delimiters, then takes the run up to the next one, which stays for the next call
// to skip: ",a,b" with "," gives "a" and leaves ",b". With null delimiters the whole text is one
// token.
AnsiString AnsiString::Token(const char* delimiters) {
  if (!delimiters) delimiters = "";
  const char* t = buffer_->Text();
  const size_t skip = std::strspn(t, delimiters);
  const size_t token = std::strcspn(t + skip, delimiters);
  // Copied out before Del shifts the bytes under t.
  AnsiString result(t + skip, static_cast<int>(token));
  Del(0, static_cast<unsigned int>(skip + token));
  return result;
}

int AnsiString::Find(unsigned int c, unsigned int start) const {
  if (buffer_->capacity == 0 || start >= buffer_->length) return -1;
  const char* t = buffer_->Text();
  const void* hit = std::memchr(t + start, static_cast<unsigned char>(c), buffer_->length - start);
  return hit ? static_cast<int>(static_cast<const char*>(hit) - t) : -1;
}

int AnsiString::FindText(const char* sub, unsigned int start) const {
  // A start equal to length is allowed here, unlike in Find, so an empty sub is found at the very
  // end.
  if (buffer_->capacity == 0 || !sub || start > buffer_->length) return -1;
  const char* t = buffer_->Text();
  const void* hit = memmem(t + start, buffer_->length - start, sub, std::strlen(sub));
  return hit ? static_cast<int>(static_cast<const char*>(hit) - t) : -1;
}

int AnsiString::FindIgnoreCase(const char* text, unsigned int c, unsigned int start) {
  // Measured first, so the scan cannot begin past the terminator.
  if (!text || start >= std::strlen(text)) return -1;
  const unsigned char lower = ToLowerChar(static_cast<unsigned char>(c));
  const unsigned char upper = ToUpperChar(static_cast<unsigned char>(c));
  for (const auto* p = reinterpret_cast<const unsigned char*>(text) + start; *p; ++p)
    if (*p == lower || *p == upper) return static_cast<int>(p - reinterpret_cast<const unsigned char*>(text));
  return -1;
}

int AnsiString::FindIgnoreCase(const char* text, unsigned int length, const char* sub, unsigned int start) {
  if (!text || !sub) return -1;
  const size_t n = std::strlen(sub);
  if (n == 0) return static_cast<int>(start);
  // The order matters: length - start would wrap if start were greater.
  if (start > length || length - start < n) return -1;
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  const auto* s = reinterpret_cast<const unsigned char*>(sub);
  for (size_t i = start; i + n <= length; ++i) {
    size_t k = 0;
    while (k < n && ToLowerChar(t[i + k]) == ToLowerChar(s[k])) ++k;
    if (k == n) return static_cast<int>(i);
  }
  return -1;
}

// Answers 0 for less, 1 for equal and 2 for greater, not a signed difference: "abc" against "abd"
// gives 0. A null or empty-buffer right side equals an empty buffer and is less than other text.
int AnsiString::CompareWith(const char* text, bool rightIsEmptyBuffer, bool ignoreCase) const {
  const bool rightAbsent = !text || rightIsEmptyBuffer;
  if (buffer_->capacity == 0) return rightAbsent ? 1 : 0;
  if (rightAbsent) return 2;
  const int r = ignoreCase ? CompareTextIgnoreCase(Text(), text) : std::strcmp(Text(), text);
  return r < 0 ? 0 : (r == 0 ? 1 : 2);
}

int AnsiString::Compare(const char* text) const { return CompareWith(text, false, false); }
int AnsiString::Compare(const AnsiString& other) const {
  // The flag carries what the bare pointer cannot show, that the other side is the empty buffer.
  return CompareWith(other.Text(), other.buffer_->capacity == 0, false);
}
int AnsiString::CompareIgnoreCase(const char* text) const { return CompareWith(text, false, true); }
int AnsiString::CompareIgnoreCase(const AnsiString& other) const {
  return CompareWith(other.Text(), other.buffer_->capacity == 0, true);
}

}  // namespace Brov
