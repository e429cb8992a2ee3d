#include "brov/hub/LZSSCompress.h"

#include <bit>
#include <cstring>
#include <new>

#include "brov/base/Alloc.h"
#include "brov/base/ExceptionHandler.h"
#include "platform/Debug.h"

namespace Brov {

namespace {

constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxMatch = 258;
constexpr uint32_t kRunMin = 6;
constexpr uint32_t kGroupBytes = 4144;  // 16 runs of 259 bytes
constexpr uint32_t kStreamOutBytes = 4148;
// A stream codes a position only while a whole match and the hash bytes of every position it
// covers are held beyond it, so that output does not depend on how the input was cut up.
constexpr uint32_t kStreamLookahead = 259;
constexpr uint32_t kStreamSlack = 516;
constexpr uint32_t kNoPos = 0xFFFF;
constexpr int kMainSymbols = 273;
constexpr int kEndSymbol = 272;
constexpr int kUnusedSymbol = 273;
constexpr uint32_t kItemInput = 262;    // no item needs more input than this
constexpr uint32_t kItemOutput = 259;   // nor produces more output
constexpr uint32_t kCarryBytes = 4096;  // compressed input held between stream calls
constexpr uint32_t kDecodeSlack = 1024;
// Bits of a code the decoder looks up at once.
constexpr int kMainTableBits = 8;
constexpr int kDistTableBits = 6;

#if BROV_CHECKING
void CheckFailed(char const* expression, char const* message) {
  ExceptionHandler::AssertInit(__FILE__, __LINE__, expression);
  ExceptionHandler::Assert("%s", message);
}
#endif

void* NewBytes(size_t size) { return Alloc::New(size ? size : 1); }

template <class T>
void DeleteBytes(T*& block) {
  Alloc::Delete(const_cast<void*>(static_cast<void const*>(block)));
  block = nullptr;
}

enum class Item { Ok, End, Fault };

}  // namespace

// Everything a compressor holds while it codes or decodes; released by FreeBuffers.
struct LZSSCompress::Work {
  // Level and window.
  uint32_t level = 0;
  uint32_t ratio = 0;
  uint32_t bits = 0;
  uint32_t window = 0;
  uint32_t escape = 0;
  uint32_t nice = 0;
  uint32_t lowBits = 0;
  bool huffman = false;

  // Coder: the buffer over which the window slides (the caller's input for blocks), hash heads
  // and chain links as 16-bit positions.
  unsigned char const* buf = nullptr;
  unsigned char* windowBuf = nullptr;
  uint32_t bufSize = 0;
  uint32_t held = 0;
  uint32_t pos = 0;
  uint32_t litStart = 0;
  uint16_t* head = nullptr;
  uint16_t* chain = nullptr;
  uint32_t hashShift = 0;
  uint32_t hashMask = 0;
  uint32_t searchLimit = 0;  // longest match looked for

  // Flag groups: the flag word being built, its current bit, and the item bytes it covers.
  uint32_t flagWord = 0;
  uint32_t flagBit = 0;
  unsigned char* group = nullptr;
  uint32_t groupLen = 0;

  // Coded output: the caller's block, or the stream's buffer that is handed on when full.
  unsigned char* out = nullptr;
  uint32_t outCap = 0;
  uint32_t outLen = 0;
  unsigned char* outBuf = nullptr;
  bool stream = false;
  uint32_t bitAcc = 0;
  uint32_t bitCount = 0;
  bool failed = false;
  bool (*flush)(void* context, unsigned char const* data, unsigned int length) = nullptr;
  void* flushContext = nullptr;

  // Decoder input: the caller's block, or the bytes carried between stream calls.
  unsigned char const* in = nullptr;
  uint32_t inLen = 0;
  uint32_t inPos = 0;
  uint32_t inBit = 0;  // next bit of in[inPos] (Huffman)
  unsigned char* carry = nullptr;
  uint32_t readFlag = 0;
  uint32_t readFlagLeft = 0;
  // Decoder output: the caller's block, or the stream's buffer holding the window.
  unsigned char* dst = nullptr;
  uint32_t dstCap = 0;
  uint32_t dstLen = 0;
  unsigned char* dstBuf = nullptr;
  bool headerRead = false;
  bool finished = false;

