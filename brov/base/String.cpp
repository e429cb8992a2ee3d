#include "brov/base/String.h"

#include <cstring>
#include <new>

#include "brov/base/Alloc.h"
#include "brov/base/BulkArena.h"
#include "brov/base/PString.h"

namespace Brov {

namespace {

struct EmptyBlock {
  String::Buffer header;
  char text[4];
};
// Constant-initialised, so it exists before any static initialiser runs.
constinit EmptyBlock gEmpty{{1, 0, 0}, {0, 0, 0, 0}};

// Lengths are 32-bit: no text may come near 4 GiB.
constexpr uint64_t kMaxCapacity = 0xFFFFFF00u;

}  // namespace

String::Buffer* String::EmptyBuffer() { return &gEmpty.header; }

String::Buffer* String::NewBuffer(uint64_t capacity) {
  // Whole sixteens (a capacity copied from a shared block's buffer is odd).
  capacity = (capacity + 15) & ~uint64_t{15};
  if (capacity == 0 || capacity > kMaxCapacity) return nullptr;
  auto* b = static_cast<Buffer*>(Alloc::New(sizeof(Buffer) + capacity));
  if (!b) return nullptr;
  new (&b->refs) std::atomic<int32_t>(1);
  b->capacity = static_cast<uint32_t>(capacity);
  b->length = 0;
  b->Text()[0] = 0;
  return b;
}

void String::Release(Buffer* buffer) {
  // The shared empty buffer (capacity 0) is never counted or freed.
  if (buffer->capacity == 0) return;
  if (buffer->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (buffer->capacity & 1)
    ReleasePacked(buffer);
  else
    Alloc::Delete(buffer);
}

namespace {

// A block of texts that several strings share: this head, then one piece a text: the distance
// from the head to the piece's buffer (four bytes), the buffer and its text, padded to four bytes.
struct PackedHead {
  std::atomic<int32_t> live;  // buffers of the block still held
  uint32_t fromArena;         // the bytes carved from a BulkArena; 0: from Alloc
};

// An odd capacity marks the buffer as a piece; it is the room the piece really has.
uint32_t PackedCapacity(uint32_t length) { return (length + 1) | 1; }

size_t PieceBytes(uint32_t length) { return (4 + sizeof(String::Buffer) + PackedCapacity(length) + 3) & ~size_t{3}; }

}  // namespace

void String::ReleasePacked(Buffer* buffer) {
  uint32_t distance;
  std::memcpy(&distance, reinterpret_cast<char*>(buffer) - 4, 4);
  auto* head = reinterpret_cast<PackedHead*>(reinterpret_cast<char*>(buffer) - distance);
  if (head->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (head->fromArena)
    BulkArena::Give(head, head->fromArena);
  else
    Alloc::Delete(head);
}

void String::PackTogether(String* const* strings, size_t count, BulkArena* arena) {
  // The strings whose text is theirs alone, in a buffer of its own, each buffer once.
  constexpr size_t kMost = 32;
  String* members[kMost];
  size_t n = 0;
  size_t bytes = sizeof(PackedHead);
  for (size_t i = 0; i < count && n < kMost; ++i) {
    String* s = strings[i];
    const Buffer* b = s ? s->buffer_ : nullptr;
    if (!b || b->capacity == 0 || (b->capacity & 1) || b->length == 0 || b->refs.load(std::memory_order_acquire) != 1)
      continue;
    bool again = false;
    for (size_t k = 0; k < n; ++k) again = again || members[k]->buffer_ == b;
    if (again) continue;
    members[n++] = s;
    bytes += PieceBytes(b->length);
  }
  if (n < 2) return;
  void* carved = arena ? arena->Take(bytes) : nullptr;
  auto* head = static_cast<PackedHead*>(carved ? carved : Alloc::New(bytes));
  if (!head) return;
  new (&head->live) std::atomic<int32_t>(static_cast<int32_t>(n));
  head->fromArena = carved ? static_cast<uint32_t>(bytes) : 0;
  char* at = reinterpret_cast<char*>(head + 1);
  for (size_t k = 0; k < n; ++k) {
    Buffer* old = members[k]->buffer_;
    const uint32_t distance = static_cast<uint32_t>(at + 4 - reinterpret_cast<char*>(head));
    std::memcpy(at, &distance, 4);
    auto* b = reinterpret_cast<Buffer*>(at + 4);
    new (&b->refs) std::atomic<int32_t>(1);
    b->capacity = PackedCapacity(old->length);
    b->length = old->length;
    std::memcpy(b->Text(), old->Text(), old->length + 1);
    at += PieceBytes(old->length);
    members[k]->buffer_ = b;
    Alloc::Delete(old);
  }
}

bool String::SetPacked(String* const* strings, const char* const* texts, const uint32_t* lengths, size_t count,
                       BulkArena* arena) {
  size_t bytes = sizeof(PackedHead);
  size_t pieces = 0;
  for (size_t i = 0; i < count; ++i) {
    strings[i]->SetEmpty();
    if (lengths[i] == 0) continue;
    if (lengths[i] >= kMaxCapacity) return false;
    bytes += PieceBytes(lengths[i]);
    ++pieces;
  }
  if (pieces == 0) return true;
  void* carved = arena ? arena->Take(bytes) : nullptr;
  auto* head = static_cast<PackedHead*>(carved ? carved : (pieces >= 2 ? Alloc::New(bytes) : nullptr));
  if (!head) {
    // One text, or no block: buffers of their own.
    for (size_t i = 0; i < count; ++i) {
      if (lengths[i] == 0) continue;
      strings[i]->SetText(texts[i], lengths[i]);
      if (strings[i]->buffer_->length != lengths[i]) return false;
    }
    return true;
  }
  new (&head->live) std::atomic<int32_t>(static_cast<int32_t>(pieces));
  head->fromArena = carved ? static_cast<uint32_t>(bytes) : 0;
  char* at = reinterpret_cast<char*>(head + 1);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t length = lengths[i];
    if (length == 0) continue;
    const uint32_t distance = static_cast<uint32_t>(at + 4 - reinterpret_cast<char*>(head));
    std::memcpy(at, &distance, 4);
    auto* b = reinterpret_cast<Buffer*>(at + 4);
    new (&b->refs) std::atomic<int32_t>(1);
    b->capacity = PackedCapacity(length);
    b->length = length;
    std::memcpy(b->Text(), texts[i], length);
    b->Text()[length] = 0;
    at += PieceBytes(length);
    strings[i]->buffer_ = b;
  }
  return true;
}

bool String::MakeUnique(uint64_t capacity, bool keep) {
  Buffer* old = buffer_;
  if (old->capacity != 0 && old->capacity >= capacity && !IsShared()) return true;
  if (keep && old->capacity > capacity) capacity = old->capacity;
  Buffer* b = NewBuffer(capacity);
  if (!b) return false;
  if (keep) {
    std::memcpy(b->Text(), old->Text(), old->length + 1);
    b->length = old->length;
  }
  buffer_ = b;
  Release(old);
  return true;
}

void String::SetEmpty() {
  Release(buffer_);
  buffer_ = EmptyBuffer();
}

void String::SetText(const char* text, uint64_t n) {
  const auto at = reinterpret_cast<uintptr_t>(text);
  const auto own = reinterpret_cast<uintptr_t>(buffer_->Text());
  const bool inside = buffer_->capacity != 0 && at >= own && at < own + buffer_->capacity;
  if (!inside && buffer_->capacity >= CapacityFor(n) && !IsShared()) {
    // The common refill of a string that is this one's own and big enough: no new buffer.
    std::memcpy(buffer_->Text(), text, n);
    buffer_->Text()[n] = 0;
    buffer_->length = static_cast<uint32_t>(n);
    return;
  }
  if (n > 0 && inside) {
    // The new text is part of the old one: copy it into a new buffer before the old one goes.
    Buffer* b = NewBuffer(CapacityFor(n));
    if (!b) return;
    std::memcpy(b->Text(), text, n);
    b->Text()[n] = 0;
    b->length = static_cast<uint32_t>(n);
    Release(buffer_);
    buffer_ = b;
    return;
  }
  if (!MakeUnique(CapacityFor(n), false)) return;
  std::memcpy(buffer_->Text(), text, n);
  buffer_->Text()[n] = 0;
  buffer_->length = static_cast<uint32_t>(n);
}

String::String() : buffer_(EmptyBuffer()) {}

String::String(const char* text) : buffer_(EmptyBuffer()) {
  if (text) SetText(text, std::strlen(text));
}

String::String(const char* text, int n) : buffer_(EmptyBuffer()) {
  if (!text) return;
  const uint64_t length = n < 0 ? std::strlen(text) : static_cast<uint64_t>(n);
  if (length > 0) SetText(text, length);
}

String::String(const String& other) : buffer_(other.buffer_) {
  if (buffer_->capacity != 0) buffer_->refs.fetch_add(1, std::memory_order_relaxed);
}

String::String(const PString& text) : buffer_(EmptyBuffer()) {
  if (text.Text()) SetText(text.Text(), text.Length());
}

String::String(char c, unsigned int n) : buffer_(EmptyBuffer()) {
  if (n == 0 || !MakeUnique(CapacityFor(n), false)) return;
  std::memset(buffer_->Text(), c, n);
  buffer_->Text()[n] = 0;
  buffer_->length = n;
}

String::~String() { Release(buffer_); }

String& String::operator=(const String& other) {
  Buffer* b = other.buffer_;
  if (b->capacity != 0) b->refs.fetch_add(1, std::memory_order_relaxed);
  Release(buffer_);
  buffer_ = b;
  return *this;
}

String& String::operator=(const PString& text) {
  if (!MakeUnique(CapacityFor(text.Length()), false)) return *this;
  const uint32_t n = text.Length();
  if (n) std::memcpy(buffer_->Text(), text.Text(), n);
  buffer_->Text()[n] = 0;
  buffer_->length = n;
  return *this;
}

String& String::operator=(const char* text) {
  if (!text)
    SetEmpty();
  else
    SetText(text, std::strlen(text));
  return *this;
}

}  // namespace Brov
