/*
 * Formats printf-style text either into an object that owns its storage or into a caller's buffer.
 * FormatBuffer tries its inline array first and moves to a heap block only when the text is too
 * long, formatting a second time.
 */
#include "brov/base/FormatString.h"

#include <cstdio>

#include "brov/base/Alloc.h"
#include "platform/CrtNumbers.h"

namespace Brov {

FormatBuffer::FormatBuffer(const char* format, va_list args) : text_(inline_) {
  inline_[0] = 0;
  if (!format) return;
  // The first pass uses up args, so the second needs its own copy.
  va_list again;
  va_copy(again, args);
  // Floats (%e %E %f %g %G) come out as the original runtime wrote them (CrtNumbers.h).
  const int needed = platform::CrtVsnprintf(inline_, kInlineSize, format, args);
  if (needed < 0) {
    inline_[0] = 0;
  } else if (static_cast<size_t>(needed) < kInlineSize) {
    length_ = static_cast<uint32_t>(needed);
  } else {
    // Heap sizes grow by four from 32 KiB; the text must fit with its terminator.
    size_t size = 32768;
    while (size <= static_cast<size_t>(needed) && size < kLargestSize) size *= 4;
    // A needed length of 40000 takes a 131072-byte block. The loop can also stop at its limit with
    // too little room, hence the repeated test.
    if (static_cast<size_t>(needed) < size && (heap_ = static_cast<char*>(Alloc::New(size))) != nullptr) {
      const int written = platform::CrtVsnprintf(heap_, size, format, again);
      if (written == needed) {
        text_ = heap_;
        length_ = static_cast<uint32_t>(written);
      }
    }
    // Without a full heap copy the text becomes empty rather than cut short.
    if (text_ == inline_) inline_[0] = 0;
  }
  va_end(again);
}

FormatBuffer::~FormatBuffer() {
  if (heap_) Alloc::Delete(heap_);
}

int VFormatString(char* buffer, size_t size, const char* format, va_list args) {
  if (!buffer || size == 0) return 0;
  if (!format) {
    buffer[0] = 0;
    return 0;
  }
  const int needed = platform::CrtVsnprintf(buffer, size, format, args);
  if (needed < 0) {
    buffer[0] = 0;
    return 0;
  }
  // On truncation the result is the length kept: 20 characters into 8 bytes gives 7.
  return static_cast<size_t>(needed) < size ? needed : static_cast<int>(size - 1);
}

int FormatString(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = VFormatString(buffer, size, format, args);
  va_end(args);
  return n;
}

}  // namespace Brov
