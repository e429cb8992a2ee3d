// Round trips at every level, streams against blocks, and the room a block is given.
#include <gtest/gtest.h>

#include <cstring>

#include "LZSSTestSupport.h"

using namespace lzsstest;
using Brov::LZSSCompress;

// The parameter is the compression level.
class LZSSCompressRoundTrip : public ::testing::TestWithParam<unsigned> {};

TEST_P(LZSSCompressRoundTrip, BlocksOfEverySizeAndKind) {
  const unsigned level = GetParam();
  // Apart from 0 and 1, the sizes lie just below, at and just above 256, 4096 and 16384, where
  // window choice and match distances are likely to be off by one.
  const size_t sizes[] = {0, 1, 255, 256, 257, 4095, 4096, 4097, 16383, 16384, 16385};
  const Kind kinds[] = {Kind::Text, Kind::Binary, Kind::Random, Kind::Runs};
  LZSSCompress lzss;  // reused: every block call starts afresh
  for (Kind kind : kinds) {
    for (size_t size : sizes) {
      SCOPED_TRACE(std::string(KindName(kind)) + " " + std::to_string(size));
      const Bytes in = MakeData(kind, size, static_cast<uint32_t>(size + level));
      const Bytes packed = PackBlock(lzss, in, level);
      // Even empty input must give at least a header byte.
      ASSERT_FALSE(packed.empty());
      Bytes out;
      ASSERT_EQ(UnpackBlock(lzss, packed, in.size(), out), in.size());
      ASSERT_EQ(out, in);
      if (level == 0 || size <= 6) {
        // Level 0 and inputs of up to six bytes are stored: a header of 0, then the bytes as they
        // are.
        EXPECT_EQ(packed[0], 0);
      }
      if (kind == Kind::Runs && size > 4000 && level > 0) {
        EXPECT_LT(packed.size(), in.size() / 4);
      }
    }
  }
}

