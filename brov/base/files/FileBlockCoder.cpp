// The byte-pair block coder of "CFIL" files. A block of up to 16384 bytes is cut into
// sub-blocks of at most 2048 bytes; each is coded on its own: frequent byte pairs are replaced
// by byte values the sub-block does not use, and the pair table is written before the data.
#include <cstdint>
#include <cstring>

#include "brov/base/Alloc.h"
#include "brov/base/files/File.h"

namespace Brov {

namespace {

constexpr int kSubBlock = 2048;
constexpr int kHashSize = 4096;
constexpr int kMaxChars = 210;
constexpr int kThreshold = 3;

// The coder's work area, taken from the engine allocator for each call.
struct CoderArea {
  uint8_t buffer[kSubBlock + 1];
  uint8_t leftCode[256];
  uint8_t rightCode[256];
  uint8_t left[kHashSize];
  uint8_t right[kHashSize];
  uint8_t count[kHashSize];
  int size;

  int Lookup(uint8_t a, uint8_t b) {
    int index = (a ^ (b << 5)) & (kHashSize - 1);
    while ((left[index] != a || right[index] != b) && count[index] != 0) index = (index + 1) & (kHashSize - 1);
    left[index] = a;
    right[index] = b;
    return index;
  }

  // Fills the sub-block from src; answers the bytes taken.
  int Fill(const uint8_t* src, int available) {
    std::memset(count, 0, sizeof count);
    for (int c = 0; c < 256; ++c) {
      leftCode[c] = static_cast<uint8_t>(c);
      rightCode[c] = 0;
    }
    size = 0;
    int used = 0;
    int taken = 0;
    while (size < kSubBlock && used < kMaxChars && taken < available) {
      uint8_t c = src[taken++];
      if (size > 0) {
        int index = Lookup(buffer[size - 1], c);
        if (count[index] < 255) ++count[index];
      }
      buffer[size++] = c;
      if (!rightCode[c]) {
        rightCode[c] = 1;
        ++used;
      }
    }
    return taken;
  }

  void ReplacePairs() {
    int code = 255;
    for (;;) {
      for (--code; code >= 0; --code)
        if (code == leftCode[code] && !rightCode[code]) break;
      if (code < 0) break;
      int best = 2;
      uint8_t leftCh = 0, rightCh = 0;
      for (int index = 0; index < kHashSize; ++index) {
        if (count[index] > best) {
          best = count[index];
          leftCh = left[index];
          rightCh = right[index];
        }
      }
      if (best < kThreshold) break;
      const uint8_t c = static_cast<uint8_t>(code);
      const int oldSize = size - 1;
      int w = 0, r = 0;
      for (; r < oldSize; ++r) {
        if (buffer[r] == leftCh && buffer[r + 1] == rightCh) {
          if (r > 0) {
            int index = Lookup(buffer[w - 1], leftCh);
            if (count[index] > 1) --count[index];
            index = Lookup(buffer[w - 1], c);
            if (count[index] < 255) ++count[index];
          }
          if (r < oldSize - 1) {
            int index = Lookup(rightCh, buffer[r + 2]);
            if (count[index] > 1) --count[index];
            index = Lookup(c, buffer[r + 2]);
            if (count[index] < 255) ++count[index];
          }
          buffer[w++] = c;
          ++r;
          --size;
        } else {
          buffer[w++] = buffer[r];
        }
      }
      if (r == oldSize) buffer[w] = buffer[r];  // the last byte was not part of a pair
      leftCode[code] = leftCh;
      rightCode[code] = rightCh;
      count[Lookup(leftCh, rightCh)] = 1;
    }
  }

  bool IsPair(int c) const { return c != leftCode[c]; }

  // Writes the pair table, the size and the data at p; false when the output would reach
  // the limit (coding is then abandoned).
  bool Write(uint8_t*& p, const uint8_t* limit) const {
    int c = 0;
    while (c < 256) {
      if (!IsPair(c)) {
        int run = 1;
        ++c;
        while (run < 127 && c < 256 && !IsPair(c)) {
          ++run;
          ++c;
        }
        if (p + 1 >= limit) return false;
        *p++ = static_cast<uint8_t>(run + 127);
        continue;
      }
      const int first = c;
      int entries = 1;
      ++c;
      while (entries < 128 && c < 256 && (IsPair(c) || (c + 1 < 256 && IsPair(c + 1)))) {
        ++entries;
        ++c;
      }
      if (p >= limit) return false;
      *p++ = static_cast<uint8_t>(entries - 1);
      if (p + (entries - 1) + size + 2 >= limit) return false;
      for (int k = first; k < first + entries; ++k) {
        if (p + 2 >= limit) return false;
        *p++ = leftCode[k];
        if (IsPair(k)) *p++ = rightCode[k];
      }
    }
    if (p + size + 2 >= limit) return false;
    *p++ = static_cast<uint8_t>(size >> 8);
    *p++ = static_cast<uint8_t>(size & 0xFF);
    std::memcpy(p, buffer, static_cast<size_t>(size));
    p += size;
    return true;
  }
};

}  // namespace

int File::CompressBlock(void* dst, const void* src, int len) {
  if (len <= 0) return 0;
  if (len > kBlockSize) len = kBlockSize;
  auto* area = static_cast<CoderArea*>(Alloc::New(sizeof(CoderArea)));
  const auto* in = static_cast<const uint8_t*>(src);
  auto* out = static_cast<uint8_t*>(dst);
  bool ok = area != nullptr;
  uint8_t* p = out;
  const uint8_t* limit = out + len;
  int pos = 0;
  while (ok && pos < len) {
    pos += area->Fill(in + pos, len - pos);
    area->ReplacePairs();
    ok = area->Write(p, limit);
  }
  Alloc::Delete(area);
  if (!ok) {
    std::memmove(dst, src, static_cast<size_t>(len));
    return len;
  }
  return static_cast<int>(p - out);
}

int File::DecompressBlock(void* dst, const void* src, int len, int capacity) {
  const auto* in = static_cast<const uint8_t*>(src);
  const uint8_t* end = in + (len > 0 ? len : 0);
  auto* out = static_cast<uint8_t*>(dst);
  int produced = 0;
  uint8_t left[256], right[256];
  // A pair table without loops expands no deeper than the number of codes; anything deeper
  // is damage.
  uint8_t stack[512];
  while (in < end) {
    for (int c = 0; c < 256; ++c) {
      left[c] = static_cast<uint8_t>(c);
      right[c] = 0;
    }
    int c = 0;
    while (c < 256) {
      if (in >= end) return -1;
      int run = *in++;
      if (run > 127) {
        c += run - 127;
        if (c > 256) return -1;
        continue;
      }
      if (c + run + 1 > 256) return -1;
      for (int k = 0; k <= run; ++k, ++c) {
        if (in >= end) return -1;
        left[c] = *in++;
        if (left[c] != c) {
          if (in >= end) return -1;
          right[c] = *in++;
        }
      }
    }
    if (end - in < 2) return -1;
    int size = (in[0] << 8) | in[1];
    in += 2;
    if (end - in < size) return -1;
    for (int i = 0; i < size; ++i) {
      int top = 0;
      stack[top++] = in[i];
      while (top > 0) {
        uint8_t code = stack[--top];
        if (left[code] == code) {
          if (produced >= capacity) return -1;
          out[produced++] = code;
        } else {
          if (top + 2 > static_cast<int>(sizeof stack)) return -1;
          stack[top++] = right[code];
          stack[top++] = left[code];
        }
      }
    }
    in += size;
  }
  return produced;
}

}  // namespace Brov
