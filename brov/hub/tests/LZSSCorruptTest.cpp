// Outside input: crafted faults and mutated blocks are refused, never read or written out of
// bounds, and never trip an assertion.
#include <gtest/gtest.h>

#include "LZSSTestSupport.h"
#include "brov/base/ExceptionHandler.h"

using namespace lzsstest;
using Brov::LZSSCompress;

namespace {

int gAsserts = 0;

class LZSSCompressCorrupt : public ::testing::Test {
 protected:
  void SetUp() override {
    gAsserts = 0;
    previousHook = Brov::ExceptionHandler::SetAssertHook([](const char*, int, const char*, const char*) {
      ++gAsserts;
      return false;
    });
  }
  void TearDown() override {
    Brov::ExceptionHandler::SetAssertHook(previousHook);
    EXPECT_EQ(gAsserts, 0);
  }
  Brov::ExceptionHandler::AssertHook previousHook = nullptr;
};

constexpr uint8_t kGuard = 0x5A;
constexpr size_t kGuardBytes = 300;

// Decodes into `capacity` bytes followed by a guard region that must stay untouched.
unsigned DecodeGuarded(LZSSCompress& lzss, const Bytes& in, size_t capacity) {
  Bytes out(capacity + kGuardBytes, kGuard);
  // The input is copied to a block of its exact size, so reading past it is a read out of bounds.
  std::vector<uint8_t> exact(in.begin(), in.end());
  const unsigned n = lzss.DecompressBlock(out.data(), static_cast<unsigned>(capacity),
                                          exact.empty() ? nullptr : exact.data(), static_cast<unsigned>(exact.size()));
  for (size_t i = capacity; i < out.size(); ++i) {
    if (out[i] != kGuard) {
      ADD_FAILURE() << "written past the capacity at " << i;
      break;
    }
  }
  return n;
}

}  // namespace