TEST_P(LZSSCompressRoundTrip, StreamsMatchTheirDecodingInBothForms) {
  // A stream takes level 0 as level 1, so the size lookup below uses entry 1 for it.
  const unsigned level = GetParam();
  // Long enough to slide the window several times: 40 KB for the 16 KB windows, 10 KB for 4 KB.
  const size_t size = Brov::LZSSModeTable[level == 0 ? 1 : level].ratio == 2 ? 40000 : 10000;
  for (Kind kind : {Kind::Text, Kind::Binary, Kind::Random, Kind::Runs}) {
    SCOPED_TRACE(KindName(kind));
    const Bytes in = MakeData(kind, size, level + 3);
    LZSSCompress lzss;
    bool ok = false;
    // The whole input in one call is the reference; cutting it into pieces must not change a
    // single output byte.
    const Bytes whole = PackStream(lzss, in, level, in.size(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(PackStream(lzss, in, level, 1, &ok), whole) << "one byte at a time";
    EXPECT_EQ(PackStream(lzss, in, level, 777, &ok), whole);

    // Stream output decodes as a block, and through the stream decoder in any pieces.
    Bytes out;
    ASSERT_EQ(UnpackBlock(lzss, whole, in.size(), out), in.size());
    EXPECT_EQ(out, in);
    EXPECT_EQ(UnpackStream(lzss, whole, whole.size(), &ok), in);
    EXPECT_TRUE(ok);
    EXPECT_EQ(UnpackStream(lzss, whole, 1, &ok), in) << "one byte at a time";
    EXPECT_TRUE(ok);

    // Block output with a ratio above 0 decodes through the stream decoder.
    const Bytes block = PackBlock(lzss, in, level);
    // Header bits 4 and 5 hold the ratio: 0x25 & 0x30 is 0x20, ratio 2. Level 0 gives a stored
    // block with header 0, which the stream decoder also accepts.
    if (level > 0) {
      ASSERT_NE(block[0] & 0x30, 0);
    }
    EXPECT_EQ(UnpackStream(lzss, block, 300, &ok), in);
    EXPECT_TRUE(ok);
  }
}

// The end of the range is excluded, so this runs levels 0 to 9.
INSTANTIATE_TEST_SUITE_P(Levels, LZSSCompressRoundTrip, ::testing::Range(0u, 10u));

TEST(LZSSCompressStream, LongDataRebuildsTheTreesOnBothSidesAtTheSameSymbols) {
  // Both are static so that the hook can use them without capturing anything.
  static int rebuilds = 0;
  static bool invariantsHeld = true;
  Brov::HuffTree::SetRebuildHook([](Brov::HuffTree const& tree) {
    ++rebuilds;
    invariantsHeld = invariantsHeld && tree.CheckInvariants();
  });
  // Over 400 KB of symbols: the main tree's root count passes 0x7FFF many times.
  const Bytes in = Concat({MakeData(Kind::Text, 200000, 5), MakeData(Kind::Random, 150000, 6),
                           MakeData(Kind::Binary, 100000, 7)});
  LZSSCompress lzss;
  const Bytes block = PackBlock(lzss, in, 9);
  // The coder's count is saved before the reset, so the decoder's rebuilds can be compared with
  // it. A tree rebuilt at another symbol would assign different codes from there on.
  const int coderRebuilds = rebuilds;
  EXPECT_GT(coderRebuilds, 10);
  rebuilds = 0;
  Bytes out;
  ASSERT_EQ(UnpackBlock(lzss, block, in.size(), out), in.size());
  EXPECT_EQ(out, in);
  EXPECT_EQ(rebuilds, coderRebuilds);
  bool ok = false;
  EXPECT_EQ(UnpackStream(lzss, PackStream(lzss, in, 8, 4096), 1000, &ok), in);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(invariantsHeld);
  // The hook is set on the class, not on one tree, so it has to be removed before other tests run.
  Brov::HuffTree::SetRebuildHook(nullptr);
}

TEST(LZSSCompressStream, RefusesWorkItWasNotStartedFor) {
  LZSSCompress lzss;
  const uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_FALSE(lzss.CompressStream(data, 4));
  EXPECT_FALSE(lzss.DecompressStream(data, 4));
  EXPECT_FALSE(lzss.DoneStreamCompress());
  EXPECT_FALSE(lzss.DoneStreamDecompress());
  // A block call ends a started stream.
  Sink sink;
  ASSERT_TRUE(lzss.InitStreamCompress(sink.Callback(), 5));
  Bytes out(64);
  // The result is ignored; what matters is that the call ends the stream started above.
  lzss.CompressBlock(out.data(), 64, data, 4, 5);
  EXPECT_FALSE(lzss.CompressStream(data, 4));
}

TEST(LZSSCompressStream, CallbackThatRefusesOutputFailsTheStream) {
  const Bytes in = MakeData(Kind::Random, 30000, 9);
  for (unsigned level : {1u, 6u, 9u}) {
    SCOPED_TRACE(level);
    LZSSCompress lzss;
    Sink sink;
    // Random data hardly shrinks, so 30000 bytes pass this limit at each of the three levels.
    sink.refuseAfter = 5000;
    ASSERT_TRUE(lzss.InitStreamCompress(sink.Callback(), level));
    bool ok = true;
    // The call stands left of &&, so later pieces are still fed in after a failure, and one false
    // result sticks.
    for (size_t at = 0; at < in.size(); at += 1000) ok = lzss.CompressStream(in.data() + at, 1000) && ok;
    EXPECT_FALSE(ok);
    EXPECT_FALSE(lzss.DoneStreamCompress());

    // The decoder too: a refused piece of output ends it with false.
    LZSSCompress packer;
    const Bytes packed = PackBlock(packer, in, level);
    Sink refuse;
    refuse.refuseAfter = 100;
    // The compressor whose stream has just failed is used again: a new Init must clear that
    // failure.
    ASSERT_TRUE(lzss.InitStreamDecompress(refuse.Callback()));
    ok = lzss.DecompressStream(packed.data(), static_cast<unsigned>(packed.size()));
    // Done is called even if decoding has already failed, since the refusal may show up in either
    // call.
    ok = lzss.DoneStreamDecompress() && ok;
    EXPECT_FALSE(ok);
  }
}

TEST(LZSSCompressStream, EmptyStreamsDecodeToNothing) {
  // Level 0 is left out because a stream treats it as level 1.
  for (unsigned level = 1; level <= 9; ++level) {
    LZSSCompress lzss;
    bool ok = false;
    const Bytes packed = PackStream(lzss, {}, level, 1, &ok);
    ASSERT_TRUE(ok);
    Bytes out;
    // A capacity of 0 is enough, as an empty stream has no output to write.
    EXPECT_EQ(UnpackBlock(lzss, packed, 0, out), 0u);
    EXPECT_TRUE(UnpackStream(lzss, packed, 1, &ok).empty());
    EXPECT_TRUE(ok);
  }
}

TEST(LZSSCompressStream, StoredStreamPassesBytesThrough) {
  LZSSCompress lzss;
  // The header is put in by hand because the stream coder does not write a 0 there. The first
  // piece of 1000 then carries the header and 999 data bytes.
  const Bytes in = Concat({{0x00}, MakeData(Kind::Random, 9000, 4)});
  bool ok = false;
  EXPECT_EQ(UnpackStream(lzss, in, 1000, &ok), Bytes(in.begin() + 1, in.end()));
  EXPECT_TRUE(ok);
}

namespace {

constexpr uint8_t kPackGuard = 0xA5;

// Codes into `room` bytes followed by a guard region; checks the guard.
unsigned PackInto(LZSSCompress& lzss, const Bytes& in, unsigned room, unsigned level, Bytes& out) {
  // The room and the 64 bytes after it all start as the guard value, so a write past the room
  // shows as a changed byte.
  out.assign(room + 64, kPackGuard);
  const unsigned n = lzss.CompressBlock(out.data(), room, in.data(), static_cast<unsigned>(in.size()), level);
  for (size_t i = room; i < out.size(); ++i)
    if (out[i] != kPackGuard) ADD_FAILURE() << "written past the room at " << i;
  // Cuts the guard off, leaving the caller only the bytes the coder was allowed to use.
  out.resize(room);
  return n;
}

}  // namespace

TEST(LZSSCompressRoom, IncompressibleInputComesBackStored) {
  const Bytes in = MakeData(Kind::Random, 3000, 11);
  for (unsigned level = 0; level <= 9; ++level) {
    SCOPED_TRACE(level);
    LZSSCompress lzss;
    Bytes out;
    // 3001 is the header byte plus the 3000 input bytes, the exact size of the stored form.
    ASSERT_EQ(PackInto(lzss, in, 3001, level, out), 3001u);
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin() + 1));
  }
}