  HuffTree mainTree;
  HuffTree distTree;
};

namespace {

using Work = LZSSCompress::Work;

bool SetMethod(Work& w, uint32_t level, uint32_t ratio, bool decoding) {
  LZSSRatio const& r = LZSSRatioTable[ratio];
  w.level = level;
  w.ratio = ratio;
  w.bits = r.bits;
  w.window = r.window;
  w.escape = r.lengthEscape;
  w.nice = LZSSModeTable[level].niceLength;
  w.lowBits = r.distanceLowBits;
  w.huffman = LZSSModeTable[level].format == LZSSFormat::Huffman;
  if (!w.huffman) return true;
  if (!w.mainTree.Init(kMainSymbols) || !w.distTree.Init(static_cast<int>(r.distanceSymbols))) return false;
  return !decoding || (w.mainTree.KeepTable(kMainTableBits) && w.distTree.KeepTable(kDistTableBits));
}

// ---------------------------------------------------------------------------------------------
// Coder output

bool FlushOut(Work& w) {
  if (w.outLen == 0) return true;
  const bool ok = w.flush && w.flush(w.flushContext, w.out, w.outLen);
  w.outLen = 0;
  return ok;
}

// Appends n bytes to the coded output. A block that runs out of room fails; a stream hands its
// full buffer on first.
void PutOut(Work& w, unsigned char const* data, uint32_t n) {
  if (w.failed) return;
  if (w.outCap - w.outLen < n && (!w.stream || !FlushOut(w) || w.outCap < n)) {
    w.failed = true;
    return;
  }
  std::memcpy(w.out + w.outLen, data, n);
  w.outLen += n;
}

void WriteGroup(Work& w) {
  if (w.stream && w.outCap - w.outLen < 4 + w.groupLen && !FlushOut(w)) w.failed = true;
  const unsigned char word[4] = {static_cast<unsigned char>(w.flagWord), static_cast<unsigned char>(w.flagWord >> 8),
                                 static_cast<unsigned char>(w.flagWord >> 16),
                                 static_cast<unsigned char>(w.flagWord >> 24)};
  PutOut(w, word, 4);
  PutOut(w, w.group, w.groupLen);
  w.flagWord = 0;
  w.flagBit = 0;
  w.groupLen = 0;
}

inline void FlagSet(Work& w) { w.flagWord |= 1u << w.flagBit; }

inline void FlagNext(Work& w) {
  if (++w.flagBit == 32) WriteGroup(w);
}

inline void GroupByte(Work& w, uint32_t value) { w.group[w.groupLen++] = static_cast<unsigned char>(value); }

// Huffman bits: held in a 32-bit accumulator and written 16 at a time, low byte first.
void PutBits(Work& w, uint32_t value, uint32_t count) {
  w.bitAcc |= value << w.bitCount;
  w.bitCount += count;
  if (w.bitCount > 15) {
    const unsigned char pair[2] = {static_cast<unsigned char>(w.bitAcc), static_cast<unsigned char>(w.bitAcc >> 8)};
    PutOut(w, pair, 2);
    w.bitAcc >>= 16;
    w.bitCount -= 16;
  }
}

// A symbol's code: the branch bits from the root down to its leaf.
void PutCode(Work& w, HuffTree const& tree, int symbol) {
  unsigned char path[1024];
  uint32_t depth = 0;
  for (HuffTreeInd node = tree.leafOf[symbol]; node != tree.root && depth < sizeof path; node = tree.parents[node])
    path[depth++] = static_cast<unsigned char>(node & 1);
  while (depth > 0) {
    uint32_t value = 0;
    uint32_t count = 0;
    while (depth > 0 && count < 16) value |= static_cast<uint32_t>(path[--depth]) << count++;
    PutBits(w, value, count);
  }
}

// ---------------------------------------------------------------------------------------------
// Emitters

void EmitLiteral(Work& w, unsigned char byte) {
  if (w.huffman) {
    PutCode(w, w.mainTree, byte);
    w.mainTree.Update(byte);
  } else if (w.ratio > 0) {
    FlagNext(w);
    GroupByte(w, byte);
    FlagNext(w);
  } else {
    GroupByte(w, byte);
    FlagNext(w);
  }
}

// Pending literals; the flag format with a window of ratio 1 or 2 writes six or more as a run.
void EmitLiterals(Work& w, unsigned char const* bytes, uint32_t count) {
  while (count > 0 && !w.failed) {
    const uint32_t chunk = count < kMaxMatch ? count : kMaxMatch;
    if (!w.huffman && w.ratio > 0 && chunk >= kRunMin) {
      FlagNext(w);
      FlagSet(w);
      GroupByte(w, chunk - kMinMatch);
      std::memcpy(w.group + w.groupLen, bytes, chunk);
      w.groupLen += chunk;
      FlagNext(w);
    } else {
      for (uint32_t i = 0; i < chunk; ++i) EmitLiteral(w, bytes[i]);
    }
    bytes += chunk;
    count -= chunk;
  }
}

void EmitMatch(Work& w, uint32_t length, uint32_t dist) {
  const uint32_t v = length - kMinMatch;
  if (w.huffman) {
    uint32_t k = 15;
    while (LZSSLengthCodes[k].base > v) --k;
    PutCode(w, w.mainTree, static_cast<int>(256 + k));
    w.mainTree.Update(static_cast<int>(256 + k));
    PutBits(w, v - LZSSLengthCodes[k].base, LZSSLengthCodes[k].extraBits);
    const uint32_t high = dist >> w.lowBits;
    PutCode(w, w.distTree, static_cast<int>(high));
    w.distTree.Update(static_cast<int>(high));
    PutBits(w, dist & ((1u << w.lowBits) - 1), w.lowBits);
  } else if (w.ratio > 0) {
    FlagSet(w);
    const uint32_t word = ((v < w.escape ? v : w.escape) << w.bits) | dist;
    GroupByte(w, word & 0xFF);
    GroupByte(w, word >> 8);
    if (v >= w.escape) GroupByte(w, v);
    FlagNext(w);
  } else {
    FlagSet(w);
    FlagNext(w);
    if (v < 7) {
      if (v & 1) FlagSet(w);
      FlagNext(w);
      if (v & 2) FlagSet(w);
      FlagNext(w);
      if (v & 4) FlagSet(w);
    } else {
      FlagSet(w);
      FlagNext(w);
      FlagSet(w);
      FlagNext(w);
      FlagSet(w);
      GroupByte(w, v);
    }
    GroupByte(w, dist);
    FlagNext(w);
  }
}

// Ends the data: the end symbol and padding to 16 bits, or the last partial group.
void EndData(Work& w) {
  if (w.huffman) {
    PutCode(w, w.mainTree, kEndSymbol);
    if (w.bitCount > 0) PutBits(w, 0, 16 - w.bitCount);
  } else if (w.flagBit > 0) {
    WriteGroup(w);
  }
}

// ---------------------------------------------------------------------------------------------
// Match finding

bool SetupCoder(Work& w, uint32_t bufSize) {
  w.bufSize = bufSize;
  w.hashShift = bufSize < 2000 ? 3 : (bufSize > 23999 ? 5 : 4);
  w.hashMask = 0xFFFFu >> (16 - 3 * w.hashShift);
  w.head = static_cast<uint16_t*>(NewBytes((w.hashMask + 1) * sizeof(uint16_t)));
  w.chain = static_cast<uint16_t*>(NewBytes(bufSize * sizeof(uint16_t)));
  w.group = static_cast<unsigned char*>(NewBytes(kGroupBytes));
  if (!w.head || !w.chain || !w.group) return false;
  std::memset(w.head, 0xFF, (w.hashMask + 1) * sizeof(uint16_t));
  std::memset(w.chain, 0xFF, bufSize * sizeof(uint16_t));
  w.pos = w.litStart = 0;
  w.flagWord = w.flagBit = w.groupLen = 0;
  w.bitAcc = w.bitCount = 0;
  w.failed = false;
  return true;
}

// The hash of the three bytes at p; the widths chosen keep all of the third byte, so equal
// hashes and equal first two bytes mean equal first three bytes.
inline uint32_t HashAt(Work const& w, uint32_t p) {
  return ((static_cast<uint32_t>(w.buf[p]) << (2 * w.hashShift)) ^ (static_cast<uint32_t>(w.buf[p + 1]) << w.hashShift) ^
          w.buf[p + 2]) &
         w.hashMask;
}

inline void Insert(Work& w, uint32_t p) {
  const uint32_t h = HashAt(w, p);
  w.chain[p] = w.head[h];
  w.head[h] = static_cast<uint16_t>(p);
}

inline uint16_t SlidePos(uint16_t position, uint32_t d) {
  return position == kNoPos || position < d ? static_cast<uint16_t>(kNoPos) : static_cast<uint16_t>(position - d);
}

// Moves the window forward by d: streams move their bytes, blocks their start.
void Slide(Work& w, uint32_t d) {
  if (w.stream)
    std::memmove(w.windowBuf, w.windowBuf + d, w.held - d);
  else
    w.buf += d;
  w.held -= d;
  w.pos -= d;
  w.litStart -= d;
  for (uint32_t i = 0; i <= w.hashMask; ++i) w.head[i] = SlidePos(w.head[i], d);
  const uint32_t keep = w.bufSize - d;
  for (uint32_t i = 0; i < keep; ++i) w.chain[i] = SlidePos(w.chain[i + d], d);
  std::memset(w.chain + keep, 0xFF, d * sizeof(uint16_t));
}

// The longest match for p along the hash chain starting at c; nearer candidates win ties.
uint32_t FindMatch(Work const& w, uint32_t p, uint32_t c, uint32_t& matchPos) {
  unsigned char const* b = w.buf;
  uint32_t maxLen = w.bufSize - p < w.held - p ? w.bufSize - p : w.held - p;
  if (maxLen > w.searchLimit) maxLen = w.searchLimit;
  const uint32_t stop = w.nice < maxLen ? w.nice : maxLen;
  uint32_t best = 2;
  for (; c != kNoPos && c + w.window > p; c = w.chain[c]) {
    if (b[c] != b[p] || b[c + best] != b[p + best] || b[c + 1] != b[p + 1]) continue;
    if (b[c + 2] != b[p + 2]) {
#if BROV_CHECKING
      CheckFailed("ASSERT( currChain[-1] == src[2] )", "Error in hashTbl");
#endif
      continue;
    }
    uint32_t k = 3;
    while (k < maxLen && b[c + k] == b[p + k]) ++k;
    if (k > best) {
      best = k;
      matchPos = c;
      if (best >= stop) break;
    }
  }
  return best > 2 ? best : 0;
}

// Codes while more input than the lookahead is held.
void CodeLoop(Work& w, uint32_t lookahead) {
  while (!w.failed && w.held - w.pos > lookahead) {
    uint32_t p = w.pos;
    if (w.held - p > 2) {
      if (p - w.litStart > kMaxMatch - 1) {
        EmitLiterals(w, w.buf + w.litStart, p - w.litStart);
        w.litStart = p;
      }
      if (p >= 2 * w.window) {
        Slide(w, p - w.window);
        p = w.pos;
      }
      const uint32_t h = HashAt(w, p);
      const uint32_t c = w.head[h];
      w.chain[p] = static_cast<uint16_t>(c);
      w.head[h] = static_cast<uint16_t>(p);
      uint32_t matchPos = 0;
      const uint32_t length = c != kNoPos && c + w.window > p ? FindMatch(w, p, c, matchPos) : 0;
      if (length >= kMinMatch) {
        EmitLiterals(w, w.buf + w.litStart, p - w.litStart);
        const uint32_t dist = p - matchPos;
        uint32_t consumed = 0;
        uint32_t rest = length;
        while (rest > kMaxMatch) {
          EmitMatch(w, kMaxMatch, dist);
          consumed += kMaxMatch;
          rest -= kMaxMatch;
        }
        if (rest >= kMinMatch) {
          EmitMatch(w, rest, dist);
          consumed += rest;
        }
        for (uint32_t q = p + 1; q < p + consumed && w.held - q >= 3; ++q) Insert(w, q);
        w.pos = p + consumed;
        w.litStart = w.pos;
        continue;
      }
    }
    w.pos = p + 1;
  }
}

void FinishCoding(Work& w) {
  CodeLoop(w, 0);
  EmitLiterals(w, w.buf + w.litStart, w.held - w.litStart);
  w.litStart = w.held;
  EndData(w);
}

// ---------------------------------------------------------------------------------------------
// Decoding

inline uint32_t InputLeft(Work const& w) { return w.inLen - w.inPos; }

// Next flag bit: 0 or 1; -1 when the input ended where a new flag word was due; -2 for a cut
// flag word.
int FlagBit(Work& w) {
  if (w.readFlagLeft == 0) {
    const uint32_t left = InputLeft(w);
    if (left == 0) return -1;
    if (left < 4) return -2;
    unsigned char const* p = w.in + w.inPos;
    w.readFlag = p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                 static_cast<uint32_t>(p[3]) << 24;
    w.inPos += 4;
    w.readFlagLeft = 32;
  }
  const int bit = static_cast<int>(w.readFlag & 1);
  w.readFlag >>= 1;
  --w.readFlagLeft;
  return bit;
}

// The input ended where an item would start: fine only when the rest of the flag word is zero,
// as the coder leaves it.
inline Item CleanEnd(Work const& w) { return w.readFlag == 0 ? Item::End : Item::Fault; }

inline uint8_t NextByte(Work& w) { return w.in[w.inPos++]; }

Item PutLiteral(Work& w) {
  if (w.dstLen == w.dstCap) return Item::Fault;
  w.dst[w.dstLen++] = NextByte(w);
  return Item::Ok;
}

Item CopyMatch(Work& w, uint32_t length, uint32_t dist) {
  if (dist == 0 || dist > w.dstLen || w.dstCap - w.dstLen < length) return Item::Fault;
  unsigned char* to = w.dst + w.dstLen;
  unsigned char const* from = to - dist;
  uint32_t i = 0;
  // Eight bytes at a time when each eight are already written before they are read.
  if (dist >= 8)
    for (; i + 8 <= length; i += 8) std::memcpy(to + i, from + i, 8);
  for (; i < length; ++i) to[i] = from[i];
  w.dstLen += length;
  return Item::Ok;
}

Item DecodeFlagItem(Work& w) {
  const int first = FlagBit(w);
  if (first == -1) return CleanEnd(w);
  if (first < 0) return Item::Fault;
  if (w.ratio > 0) {
    if (first == 1) {
      if (InputLeft(w) < 2) return Item::Fault;
      const uint32_t word = w.in[w.inPos] | static_cast<uint32_t>(w.in[w.inPos + 1]) << 8;
      w.inPos += 2;
      const uint32_t dist = word & (w.window - 1);
      const uint32_t f = word >> w.bits;
      uint32_t length = f + kMinMatch;
      if (f == w.escape) {
        if (InputLeft(w) < 1) return Item::Fault;
        length = NextByte(w) + kMinMatch;
      }
      return CopyMatch(w, length, dist);
    }
    const int second = FlagBit(w);
    if (second == -1) return CleanEnd(w);
    if (second < 0) return Item::Fault;
    if (second == 0) return InputLeft(w) == 0 ? CleanEnd(w) : PutLiteral(w);
    if (InputLeft(w) < 1) return Item::Fault;
    const uint32_t count = NextByte(w) + kMinMatch;
    if (InputLeft(w) < count || w.dstCap - w.dstLen < count) return Item::Fault;
    std::memcpy(w.dst + w.dstLen, w.in + w.inPos, count);
    w.inPos += count;
    w.dstLen += count;
    return Item::Ok;
  }
  if (first == 0) return InputLeft(w) == 0 ? CleanEnd(w) : PutLiteral(w);
  uint32_t v = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    const int bit = FlagBit(w);
    if (bit < 0) return Item::Fault;
    v |= static_cast<uint32_t>(bit) << i;
  }
  if (v == 7) {
    if (InputLeft(w) < 1) return Item::Fault;
    v = NextByte(w);
  }
  if (InputLeft(w) < 1) return Item::Fault;
  return CopyMatch(w, v + kMinMatch, NextByte(w));
}

// Huffman input, read low bit first. A reader holds up to 63 bits of the input ahead of its
// position; it lives for one item of a stream (handing its position back to the work after the
// item, so that the carried input can move between items) or for a whole block. Far from the
// end it loads eight bytes at a time; within the last eight it takes the bytes one by one and
// never reads past the end.
struct BitReader {
  uint64_t bits = 0;  // the next input bits, lowest first; `held` of them are real
  uint32_t held = 0;
  unsigned char const* next = nullptr;  // first byte not yet in `bits`
  unsigned char const* end = nullptr;
};

inline uint64_t LoadLE64(unsigned char const* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// Tops the reader up to at least 56 bits, or to the end of the input. Answers false when no bit
// is left.
inline bool Refill(BitReader& r) {
  if (r.end - r.next >= 8) {
    // Bits above `held` already hold the same bytes from an earlier load, so or-ing is safe.
    r.bits |= LoadLE64(r.next) << r.held;
    r.next += (63 - r.held) >> 3;
    r.held |= 56;
    return true;
  }
  while (r.held <= 56 && r.next < r.end) {
    r.bits |= static_cast<uint64_t>(*r.next++) << r.held;
    r.held += 8;
  }
  return r.held > 0;
}

inline BitReader StartBits(Work const& w) {
  BitReader r;
  r.next = w.in + w.inPos;
  r.end = w.in + w.inLen;
  Refill(r);
  r.bits >>= w.inBit;
  r.held -= w.inBit;
  return r;
}

inline void EndBits(Work& w, BitReader const& r) {
  const uint64_t position = static_cast<uint64_t>(r.next - w.in) * 8 - r.held;
  w.inPos = static_cast<uint32_t>(position >> 3);
  w.inBit = static_cast<uint32_t>(position & 7);
}

// Takes count (at most 32) bits as a number, the first bit lowest.
inline bool TakeBits(BitReader& r, uint32_t count, uint32_t& value) {
  if (r.held < count && (!Refill(r) || r.held < count)) return false;
  value = static_cast<uint32_t>(r.bits & ((uint64_t{1} << count) - 1));
  r.bits >>= count;
  r.held -= count;
  return true;
}

// The deepest leaf of a tree of n leaves lies n - 1 steps below its root.
constexpr int kMaxPath = kMainSymbols + 1;

// Walks the tree from the root along the input bits, the first `Bits` (the tree's table width)
// through its table, noting the nodes passed (the leaf last) for the update; -1 when the input
// ends first.
template <int Bits>
inline int ReadSymbol(BitReader& r, HuffTree const& tree, HuffTreeInd* path, int& depthOut) {
  HuffTreeInd const* const children = tree.children;
  HuffTreeInd c = children[tree.root];
  int depth = 0;
  if (r.held < Bits) Refill(r);
  if (r.held >= Bits) {
    // The first bits through the table.
    const uint32_t i = static_cast<uint32_t>(r.bits) & ((1u << Bits) - 1);
    const uint32_t entry = tree.table[i];
    depth = static_cast<int>(entry >> 16);
    std::memcpy(path, tree.tablePaths + static_cast<size_t>(i) * Bits, Bits * sizeof(HuffTreeInd));
    r.bits >>= depth;
    r.held -= static_cast<uint32_t>(depth);
    c = children[entry & 0xFFFF];
  }
  for (;;) {
    if (c & 0x8000) break;
    if (r.held == 0 && !Refill(r)) return -1;
    // As many steps as bits are held (a code is seldom longer than the fill).
    const int limit = depth + static_cast<int>(r.held) < kMaxPath ? depth + static_cast<int>(r.held) : kMaxPath;
    const int start = depth;
    uint64_t bits = r.bits;
    while (!(c & 0x8000) && depth < limit) {
      const HuffTreeInd node = c + static_cast<HuffTreeInd>(bits & 1);
      path[depth++] = node;
      c = children[node];
      bits >>= 1;
    }
    r.bits = bits;
    r.held -= static_cast<uint32_t>(depth - start);
    if (c & 0x8000) break;
    if (depth == kMaxPath) return -1;
  }
  depthOut = depth;
  return c & 0x7FFF;
}

Item DecodeHuffmanBits(Work& w, BitReader& r) {
  HuffTreeInd path[kMaxPath];
  int depth = 0;
  const int symbol = ReadSymbol<kMainTableBits>(r, w.mainTree, path, depth);
  if (symbol < 0 || symbol == kUnusedSymbol) return Item::Fault;
  if (symbol == kEndSymbol) {
    w.finished = true;
    return Item::End;
  }
  w.mainTree.UpdateAlong(path, depth);
  if (symbol < 256) {
    if (w.dstLen == w.dstCap) return Item::Fault;
    w.dst[w.dstLen++] = static_cast<unsigned char>(symbol);
    return Item::Ok;
  }
  LZSSLengthCode const& code = LZSSLengthCodes[symbol - 256];
  uint32_t extra = 0;
  if (!TakeBits(r, code.extraBits, extra)) return Item::Fault;
  if (r.held < 32) Refill(r);
  const int high = ReadSymbol<kDistTableBits>(r, w.distTree, path, depth);
  if (high < 0) return Item::Fault;
  w.distTree.UpdateAlong(path, depth);
  uint32_t low = 0;
  if (!TakeBits(r, w.lowBits, low)) return Item::Fault;
  const uint32_t dist = ((static_cast<uint32_t>(high) << w.lowBits) + low) & (w.window - 1);
  return CopyMatch(w, code.base + extra + kMinMatch, dist);
}

Item DecodeHuffmanItem(Work& w) {
  if (w.inPos >= w.inLen) return Item::End;
  BitReader r = StartBits(w);
  const Item item = DecodeHuffmanBits(w, r);
  EndBits(w, r);
  return item;
}

// Decodes items until the end or a fault with one reader (a block has all its input at hand).
Item DecodeHuffmanItems(Work& w) {
  BitReader r = StartBits(w);
  Item item;
  do {
    // The input used up where an item would start.
    if (r.held == 0 && r.next == r.end) {
      item = Item::End;
      break;
    }
    item = DecodeHuffmanBits(w, r);
  } while (item == Item::Ok);
  EndBits(w, r);
  return item;
}

inline Item DecodeItem(Work& w) { return w.huffman ? DecodeHuffmanItem(w) : DecodeFlagItem(w); }

// The header byte: bits 0-3 the method, 4-5 the ratio, 6-7 zero.
bool ParseHeader(unsigned char header, uint32_t& method, uint32_t& ratio) {
  method = header & 0x0F;
  ratio = (header >> 4) & 0x03;
  return (header & 0xC0) == 0 && method <= LZSSCompress::MAX_RATIO && ratio < 3;
}

// Hands decoded output on, keeping the last `keep` bytes as the window of back-references.
bool FlushDecoded(Work& w, uint32_t keep) {
  if (w.dstLen <= keep) return true;
  const uint32_t n = w.dstLen - keep;
  const bool ok = w.flush(w.flushContext, w.dst, n);
  std::memmove(w.dst, w.dst + n, keep);
  w.dstLen = keep;
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

LZSSCompress::LZSSCompress() = default;

LZSSCompress::~LZSSCompress() { FreeBuffers(); }

bool LZSSCompress::Flush(void* self, unsigned char const* data, unsigned int length) {
  return static_cast<LZSSCompress*>(self)->WriteBuf(data, length);
}

bool LZSSCompress::StartWork() {
  FreeBuffers();
  void* block = Alloc::New(sizeof(Work));
  if (!block) return false;
  work_ = new (block) Work;
  work_->flush = &LZSSCompress::Flush;
  work_->flushContext = this;
  return true;
}

void LZSSCompress::FreeBuffers() {
  compressing_ = false;
  decompressing_ = false;
  if (!work_) return;
  Work& w = *work_;
  DeleteBytes(w.windowBuf);
  DeleteBytes(w.head);
  DeleteBytes(w.chain);
  DeleteBytes(w.group);
  DeleteBytes(w.outBuf);
  DeleteBytes(w.carry);
  DeleteBytes(w.dstBuf);
  w.mainTree.Free();
  w.distTree.Free();
  w.~Work();
  Alloc::Delete(work_);
  work_ = nullptr;
}

unsigned int LZSSCompress::CompressBlock(void* output, unsigned int outputSize, void const* input,
                                         unsigned int inputSize, unsigned int level) {
  callBack_ = CallBack();
  FreeBuffers();
  auto* out = static_cast<unsigned char*>(output);
  auto const* in = static_cast<unsigned char const*>(input);
  if (level > MAX_RATIO) level = MAX_RATIO;
  if (level > 0 && inputSize > 6) {
    uint32_t ratio = LZSSModeTable[level].ratio;
    if (inputSize < 256) {
      ratio = 0;
      if (level > 6) level = 6;
    }
    if (ratio > 0 && LZSSRatioTable[ratio - 1].window >= inputSize) --ratio;
    const uint32_t window = LZSSRatioTable[ratio].window;
    const uint32_t bufSize = inputSize < 2 * window + kMaxMatch ? inputSize : 2 * window + kMaxMatch;
    bool coded = false;
    uint32_t written = 0;
    if (StartWork() && SetMethod(*work_, level, ratio, false) && SetupCoder(*work_, bufSize)) {
      Work& w = *work_;
      w.stream = false;
      w.searchLimit = 0xFFFFFFFFu;
      w.buf = in;
      w.held = inputSize;
      w.out = out;
      w.outCap = outputSize;
      w.outLen = 0;
      const unsigned char header = static_cast<unsigned char>(level | ratio << 4);
      PutOut(w, &header, 1);
      FinishCoding(w);
      coded = !w.failed;
      written = w.outLen;
    }
    FreeBuffers();
    if (coded) return written;
  }
  if (inputSize >= outputSize) return inputSize;
  out[0] = 0;
  if (inputSize) std::memcpy(out + 1, in, inputSize);
  return inputSize + 1;
}

unsigned int LZSSCompress::DecompressBlock(void* output, unsigned int outputSize, void const* input,
                                           unsigned int inputSize) {
  callBack_ = CallBack();
  FreeBuffers();
  if (inputSize == 0) return 0;
  auto const* in = static_cast<unsigned char const*>(input);
  uint32_t method = 0;
  uint32_t ratio = 0;
  if (!ParseHeader(in[0], method, ratio)) return DecodeError;
  if (method == 0) {
    if (inputSize - 1 > outputSize) return DecodeError;
    if (inputSize > 1) std::memcpy(output, in + 1, inputSize - 1);
    return inputSize - 1;
  }
  if (inputSize < 2) return 0;
  if (!StartWork() || !SetMethod(*work_, method, ratio, true)) {
    FreeBuffers();
    return DecodeError;
  }
  Work& w = *work_;
  w.in = in + 1;
  w.inLen = inputSize - 1;
  w.dst = static_cast<unsigned char*>(output);
  w.dstCap = outputSize;
  Item item;
  if (w.huffman) {
    item = DecodeHuffmanItems(w);
  } else {
    do item = DecodeItem(w);
    while (item == Item::Ok);
  }
  const unsigned int result = item == Item::Fault ? DecodeError : w.dstLen;
  FreeBuffers();
  return result;
}

bool LZSSCompress::InitStreamCompress(CallBack const& callBack, unsigned int level) {
  FreeBuffers();
  if (level == 0) level = 1;
  if (level > MAX_RATIO) level = MAX_RATIO;
  level_ = level;
  Compress::InitStreamCompress(callBack, level);
  const uint32_t ratio = LZSSModeTable[level].ratio;
  const uint32_t bufSize = 2 * LZSSRatioTable[ratio].window + kStreamSlack;
  if (!StartWork() || !SetMethod(*work_, level, ratio, false) || !SetupCoder(*work_, bufSize)) {
    FreeBuffers();
    return false;
  }
  Work& w = *work_;
  w.stream = true;
  // A stream sees at most its lookahead beyond the position, however its input is cut up.
  w.searchLimit = kMaxMatch;
  w.windowBuf = static_cast<unsigned char*>(NewBytes(bufSize));
  w.outBuf = static_cast<unsigned char*>(NewBytes(kStreamOutBytes));
  if (!w.windowBuf || !w.outBuf) {
    FreeBuffers();
    return false;
  }
  w.buf = w.windowBuf;
  w.held = 0;
  w.out = w.outBuf;
  w.outCap = kStreamOutBytes;
  w.outBuf[0] = static_cast<unsigned char>(level | ratio << 4);
  w.outLen = 1;
  compressing_ = true;
  return true;
}

bool LZSSCompress::CompressStream(void const* data, unsigned int length) {
  if (!compressing_ || !work_) {
#if BROV_CHECKING
    platform::DebugOutput("CompressStream: not initialized.\n");
#endif
    return false;
  }
  Work& w = *work_;
  auto const* bytes = static_cast<unsigned char const*>(data);
  while (length > 0 && !w.failed) {
    // A long match can leave the position past the slide point with the buffer full.
    if (w.held == w.bufSize && w.pos >= 2 * w.window) Slide(w, w.pos - w.window);
    const uint32_t room = w.bufSize - w.held;
    const uint32_t take = length < room ? length : room;
    std::memcpy(w.windowBuf + w.held, bytes, take);
    w.held += take;
    bytes += take;
    length -= take;
    CodeLoop(w, kStreamLookahead);
  }
  return !w.failed;
}

bool LZSSCompress::DoneStreamCompress() {
  if (!compressing_ || !work_) {
    Compress::DoneStreamCompress();
    return false;
  }
  Work& w = *work_;
  if (!w.failed) {
    FinishCoding(w);
    if (!w.failed && !FlushOut(w)) w.failed = true;
  }
  const bool ok = !w.failed;
  FreeBuffers();
  Compress::DoneStreamCompress();
  return ok;
}

bool LZSSCompress::InitStreamDecompress(CallBack const& callBack) {
  FreeBuffers();
  Compress::InitStreamDecompress(callBack);
  if (!StartWork()) return false;
  work_->carry = static_cast<unsigned char*>(NewBytes(kCarryBytes));
  if (!work_->carry) {
    FreeBuffers();
    return false;
  }
  work_->in = work_->carry;
  decompressing_ = true;
  return true;
}

bool LZSSCompress::DecompressStream(void const* data, unsigned int length) {
  if (!decompressing_ || !work_ || callBack_.IsEmpty()) {
#if BROV_CHECKING
    if (callBack_.IsEmpty()) platform::DebugOutput("DecompressStream: not initialized.\n");
#endif
    return false;
  }
  return DecodeInput(static_cast<unsigned char const*>(data), length, false);
}

bool LZSSCompress::DoneStreamDecompress() {
  if (inDone_) return true;
  if (!decompressing_ || !work_) {
    Compress::DoneStreamDecompress();
    return false;
  }
  inDone_ = true;
  const bool ok = DecodeInput(nullptr, 0, true);
  FreeBuffers();
  Compress::DoneStreamDecompress();
  inDone_ = false;
  return ok;
}

// Takes compressed stream input through the carry buffer and decodes whole items: while more
// than one item's worth of input is held, or everything when draining.
bool LZSSCompress::DecodeInput(unsigned char const* data, unsigned int length, bool drain) {
  Work& w = *work_;
  if (w.failed) return false;
  for (;;) {
    if (w.finished) break;
    if (w.inPos > 0) {
      std::memmove(w.carry, w.carry + w.inPos, w.inLen - w.inPos);
      w.inLen -= w.inPos;
      w.inPos = 0;
    }
    const uint32_t room = kCarryBytes - w.inLen;
    const uint32_t take = length < room ? length : room;
    if (take) std::memcpy(w.carry + w.inLen, data, take);
    w.inLen += take;
    data += take;
    length -= take;

    if (!w.headerRead) {
      if (w.inLen == 0) break;
      uint32_t method = 0;
      uint32_t ratio = 0;
      // Streams never use the smallest window.
      if (!ParseHeader(w.carry[0], method, ratio) || (method > 0 && ratio == 0)) {
        w.failed = true;
        return false;
      }
      w.inPos = 1;
      w.headerRead = true;
      w.level = method;
      if (method > 0) {
        const uint32_t size = 2 * LZSSRatioTable[ratio].window + kDecodeSlack;
        w.dstBuf = static_cast<unsigned char*>(NewBytes(size));
        if (!w.dstBuf || !SetMethod(w, method, ratio, true)) {
          w.failed = true;
          return false;
        }
        w.dst = w.dstBuf;
        w.dstCap = size;
      }
    }

    if (w.level == 0) {
      if (w.inLen > w.inPos && !WriteBuf(w.carry + w.inPos, w.inLen - w.inPos)) {
        w.failed = true;
        return false;
      }
      w.inPos = w.inLen;
    } else {
      while (!w.finished && (InputLeft(w) > kItemInput || (drain && length == 0))) {
        if (w.dstCap - w.dstLen < kItemOutput && !FlushDecoded(w, w.window)) {
          w.failed = true;
          return false;
        }
        const Item item = DecodeItem(w);
        if (item == Item::Fault) {
          w.failed = true;
          return false;
        }
        if (item == Item::End) break;
      }
    }
    if (length == 0) break;
  }
  if ((drain || w.finished) && w.level > 0 && !FlushDecoded(w, 0)) {
    w.failed = true;
    return false;
  }
  return true;
}

}  // namespace Brov
