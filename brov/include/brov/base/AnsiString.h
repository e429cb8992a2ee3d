#pragma once
// The engine's editable text: Brov::String plus editing, searching, comparing and formatting.
// Edits make the buffer this string's own first, so they never disturb other holders.
#include <cstdarg>

#include "brov/base/String.h"

namespace Brov {

class AnsiString : public String {
 public:
  using String::String;
  AnsiString() = default;
  AnsiString(const String& other) : String(other) {}  // NOLINT: shares the buffer
  AnsiString(const AnsiString& other) = default;
  AnsiString& operator=(const AnsiString& other) = default;
  using String::operator=;

  unsigned int Length() const { return buffer_->length; }
  // Length + 1; 0 for a string that holds the shared empty buffer.
  unsigned int Size() const { return buffer_->capacity == 0 ? 0 : buffer_->length + 1; }

  char operator[](int i) const { return buffer_->Text()[i]; }
  char operator[](unsigned int i) const { return buffer_->Text()[i]; }
  // Writable byte; a shared buffer is made this string's own first.
  char& operator[](int i);
  char& operator[](unsigned int i);

  void Clear();
  void Assign(const char* text, unsigned int n);
  void Left(unsigned int n);
  // Keeps the last n bytes.
  void Right(unsigned int n);
  void Del(unsigned int pos, unsigned int count);
  void Insert(const char* text, unsigned int pos);
  AnsiString& operator+=(const char* text);
  AnsiString& operator+=(const AnsiString& other);
  void ToLower();
  void ToUpper();

  void Setf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void SetFormat(const char* format, va_list args);
  int Add(const char* format, va_list args);
  int Addf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The next token: leading delimiters are skipped, the token runs to the next delimiter or
  // the end; both are removed from the front of the text (the ending delimiter stays).
  AnsiString Token(const char* delimiters);

  int Find(unsigned int c, unsigned int start) const;
  int FindText(const char* sub, unsigned int start) const;
  static int FindIgnoreCase(const char* text, unsigned int c, unsigned int start);
  static int FindIgnoreCase(const char* text, unsigned int length, const char* sub, unsigned int start);

  // 0 less, 1 equal, 2 greater. A string holding the shared empty buffer is equal only to a
  // null pointer or another such string, and less than everything else ("" included).
  int Compare(const char* text) const;
  int Compare(const AnsiString& other) const;
  int CompareIgnoreCase(const char* text) const;
  int CompareIgnoreCase(const AnsiString& other) const;

  bool operator==(const char* text) const { return Compare(text) == 1; }
  bool operator!=(const char* text) const { return Compare(text) != 1; }
  bool operator==(const AnsiString& other) const { return Compare(other) == 1; }
  bool operator!=(const AnsiString& other) const { return Compare(other) != 1; }
  bool EqualsIgnoreCase(const char* text) const { return CompareIgnoreCase(text) == 1; }
  bool EqualsIgnoreCase(const AnsiString& other) const { return CompareIgnoreCase(other) == 1; }

  // For tests and diagnostics: the buffer's capacity and how many strings share it.
  unsigned int Capacity() const { return buffer_->capacity; }
  int32_t ShareCount() const { return buffer_->refs.load(std::memory_order_relaxed); }

 private:
  int CompareWith(const char* text, bool rightIsEmptyBuffer, bool ignoreCase) const;
};

AnsiString operator+(const AnsiString& left, const AnsiString& right);
AnsiString operator+(const char* left, const AnsiString& right);

}  // namespace Brov