TEST(LZSSCompressRoom, TooLittleRoomAnswersTheInputSizeAndWritesNothingBeyond) {
  const Bytes random = MakeData(Kind::Random, 3000, 12);
  const Bytes text = MakeData(Kind::Text, 3000, 12);
  for (unsigned level = 0; level <= 9; ++level) {
    SCOPED_TRACE(level);
    LZSSCompress lzss;
    Bytes out;
    EXPECT_EQ(PackInto(lzss, random, 2000, level, out), 3000u);
    // One byte short of the stored form. The answer equals the room here, so a result no larger
    // than the room does not prove success.
    EXPECT_EQ(PackInto(lzss, random, 3000, level, out), 3000u);
    EXPECT_EQ(PackInto(lzss, text, 10, level, out), 3000u);
    EXPECT_EQ(PackInto(lzss, text, 0, level, out), 3000u);
    // Every room from nothing to enough: either the coded form, or an answer of at least the
    // room, and never a byte past it.
    const unsigned fits = static_cast<unsigned>(PackBlock(lzss, text, level).size());
    // Goes in steps of 97 until within 40 bytes of the coded size, then one by one: with 1000 it
    // tries 0, 97 and so on to 970, then each size up to 1002. Adding 40 to room, not taking it
    // from fits, keeps the unsigned values from wrapping.
    for (unsigned room = 0; room <= fits + 2; room += (room + 40 < fits ? 97 : 1)) {
      const unsigned n = PackInto(lzss, text, room, level, out);
      // Only an answer below the room is certain to be a coded length, so only then is the output
      // decoded.
      if (n < room) {
        Bytes back;
        ASSERT_EQ(UnpackBlock(lzss, Bytes(out.begin(), out.begin() + n), text.size(), back), text.size());
        EXPECT_EQ(back, text);
      }
    }
  }
}

TEST(LZSSCompressRoom, PackageFilesAtLevelNineAlwaysFitInSizePlusOne) {
  LZSSCompress lzss;  // one compressor for every file, as a package is written
  for (Kind kind : {Kind::Text, Kind::Binary, Kind::Random, Kind::Runs}) {
    // 6 is the largest size that is always stored and 7 the first that may be coded.
    for (size_t size : {0, 1, 6, 7, 100, 255, 256, 5000, 70000}) {
      SCOPED_TRACE(std::string(KindName(kind)) + " " + std::to_string(size));
      const Bytes in = MakeData(kind, size, 21);
      Bytes out;
      // The stored form needs one header byte on top of the input, so this room suffices even for
      // data that does not shrink.
      const unsigned room = static_cast<unsigned>(size + 1);
      const unsigned n = PackInto(lzss, in, room, 9, out);
      // The answer for too little room, the input size, would pass this check as well; the
      // decoding below is what proves the block is complete.
      ASSERT_LE(n, room);
      Bytes back;
      ASSERT_EQ(UnpackBlock(lzss, Bytes(out.begin(), out.begin() + n), size, back), size);
      EXPECT_EQ(back, in);
    }
  }
}
