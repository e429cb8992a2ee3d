// The compressor base: the callback it holds and how output reaches it.
#include <gtest/gtest.h>

#include <cstring>

#include "LZSSTestSupport.h"
#include "brov/hub/Compress.h"

namespace {

// Calls WriteBuf and Init directly, so the bytes reach the callback with no coding in between.
class Probe : public Brov::Compress {
 public:
  bool Write(const char* text) {
    return WriteBuf(reinterpret_cast<unsigned char const*>(text), static_cast<unsigned>(std::strlen(text)));
  }
  bool Usable() { return Init(); }
};

}  // namespace

TEST(CompressBase, OutputReachesOnlyTheCallbackHeldNow) {
  Probe probe;
  EXPECT_FALSE(probe.Write("x")) << "no callback";
  lzsstest::Sink first;
  lzsstest::Sink second;
  EXPECT_TRUE(probe.InitStreamCompress(first.Callback(), 3));
  // Starting again without a Done replaces the first callback, so "abc" must reach second alone.
  EXPECT_TRUE(probe.InitStreamCompress(second.Callback(), 4));
  EXPECT_TRUE(probe.Write("abc"));
  EXPECT_TRUE(first.bytes.empty());
  EXPECT_EQ(second.bytes, lzsstest::Str("abc"));
  // second already holds three bytes, so the next one is refused.
  second.refuseAfter = 3;
  EXPECT_FALSE(probe.Write("d")) << "the callback cleared the success flag";
  // Done succeeds even after the refused write, and lets go of the callback.
  EXPECT_TRUE(probe.DoneStreamCompress());
  EXPECT_FALSE(probe.Write("e"));
  EXPECT_TRUE(probe.InitStreamDecompress(first.Callback()));
  EXPECT_TRUE(probe.Write("f"));
  EXPECT_TRUE(probe.DoneStreamDecompress());
  EXPECT_EQ(first.bytes, lzsstest::Str("f"));
  EXPECT_TRUE(probe.Usable());
  // The base has no coder of its own: blocks give 0 and streams give false.
  EXPECT_EQ(probe.CompressBlock(nullptr, 0, nullptr, 0, 5), 0u);
  EXPECT_FALSE(probe.CompressStream("x", 1));
}
