#pragma once
// Copy-on-write text: one pointer to a reference-counted buffer that copies share until one
// of them changes it. Brov::AnsiString has the same representation and adds the editing,
// searching, comparing and formatting operations.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Brov {

class PString;
class BulkArena;

class String {
 public:
  // The shared buffer layout: reference count, capacity (bytes for text and terminator),
  // length (terminator excluded), then the text and a zero byte.
  struct Buffer {
    std::atomic<int32_t> refs;
    uint32_t capacity;
    uint32_t length;
    char* Text() { return reinterpret_cast<char*>(this + 1); }
    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
  };

  // Capacity of a buffer made for a text of n bytes: the smallest multiple of 16 that is at
  // least n + 2. A buffer inside a block that several strings share has an odd capacity.
  static constexpr uint64_t CapacityFor(uint64_t length) { return (length + 17) & ~uint64_t{15}; }

  String();
  String(const char* text);  // NOLINT: texts convert from C strings freely
  // n bytes of text; n < 0 takes the text up to its terminator.
  String(const char* text, int n);
  String(const String& other);
  String(const PString& text);  // NOLINT
  String(char c, unsigned int n);
  ~String();

  String& operator=(const String& other);
  String& operator=(const PString& text);
  String& operator=(const char* text);
  // Replaces the text by the n bytes at text, which the caller has measured (no NUL among
  // them): spares the length scan of the assignment from a C string.
  void AssignCounted(const char* text, unsigned int n) {
    // The common refill, inline and without a call: a short text, a buffer of this string's
    // own big enough for it, and text from elsewhere.
    Buffer* b = buffer_;
    const auto at = reinterpret_cast<uintptr_t>(text);
    const auto own = reinterpret_cast<uintptr_t>(b->Text());
    if (n <= kShortText && b->capacity >= CapacityFor(n) && (at + n <= own || at >= own + b->capacity) &&
        b->refs.load(std::memory_order_acquire) == 1) {
      CopyShort(b->Text(), text, n);
      b->Text()[n] = 0;
      b->length = n;
      return;
    }
    SetText(text, n);
  }

  // The text, never null.
  operator const char*() const { return buffer_->Text(); }
  const char* Text() const { return buffer_->Text(); }

  // Moves the texts of the strings that hold theirs alone into one block of memory that they
  // share: a few bytes of bookkeeping a text instead of a block each (for many small texts kept
  // together, such as a record's). Nothing else changes for the strings: a text changed later
  // gets a buffer of its own, and the block is freed once its last text is let go. The caller
  // keeps other threads off the strings meanwhile. With an arena the block is carved from it
  // (from the engine's allocator when the arena cannot give it).
  static void PackTogether(String* const* strings, size_t count, BulkArena* arena = nullptr);
  // Sets each string to its text (lengths[i] bytes at texts[i], held elsewhere than in the
  // strings, no NUL among them), the texts in
  // one shared block as PackTogether leaves them: for records read in bulk, without a buffer of
  // their own first. Empty texts share the empty buffer. When no block can be had the strings
  // get buffers of their own; false when not even those could be had (the strings are then
  // left empty).
  static bool SetPacked(String* const* strings, const char* const* texts, const uint32_t* lengths, size_t count,
                        BulkArena* arena = nullptr);

 protected:
  // The longest text that CopyShort copies.
  static constexpr unsigned int kShortText = 32;
  // Copies n bytes, n at most kShortText, as two overlapping moves (a few single bytes below
  // 4), without a library call.
  static void CopyShort(char* to, const char* from, size_t n) {
    if (n >= 16) {
      char a[16], b[16];
      std::memcpy(a, from, 16);
      std::memcpy(b, from + n - 16, 16);
      std::memcpy(to, a, 16);
      std::memcpy(to + n - 16, b, 16);
    } else if (n >= 8) {
      uint64_t a, b;
      std::memcpy(&a, from, 8);
      std::memcpy(&b, from + n - 8, 8);
      std::memcpy(to, &a, 8);
      std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
      uint32_t a, b;
      std::memcpy(&a, from, 4);
      std::memcpy(&b, from + n - 4, 4);
      std::memcpy(to, &a, 4);
      std::memcpy(to + n - 4, &b, 4);
    } else if (n > 0) {
      const char first = from[0], middle = from[n / 2], last = from[n - 1];
      to[0] = first;
      to[n / 2] = middle;
      to[n - 1] = last;
    }
  }

  // The one buffer every empty string shares; never freed.
  static Buffer* EmptyBuffer();
  // A buffer of the given capacity with count 1, length 0 and an empty text; null when no
  // memory could be had or the capacity cannot be represented.
  static Buffer* NewBuffer(uint64_t capacity);
  static void Release(Buffer* buffer);
  // The last holder of a buffer inside a shared block let it go.
  static void ReleasePacked(Buffer* buffer);

  bool IsShared() const { return buffer_->refs.load(std::memory_order_acquire) != 1; }
  // Makes the buffer this string's own with at least the given capacity, keeping the text or
  // not. False (and nothing changed) when no memory could be had.
  bool MakeUnique(uint64_t capacity, bool keep);
  // Replaces the text by n bytes of text (which may lie inside this string's own buffer).
  void SetText(const char* text, uint64_t n);
  void SetEmpty();

  Buffer* buffer_;
};

}  // namespace Brov
