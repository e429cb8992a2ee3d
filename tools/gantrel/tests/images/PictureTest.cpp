// Reading GIF block structure and stepping an animation on a test clock.
#include "GifTestBytes.h"
#include "images/GifAnimation.h"
#include "images/GifWalker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gantrel::AnimationCanvas;
using gantrel::GifAnimation;
using gantrel::GifFrame;
using gantrel::GifWalker;
using giftest::FrameSpec;
using Bytes = std::vector<uint8_t>;

// Passes the whole buffer's size, not what remains after pos, so pos and the size are both counted
// from the start of the data.
size_t Length(const Bytes& b, size_t pos = 0) { return GifWalker::BlockLength(b.data(), b.size(), pos); }

// The walker reports a block's full length including its introducer and terminator. Zero means
// failure: a complete block takes at least one byte, as the trailer shows, so the two can't be
// confused.
TEST(GantrelGifWalker, BlockLengths) {
  struct Case {
    const char* what;
    Bytes bytes;
    size_t length;
  } cases[] = {
      {"trailer", {0x3B}, 1},
      {"graphic control", {0x21, 0xF9, 4, 0, 0, 0, 0, 0}, 8},
      {"graphic control cut", {0x21, 0xF9, 4, 0, 0, 0, 0}, 0},
      {"comment: 2 + (3 + 1) + (1 + 1) + 1", {0x21, 0xFE, 3, 'a', 'b', 'c', 1, 'd', 0}, 9},
      {"comment without terminator", {0x21, 0xFE, 3, 'a', 'b', 'c'}, 0},
      {"comment chain past the end", {0x21, 0xFE, 9, 'a', 0}, 0},
      {"application", [] {
         // Three introducer bytes and 11 identifier bytes make 14. The sub-block {3, 1, 0, 0} adds
         // 4 and the terminator 1, giving 19. The zeros inside the sub-block are data, so stopping
         // at the first zero byte would give 17.
         Bytes b = {0x21, 0xFF, 11};
         b.resize(14, 'x');
         b.insert(b.end(), {3, 1, 0, 0, 0});
         return b;
       }(), 19},
      {"plain text", [] {
         Bytes b = {0x21, 0x01, 12};
         b.resize(15, 0);
         b.insert(b.end(), {1, 'z', 0});
         return b;
       }(), 18},
      {"image, no local table", {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x00, 2, 2, 0x44, 0x01, 0}, 15},
      {"image, local table of 4", [] {
         // In the flags 0x81 the high bit announces a local colour table and the low three bits,
         // 1, give it 2 << 1 = 4 entries of 3 bytes. So 10 descriptor bytes, 12 table bytes, the
         // code size, a two-byte sub-block and the terminator make 26.
         Bytes b = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x81};
         b.resize(10 + 12, 7);
         b.insert(b.end(), {2, 1, 0x44, 0});
         return b;
       }(), 26},
      {"image cut in its descriptor", {0x2C, 0, 0, 0, 0, 1}, 0},
      {"unknown block", {0x99, 0, 0}, 0},
      {"unknown extension", {0x21, 0x55, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Length(c.bytes), c.length) << c.what;
  EXPECT_EQ(Length(Bytes{0x3B}, 1), 0u);  // at the end
}

TEST(GantrelGifWalker, HeaderAndIdentification) {
  const Bytes gif = giftest::Gif(5, 4, {FrameSpec{}});
  EXPECT_TRUE(GifWalker::IsGif(gif.data(), gif.size()));
  GifWalker w(gif.data(), gif.size());
  ASSERT_TRUE(w.ReadHeader());
  EXPECT_EQ(w.Width(), 5);
  EXPECT_EQ(w.Height(), 4);
  EXPECT_EQ(w.ColourTableSize(), 12u);
  // The 13 bytes of signature and screen descriptor plus the 12-byte colour table: reading the
  // header leaves the walker on the first block after the table.
  EXPECT_EQ(w.Position(), 25u);

  for (const char* other : {"GIF90a", "GIF8", "gif89a", "BM...."}) {
    Bytes b(other, other + std::string(other).size());
    // Padding makes the data long enough for a header, so the refusal comes from the signature and
    // not from a short buffer.
    b.resize(40, 0);
    EXPECT_FALSE(GifWalker::IsGif(b.data(), b.size())) << other;
  }
  Bytes big = gif;
  // The size fields are little-endian: 01 10 is 0x1001.
  big[6] = 0x01, big[7] = 0x10;  // 4097 wide
  EXPECT_FALSE(GifWalker(big.data(), big.size()).ReadHeader());
  big = gif;
  big[8] = 0x00, big[9] = 0x10;  // 4096 high is allowed
  EXPECT_TRUE(GifWalker(big.data(), big.size()).ReadHeader());
  // Twenty bytes hold the 13 header bytes but only 7 of the table's 12.
  Bytes shortTable(gif.begin(), gif.begin() + 20);
  EXPECT_FALSE(GifWalker(shortTable.data(), shortTable.size()).ReadHeader());
}

TEST(GantrelGifWalker, FramesCountedAndExtracted) {
  // The first frame's last field, true, is not repeated in the expected stand-alone GIF below, so
  // whatever it adds to the file must stay out of the extracted frame. The delay 300 is 0x012C: it
  // needs both bytes, and its low byte equals the image separator, which a search by byte value
  // would mistake for a block.
  const Bytes gif = giftest::Gif(8, 6,
                                 {FrameSpec{1, 2, 3, 4, 7, 2, 1, true}, FrameSpec{0, 0, 8, 6, -1, 0, 2},
                                  FrameSpec{4, 1, 2, 2, 300, 3, 3}});
  GifWalker w(gif.data(), gif.size());
  ASSERT_TRUE(w.ReadHeader());
  EXPECT_EQ(w.CountFrames(), 3u);
  // Extraction continues from the walker's position, so it has to go back to the first frame after
  // the count.
  w.Rewind();
  struct Want {
    int left, top, width, height, delay, disposal;
  } wants[] = {{1, 2, 3, 4, 7, 2}, {0, 0, 8, 6, -1, 0}, {4, 1, 2, 2, 300, 3}};
  for (const Want& want : wants) {
    GifFrame f;
    ASSERT_TRUE(w.ExtractFrame(f));
    EXPECT_EQ(f.left, want.left);
    EXPECT_EQ(f.top, want.top);
    EXPECT_EQ(f.width, want.width);
    EXPECT_EQ(f.height, want.height);
    EXPECT_EQ(f.delay, want.delay);
    EXPECT_EQ(f.disposal, want.disposal);
    // The stand-alone GIF: header and table, the frame's own blocks, the trailer.
    const Bytes alone = giftest::Gif(8, 6, {FrameSpec{uint16_t(want.left), uint16_t(want.top),
                                                      uint16_t(want.width), uint16_t(want.height),
                                                      want.delay, want.disposal,
                                                      uint8_t(&want - wants + 1)}},
                                     false);
    EXPECT_EQ(f.gif, alone) << "frame " << (&want - wants);
  }
  GifFrame none;
  EXPECT_FALSE(w.ExtractFrame(none));  // the trailer ends the frames
}

TEST(GantrelGifWalker, DamagedDataFails) {
  Bytes trailerFirst = giftest::Gif(2, 2, {});
  GifWalker t(trailerFirst.data(), trailerFirst.size());
  ASSERT_TRUE(t.ReadHeader());
  EXPECT_FALSE(t.SkipFrame());

  Bytes unknown = giftest::Gif(2, 2, {FrameSpec{}});
  // Offset 25 is the first block after the header and table, so the header still reads and the
  // failure falls to SkipFrame.
  unknown[13 + 12] = 0x77;  // where the application block begins
  GifWalker u(unknown.data(), unknown.size());
  ASSERT_TRUE(u.ReadHeader());
  EXPECT_FALSE(u.SkipFrame());

  // Every truncation of a two-frame file: the walk stops inside the data, never past it.
  const Bytes gif = giftest::Gif(4, 4, {FrameSpec{}, FrameSpec{0, 0, 4, 4, 5, 2, 2}});
  for (size_t n = 0; n < gif.size(); ++n) {
    // The copy is exactly n bytes long, so the walker is given the shortened size and not the
    // original one.
    const Bytes cut(gif.begin(), gif.begin() + long(n));
    GifWalker w(cut.data(), cut.size());
    if (!w.ReadHeader()) continue;
    GifFrame f;
    size_t frames = 0;
    while (w.ExtractFrame(f)) {
      ++frames;
      EXPECT_LE(w.Position(), cut.size());
    }
    // Only an upper bound holds for every cut: one inside the first frame yields none, while
    // losing just the trailer can leave both frames whole.
    EXPECT_LE(frames, 2u);
  }
}

// A canvas that writes down what the animation asks of it.
class LogCanvas : public AnimationCanvas {
 public:
  // One list for all calls, so a test can check their order as well as their content.
  std::vector<std::string> log;
  bool DrawFrame(size_t index, const Area&) override {
    log.push_back("draw " + std::to_string(index));
    return true;
  }
  void FillBackground(const Area& a) override {
    log.push_back("fill " + std::to_string(a.left) + "," + std::to_string(a.top) + " " +
                  std::to_string(a.width) + "x" + std::to_string(a.height));
  }
  void SaveArea(const Area&) override { log.push_back("save"); }
  void RestoreArea() override { log.push_back("restore"); }
  void FillAll() override { log.push_back("fill all"); }
  // Left out of the log, so the expected sequences don't depend on when a repaint is requested.
  void Invalidate() override {}
};

// Delays are in hundredths of a second, so 7 gives 70 ms. Below 5, including -1 for no delay
// given, the wait is 100 ms: 4 gives 100, not 40. The largest delay gives 655350 ms, which needs
// more than 16 bits.
TEST(GantrelGifAnimation, Waits) {
  struct Case {
    int delay;
    uint32_t ms;
  } cases[] = {{0, 100}, {4, 100}, {5, 50}, {7, 70}, {-1, 100}, {65535, 655350}};
  for (const Case& c : cases) EXPECT_EQ(GifAnimation::WaitFor(c.delay), c.ms) << c.delay;
}

TEST(GantrelGifAnimation, StepsDisposesAndWraps) {
  GifAnimation a;
  // Each entry is an area, a delay and a disposal. Disposal 2 fills the frame's area before the
  // next draw; 3 saves the area before its own draw and restores it afterwards; 0 leaves the
  // picture alone.
  a.SetFrames({{{1, 2, 3, 4}, 0, 2}, {{0, 0, 2, 2}, 20, 3}, {{5, 5, 1, 1}, -1, 0}});
  LogCanvas c;
  a.Start(c, 1000);
  EXPECT_EQ(a.NextDue(), 1100u);
  a.Poll(c, 1099);  // not yet due
  a.Poll(c, 1100);
  EXPECT_EQ(a.NextDue(), 1300u);
  a.Poll(c, 1300);
  EXPECT_EQ(a.NextDue(), 1400u);  // no control extension: 100 ms
  a.Poll(c, 1400);
  // The poll at 1099 must add nothing here. Going from the last frame to the first clears the
  // whole canvas before drawing.
  const std::vector<std::string> want = {
      "fill 1,2 3x4",  // disposing of a stopped run's frame 0 on start
      "draw 0",       "fill 1,2 3x4", "save", "draw 1", "restore", "draw 2", "fill all", "draw 0"};
  EXPECT_EQ(c.log, want);
}

TEST(GantrelGifAnimation, RestartContinuesWhereItStopped) {
  GifAnimation a;
  a.SetFrames({{{0, 0, 2, 2}, 5, 0}, {{0, 0, 2, 2}, 5, 0}, {{0, 0, 2, 2}, 5, 0}});
  LogCanvas c;
  a.Start(c, 0);
  a.Poll(c, 50);
  a.Stop();
  EXPECT_FALSE(a.Running());
  a.Poll(c, 10'000);  // stopped: nothing happens
  EXPECT_EQ(a.CurrentFrame(), 1u);
  // Drops the first run's draws, so the next check sees only what the restart does. With disposal
  // 0 that is a single draw of frame 1.
  c.log.clear();
  a.Start(c, 20'000);
  EXPECT_EQ(c.log, std::vector<std::string>{"draw 1"});
  // A timer that comes very late catches up at most one round.
  a.Poll(c, 1'000'000);
  // The restart's draw, at most three frames of one round, and one clearing of the canvas on the
  // wrap.
  EXPECT_LE(c.log.size(), 1u + 3u + 1u);
  // The next wait counts from the late poll itself, not from the missed due times; otherwise over
  // 19,000 steps of 50 ms would still be owed.
  EXPECT_EQ(a.NextDue(), 1'000'050u);

  GifAnimation still;
  still.SetFrames({{{0, 0, 2, 2}, 5, 0}});
  still.Start(c, 0);
  EXPECT_FALSE(still.Running());  // one frame is no animation
}

}  // namespace
