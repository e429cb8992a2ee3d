#pragma once
// The general-purpose LZSS compressor: a sliding-window coder with nine levels. Levels 1 to 6
// write matches and literals under 32-bit flag words; levels 7 to 9 code them with two adaptive
// Huffman trees. Every block or stream starts with one header byte: bits 0-3 the level (the
// method, 0 = stored), bits 4-5 the window ratio, bits 6-7 zero.
#include <cstdint>

#include "brov/hub/Compress.h"

namespace Brov {

// Window ratios: window bits B, window W = 2^B, the escape value L of the flag format's length
// field, and the distance coding of the Huffman format.
struct LZSSRatio {
  uint32_t bits;
  uint32_t window;
  uint32_t lengthEscape;  // 0 for ratio 0, whose lengths are three flag bits
  uint32_t distanceSymbols;
  uint32_t distanceLowBits;
};
inline constexpr LZSSRatio LZSSRatioTable[3] = {
    {8, 256, 0, 16, 4},
    {12, 4096, 15, 64, 6},
    {14, 16384, 3, 64, 8},
};

enum class LZSSFormat : uint8_t { Stored, Flag, Huffman };

// Per level (the method written in the header): ratio, nice length (a match this long ends
// the search) and format.
struct LZSSMode {
  uint32_t ratio;
  uint32_t niceLength;
  LZSSFormat format;
};
inline constexpr LZSSMode LZSSModeTable[10] = {
    {0, 0, LZSSFormat::Stored},    {1, 8, LZSSFormat::Flag},      {1, 16, LZSSFormat::Flag},
    {1, 32, LZSSFormat::Flag},     {2, 64, LZSSFormat::Flag},     {2, 128, LZSSFormat::Flag},
    {2, 256, LZSSFormat::Flag},    {2, 64, LZSSFormat::Huffman},  {2, 128, LZSSFormat::Huffman},
    {2, 256, LZSSFormat::Huffman},
};

// Huffman length codes: base of (length - 3) and the number of extra bits.
struct LZSSLengthCode {
  uint32_t base;
  uint32_t extraBits;
};
inline constexpr LZSSLengthCode LZSSLengthCodes[16] = {
    {0, 0},  {1, 0},  {2, 0},  {3, 0},  {4, 0},  {5, 1},  {7, 1},   {9, 2},
    {13, 2}, {17, 3}, {25, 3}, {33, 4}, {49, 4}, {65, 5}, {97, 5}, {129, 7},
};

using HuffTreeInd = int32_t;

// An adaptive Huffman tree. Node counts never decrease along the indices (the root, the last
// node, has the largest); the two children of a node are adjacent, the first at an even index;
// the branch bit of a node is the low bit of its index. `children` holds 0x8000 | symbol for a
// leaf, else the index of the first child.
// `freq` holds a few counts past the root, larger than any real count, so that a search along
// the counts can read several at a time.
//
// A decoder may keep a table of the first `tableBits` bits of a code (see KeepTable): entry i
// names the node reached from the root along the bits of i (first bit lowest), stopping at a leaf
// or at depth tableBits, as node | depth << 16, and `tablePaths` holds the nodes passed, tableBits
// to an entry. `topOf` marks each inner node such a walk passed (bit 31, depth << 16, bits from
// the root): when a node so marked trades places and the table still passes it there, the
// entries below it are made again. Entries ending at a leaf that has since become an inner node
// stay right, since a walk goes on from where the table left it.
struct HuffTree {
  HuffTreeInd leaves = 0;
  HuffTreeInd nodes = 0;
  HuffTreeInd root = 0;
  uint32_t* freq = nullptr;
  HuffTreeInd* parents = nullptr;
  HuffTreeInd* children = nullptr;
  HuffTreeInd* leafOf = nullptr;
  int tableBits = 0;
  uint32_t* table = nullptr;
  HuffTreeInd* tablePaths = nullptr;
  uint32_t* topOf = nullptr;

  HuffTree() = default;
  ~HuffTree() { Free(); }
  HuffTree(HuffTree const&) = delete;
  HuffTree& operator=(HuffTree const&) = delete;

  // A fresh tree for `symbols` symbols (rounded up to an even leaf count); false when memory is
  // short.
  bool Init(int symbols);
  // Keeps a decoding table of `bits` (1 to 12) bits from now on, until Free; false when memory is
  // short.
  bool KeepTable(int bits);
  void Free();
  // Counts one more occurrence of `symbol`, rebuilding first when the root count has grown past
  // 0x7FFF.
  void Update(int symbol);
  // The same for the symbol whose leaf a decoder has just reached: `path` holds the `depth`
  // nodes it passed below the root, the leaf last. Counting along them spares the walk up.
  void UpdateAlong(HuffTreeInd const* path, int depth);
  // True when every structural invariant holds.
  bool CheckInvariants() const;

  // Test hook: called after every rebuild.
  using RebuildHook = void (*)(HuffTree const& tree);
  static void SetRebuildHook(RebuildHook hook);
};

// Halves every leaf count and rebuilds the inner nodes in place. Coder and decoder rebuild at
// the same moment, so the rule is part of the data format.
void HuffDecreaseFreq(HuffTree* tree);

class LZSSCompress : public Compress {
 public:
  static constexpr unsigned int MAX_RATIO = 9;
  // What DecompressBlock answers for bad input; no length can equal it.
  static constexpr unsigned int DecodeError = 0xFFFFFFFFu;

  LZSSCompress();
  ~LZSSCompress() override;

  // Answers the bytes written. When the coded form does not fit, answers inputSize when that is
  // at least outputSize, else stores the input and answers inputSize + 1.
  unsigned int CompressBlock(void* output, unsigned int outputSize, void const* input, unsigned int inputSize,
                             unsigned int level) override;
  // Answers the bytes produced, or DecodeError for input the coder cannot have written or whose
  // result does not fit in outputSize bytes. Never reads or writes outside the given areas.
  unsigned int DecompressBlock(void* output, unsigned int outputSize, void const* input,
                               unsigned int inputSize) override;

  bool InitStreamCompress(CallBack const& callBack, unsigned int level) override;
  bool CompressStream(void const* data, unsigned int length) override;
  bool DoneStreamCompress() override;
  bool InitStreamDecompress(CallBack const& callBack) override;
  bool DecompressStream(void const* data, unsigned int length) override;
  bool DoneStreamDecompress() override;

  virtual void FreeBuffers();

  unsigned int GetLevel() const { return level_; }

  struct Work;

 private:
  static bool Flush(void* self, unsigned char const* data, unsigned int length);
  bool StartWork();
  bool DecodeInput(unsigned char const* data, unsigned int length, bool drain);

  unsigned int level_ = 5;
  Work* work_ = nullptr;
  bool compressing_ = false;
  bool decompressing_ = false;
  bool inDone_ = false;
};

}  // namespace Brov