TEST_F(LZSSCompressCorrupt, CraftedBlocksAreRefused) {
  struct Case {
    const char* name;
    Bytes coded;
    size_t capacity;
  };
  const Case cases[] = {
      {"output past the capacity", {0x24, 0x0C, 0x00, 0x00, 0x00, 'A', 0x01, 0x80, 0x01, 0xC0, 0x0A}, 18},
      {"literal past a capacity of 0", {0x11, 0x00, 0x00, 0x00, 0x00, 'A'}, 0},
      {"distance 0", {0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, 100},
      {"distance before the start", {0x11, 0x04, 0x00, 0x00, 0x00, 'A', 0x02, 0x00}, 100},
      {"ratio 0 distance 0", {0x01, 0x02, 0x00, 0x00, 0x00, 'A', 0x00}, 100},
      {"ratio 0 distance before the start", {0x01, 0x02, 0x00, 0x00, 0x00, 'A', 0x05}, 100},
      // Symbol 256 (a match of 3) first, at distance 3.
      {"huffman distance before the start", {0x29, 0x3B, 0xC0, 0x00, 0x00}, 100},
      {"method 10", {0x1A, 0x00, 0x00, 0x00, 0x00, 'A'}, 100},
      {"method 15", {0x2F, 0x00, 0x00, 0x00, 0x00, 'A'}, 100},
      {"ratio 3", {0x31, 0x00, 0x00, 0x00, 0x00, 'A'}, 100},
      {"header bit 6", {0x41, 0x00, 0x00, 0x00, 0x00, 'A'}, 100},
      {"header bit 7", {0x80, 'A'}, 100},
      {"main-tree symbol 273", {0x19, 0xB7, 0x00}, 100},
      {"cut flag word", {0x11, 0x00, 0x00}, 100},
      {"cut match word", {0x11, 0x04, 0x00, 0x00, 0x00, 'A', 0x01}, 100},
      {"cut escape byte", {0x11, 0x04, 0x00, 0x00, 0x00, 'A', 0x01, 0xF0}, 100},
      {"cut run", {0x11, 0x02, 0x00, 0x00, 0x00, 0x06, 'A', 'B'}, 100},
      {"cut run count", {0x11, 0x02, 0x00, 0x00, 0x00}, 100},
      {"cut ratio 0 length bits", {0x01, 0x02, 0x00, 0x00, 0x00, 'A'}, 100},
      {"cut huffman distance", {0x29, 0xB8, 0x78, 0xF8, 0x3B}, 100},
      {"flag bits left after the input", {0x11, 0x00, 0x00, 0x00, 0x80, 'A'}, 100},
      {"stored block longer than the capacity", {0x00, 1, 2, 3, 4, 5, 6}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LZSSCompress lzss;
    EXPECT_EQ(DecodeGuarded(lzss, c.coded, c.capacity), LZSSCompress::DecodeError);
  }
  // The same match after three literals is the valid "ABCABC" block.
  LZSSCompress lzss;
  Bytes out;
  EXPECT_EQ(UnpackBlock(lzss, {0x29, 0xB8, 0x78, 0xF8, 0x3B, 0xC0, 0x00, 0x1E, 0x00}, 6, out), 6u);
}

TEST_F(LZSSCompressCorrupt, StreamDecoderRefusesTheSameFaults) {
  const Bytes cases[] = {
      {0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00},             // distance 0
      {0x11, 0x04, 0x00, 0x00, 0x00, 'A', 0x02, 0x00},        // distance before the start
      {0x1A, 0x00, 0x00, 0x00, 0x00, 'A'},                    // method 10
      {0x31, 0x00, 0x00, 0x00, 0x00, 'A'},                    // ratio 3
      {0xC1, 0x00, 0x00, 0x00, 0x00, 'A'},                    // header bits 6-7
      {0x19, 0xB7, 0x00},                                     // symbol 273
      {0x11, 0x02, 0x00, 0x00, 0x00, 0x06, 'A', 'B'},         // cut run
      {0x01, 0x00, 0x00, 0x00, 0x00, 'A'},                    // ratio 0: streams never use it
      {0x06, 0x00, 0x00, 0x00, 0x00, 'A'},                    // ratio 0 at level 6
  };
  for (const Bytes& c : cases) {
    for (size_t piece : {size_t(1), c.size()}) {
      LZSSCompress lzss;
      bool ok = true;
      UnpackStream(lzss, c, piece, &ok);
      EXPECT_FALSE(ok) << "header " << int(c[0]) << " piece " << piece;
    }
  }
}

TEST_F(LZSSCompressCorrupt, MutatedBlocksNeverOverrunOrHang) {
  // Valid blocks at every method and ratio, then truncations and bit flips of each.
  struct Source {
    Kind kind;
    size_t size;
    unsigned level;
  };
  const Source sources[] = {
      {Kind::Text, 200, 1},   {Kind::Runs, 200, 4},   {Kind::Text, 3000, 2},  {Kind::Binary, 3000, 3},
      {Kind::Text, 6000, 4},  {Kind::Runs, 6000, 5},  {Kind::Text, 6000, 6},  {Kind::Text, 3000, 7},
      {Kind::Text, 6000, 8},  {Kind::Binary, 6000, 9}, {Kind::Random, 100, 0}, {Kind::Runs, 20000, 9},
  };
  uint32_t r = 12345;
  size_t refused = 0;
  size_t decoded = 0;
  for (const Source& s : sources) {
    SCOPED_TRACE(std::to_string(s.level) + " " + KindName(s.kind));
    LZSSCompress lzss;
    const Bytes plain = MakeData(s.kind, s.size, s.level);
    const Bytes block = PackBlock(lzss, plain, s.level);
    ASSERT_EQ(DecodeGuarded(lzss, block, plain.size()), plain.size());
    // A result that does not fit is refused, whatever the room.
    EXPECT_EQ(DecodeGuarded(lzss, block, plain.size() - 1), LZSSCompress::DecodeError);

    auto check = [&](const Bytes& mutated) {
      for (size_t capacity : {plain.size(), plain.size() / 2}) {
        const unsigned n = DecodeGuarded(lzss, mutated, capacity);
        if (n == LZSSCompress::DecodeError) {
          ++refused;
        } else {
          ASSERT_LE(n, capacity);
          ++decoded;
        }
      }
    };
    for (size_t cut = 0; cut < block.size(); cut += 1 + block.size() / 150) check(Bytes(block.begin(), block.begin() + cut));
    for (int i = 0; i < 300; ++i) {
      Bytes mutated = block;
      const int flips = 1 + static_cast<int>(NextRandom(r) % 3);
      for (int f = 0; f < flips; ++f) {
        const size_t at = NextRandom(r) % mutated.size();
        mutated[at] ^= static_cast<uint8_t>(1u << (NextRandom(r) % 8));
      }
      check(mutated);
      // The stream decoder takes the same bytes without harm.
      if (i % 10 == 0) {
        bool ok = false;
        const Bytes out = UnpackStream(lzss, mutated, 97, &ok);
        if (ok) {
          EXPECT_LE(out.size(), mutated.size() * 8 * 259);
        }
      }
    }
  }
  EXPECT_GT(refused, 1000u);
  EXPECT_GT(decoded, 0u);
}
