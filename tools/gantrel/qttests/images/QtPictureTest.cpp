// The picture control and the memory DC, offscreen: loading still and animated pictures, the
// bounds on damaged and oversized data, the animation on a test clock, and the acceptance
// pictures.
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "frame/CMemoryDC.h"
#include "images/CPictureEx.h"
#include "GifTestBytes.h"
#include "brov/base/Bitmap.h"
#include "QtTestSupport.h"

#include <QBuffer>
#include <QPainter>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using gantrel::qt::CMemoryDC;
using gantrel::qt::CPictureEx;
using giftest::FrameSpec;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Gives each test an empty folder and a registry folder inside it. The folder is named by the
// process id, so test processes running side by side do not share one, while the tests of one
// process reuse the same path and rely on its removal in between.
class QtPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("gantrel-picture-" + std::to_string(::getpid()));
    // Clears what a process with the same id may have left behind when it ended before TearDown.
    fs::remove_all(root_);
    fs::create_directories(root_ / "registry");
    ::setenv("ZAL_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ZAL_REGISTRY_DIR");
    fs::remove_all(root_);
  }
  // Returns the full path of the file written. A name may hold a subfolder, but that folder must
  // exist already, since the stream creates none and a failed write is not reported. The temporary
  // stream closes at the end of its statement, so the bytes are in the file before the path is
  // returned.
  std::string Write(const std::string& name, const Bytes& bytes) {
    const fs::path path = root_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    return path.string();
  }
  fs::path root_;
};

// Lets Qt write the image into memory in the named format. The result of the save is not checked:
// a format Qt cannot write shows up as empty bytes, and so as a failed load in the caller.
Bytes Encoded(const QImage& image, const char* format) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return Bytes(out.begin(), out.end());
}

QImage Solid(int w, int h, QColor c) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(c);
  return image;
}

// Two frames on a 4 × 4 screen: red over all, then blue in the lower right quarter.
Bytes TwoFrames() {
  // Each frame starts with left, top, width and height, then its delay in hundredths of a second;
  // the last number picks the colour, 1 for red and 3 for blue. The second frame covers only
  // pixels 2 to 3 both ways.
  return giftest::Gif(4, 4, {FrameSpec{0, 0, 4, 4, 10, 0, 1}, FrameSpec{2, 2, 2, 2, 5, 0, 3}});
}

TEST_F(QtPicture, StillPicturesAndSizes) {
  // One control takes all the cases in turn, so each load must also replace the size and the
  // animated state left by the one before.
  CPictureEx picture;
  struct Case {
    const char* what;
    Bytes bytes;
    // The size asked for counts only when both numbers are given: 240 and 180 stretch the 30 × 20
    // bitmap, while 320 and 0 leave it as it is.
    int w, h;
    QSize size;
    bool animated;
  } cases[] = {
      {"bmp", Encoded(Solid(30, 20, Qt::green), "BMP"), 0, 0, {30, 20}, false},
      {"jpeg", Encoded(Solid(16, 8, Qt::gray), "JPEG"), 0, 0, {16, 8}, false},
      {"requested size", Encoded(Solid(30, 20, Qt::green), "BMP"), 240, 180, {240, 180}, false},
      {"half a size", Encoded(Solid(30, 20, Qt::green), "BMP"), 320, 0, {30, 20}, false},
      {"one-frame gif at the screen's size", giftest::Gif(6, 5, {FrameSpec{1, 1, 2, 2}}), 0, 0,
       {6, 5}, false},
      {"two-frame gif", TwoFrames(), 0, 0, {4, 4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(picture.LoadFromMemory(c.bytes.data(), c.bytes.size(), c.w, c.h));
    EXPECT_EQ(picture.PictureSize(), c.size);
    EXPECT_EQ(picture.size(), c.size);
    EXPECT_EQ(picture.IsAnimated(), c.animated);
    // Draw answers true for a still picture and false for an animation, which it starts instead;
    // hence the stop before the next load.
    EXPECT_EQ(picture.Draw(), !c.animated);
    picture.StopAnimation();
  }
  // Another version after "GIF" goes to the general readers, which do not know it.
  Bytes gif90 = TwoFrames();
  // Bytes 3 to 5 of a GIF hold its version, so the data now begins with GIF90 and is otherwise
  // unchanged: the version alone causes the refusal.
  gif90[3] = '9', gif90[4] = '0';
  EXPECT_FALSE(picture.LoadFromMemory(gif90.data(), gif90.size()));

  // The sunken frame adds twice the edge.
  CPictureEx framed;
  framed.SetClientEdge(true);
  const Bytes bmp = Encoded(Solid(30, 20, Qt::green), "BMP");
  ASSERT_TRUE(framed.Load(Write("p.bmp", bmp)));
  EXPECT_EQ(framed.size(), QSize(30 + 2 * CPictureEx::kEdge, 20 + 2 * CPictureEx::kEdge));
  EXPECT_FALSE(framed.Load((root_ / "missing.bmp").string()));
}

TEST_F(QtPicture, ClearDrawAndDisabledThumbnails) {
  CPictureEx picture;
  EXPECT_FALSE(picture.Draw());
  QImage target(10, 10, QImage::Format_RGB32);
  {
    // The painter has its own block so that it ends there; an image takes only one active painter
    // at a time, and this one is painted on again below.
    QPainter p(&target);
    EXPECT_FALSE(picture.RenderTo(p, 0, 0));
  }
  const Bytes bmp = Encoded(Solid(8, 8, Qt::green), "BMP");
  ASSERT_TRUE(picture.LoadFromMemory(bmp.data(), bmp.size()));
  EXPECT_NE(picture.Background(), QColor(255, 255, 255, 255)) << "the button face once prepared";
  picture.Clear();
  EXPECT_FALSE(picture.IsPrepared());
  // A default QSize is -1 × -1, so a cleared control reports no size at all, not an empty one of 0
  // × 0.
  EXPECT_EQ(picture.PictureSize(), QSize());
  EXPECT_EQ(picture.Background(), QColor(255, 255, 255));
  EXPECT_FALSE(picture.Draw());

  ASSERT_TRUE(gantrel::AppProfile::WriteInt("Settings", "DisableThumbnailRendering", 1));
  // The setting holds back drawing, not loading: the same bytes still load, and then both Draw and
  // RenderTo answer false.
  ASSERT_TRUE(picture.LoadFromMemory(bmp.data(), bmp.size()));
  EXPECT_FALSE(picture.Draw());
  {
    QPainter p(&target);
    EXPECT_FALSE(picture.RenderTo(p, 0, 0));
  }
  const Bytes gif = TwoFrames();
  ASSERT_TRUE(picture.LoadFromMemory(gif.data(), gif.size()));
  // The result is not checked, because false is also the answer for an animation that has started;
  // IsAnimating tells the two apart.
  picture.Draw();
  EXPECT_TRUE(picture.IsAnimating()) << "an animation plays whatever the setting";
}

TEST_F(QtPicture, OversizedAndDamagedDataFails) {
  CPictureEx picture;
  Bytes wide = TwoFrames();
  // Bytes 6 and 7 are the screen width, low byte first: 0x01 + 0x10 × 256 = 4097.
  wide[6] = 0x01, wide[7] = 0x10;  // 4097 wide screen
  EXPECT_FALSE(picture.LoadFromMemory(wide.data(), wide.size()));
  // Only one pixel high, so the width by itself is refused, not the number of pixels.
  const Bytes big = Encoded(Solid(4097, 1, Qt::red), "BMP");
  EXPECT_FALSE(picture.LoadFromMemory(big.data(), big.size()));

  std::vector<FrameSpec> many(1001, FrameSpec{0, 0, 1, 1, 5, 0, 1});
  const Bytes tooMany = giftest::Gif(1, 1, many);
  EXPECT_FALSE(picture.LoadFromMemory(tooMany.data(), tooMany.size()));

  // A file over 64 MiB is refused before it is read (sparse file, no data behind it).
  const std::string huge = (root_ / "huge.gif").string();
  { std::ofstream(huge, std::ios::binary) << "GIF89a"; }
  // The block above has closed the stream before the file grows to 64 × 1024 × 1024 + 1 =
  // 67,108,865 bytes.
  fs::resize_file(huge, 64u * 1024u * 1024u + 1);
  EXPECT_FALSE(picture.Load(huge));

  // Every truncation of a valid two-frame GIF: false or a picture, never a fault.
  const Bytes gif = TwoFrames();
  // Starts at 0, the empty buffer, and stops one byte short of the whole file.
  for (size_t n = 0; n < gif.size(); ++n) {
    // A copy of exactly n bytes, so that a read past the end leaves the allocation, where a memory
    // checker can notice it.
    const Bytes cut(gif.begin(), gif.begin() + long(n));
    if (picture.LoadFromMemory(cut.data(), cut.size())) {
      EXPECT_TRUE(picture.IsPrepared());
    }
  }
  // Frames that cannot be decoded within the limits are dropped; none left: false.
  Bytes oversized = giftest::Gif(4, 4, {FrameSpec{0, 0, 4, 4, 10, 0, 1}, FrameSpec{0, 0, 4, 4, 10, 0, 2},
                                        FrameSpec{0, 0, 4, 4, 10, 0, 3}});
  std::vector<size_t> images;
  // Looks for image descriptors: the separator 0x2C, four 16-bit numbers (left, top, width,
  // height), then a flags byte at offset 9, which is 0 here. Other data could hold the same
  // pattern, so the count is asserted before any offset is used.
  for (size_t i = 0; i + 9 < oversized.size(); ++i)
    if (oversized[i] == 0x2C && oversized[i + 9] == 0) images.push_back(i);
  ASSERT_EQ(images.size(), 3u);
  // The width lies 5 bytes after the separator, low byte first: 0x1388 = 5000. The screen stays 4
  // × 4, so just this frame is dropped.
  oversized[images[1] + 5] = 0x88, oversized[images[1] + 6] = 0x13;  // 5000 wide
  ASSERT_TRUE(picture.LoadFromMemory(oversized.data(), oversized.size()));
  EXPECT_EQ(picture.FrameCount(), 2u);
  for (size_t at : {images[0], images[2]}) oversized[at + 5] = 0x88, oversized[at + 6] = 0x13;
  EXPECT_FALSE(picture.LoadFromMemory(oversized.data(), oversized.size()));
}

TEST_F(QtPicture, AnimationStepsOnTheClockAndPicturesForReview) {
  uint64_t now = 1000;
  CPictureEx picture;
  // The clock reads `now` by reference, so the test moves time by adding to it. `now` is declared
  // before the picture and therefore outlives it.
  picture.SetClock([&] { return now; });
  const Bytes gif = TwoFrames();
  ASSERT_TRUE(picture.LoadFromMemory(gif.data(), gif.size(), 0, 0));
  ASSERT_EQ(picture.FrameCount(), 2u);
  EXPECT_FALSE(picture.Draw());
  EXPECT_EQ(picture.Picture().pixelColor(0, 0), QColor(255, 0, 0));
  now += 100;  // frame 0 waits 10 hundredths
  picture.Step();
  EXPECT_EQ(picture.CurrentFrame(), 1u);
  EXPECT_EQ(picture.Picture().pixelColor(3, 3), QColor(0, 0, 255));
  // The second frame is laid over the first, so the corner it does not cover stays red.
  EXPECT_EQ(picture.Picture().pixelColor(0, 0), QColor(255, 0, 0));

  // The control on its second frame, scaled up for looking at.
  picture.resize(picture.PictureSize());
  const QImage shot = picture.grab().toImage().scaled(160, 160);
  EXPECT_TRUE(shot.save(gantrel_qt_test::PicturePath("gantrel-picture-frame2.png")));

  picture.StopAnimation();
  EXPECT_FALSE(picture.IsAnimating());
  // Time spent stopped does not count: this is far longer than both delays together, yet drawing
  // goes on with the same frame.
  now += 100'000;
  picture.Draw();  // continues at frame 1
  EXPECT_EQ(picture.CurrentFrame(), 1u);
  // Frame 1 waits 5 hundredths, or 50 ms, counted from the Draw that resumed it; after the last
  // frame the animation starts over.
  now += 50;
  picture.Step();
  EXPECT_EQ(picture.CurrentFrame(), 0u);
  EXPECT_EQ(picture.Picture().pixelColor(3, 3), QColor(255, 0, 0)) << "cleared, then frame 0";
}

// A preview source over a table of answers: 1 fills a 32-bit bitmap of one colour.
struct FakePreviews {
  // Any answer other than 1 is returned as it is, with the bitmap left untouched.
  int answer = 1;
  int width = 64, height = 48;
  int calls = 0;
  // The function returned keeps a pointer to this object, so a test can change the answer or the
  // size between calls, and the object must stay in place while the source is in use.
  gantrel::CGantrelApp::PreviewSource Source() {
    return [this](const KUID&, Brov::Bitmap& bitmap) {
      ++calls;
      if (answer != 1) return answer;
      bitmap.Init(Brov::Size{width, height}, 0, Brov::Bitmap::Format32, nullptr, 0);
      bitmap.ColorFill(0xFF2040C0u);
      return 1;
    };
  }
};

TEST_F(QtPicture, RenderThumbnailShowsThePreviewOrThePlaceholder) {
  gantrel::CGantrelApp app;
  app.SetDataFolder(root_.string());
  FakePreviews previews;
  app.SetPreviewSource(previews.Source());
  CPictureEx picture;

  // No placeholder yet: a failure leaves the picture empty and queues the asset once.
  previews.answer = 0;
  EXPECT_FALSE(app.RenderThumbnail(KUID(5, 1, 0), picture));
  EXPECT_FALSE(picture.IsPrepared());
  previews.answer = -1;
  EXPECT_FALSE(app.RenderThumbnail(KUID(5, 1, 0), picture));
  EXPECT_EQ(app.GetPendingPreviews().Entries().size(), 1u);

  // The placeholder is found whatever the case of its name, and shown at its own size.
  fs::create_directories(root_ / "ZalData");
  Write("ZalData/Details_NoPreview.BMP", Encoded(Solid(100, 75, QColor(200, 200, 200)), "BMP"));
  // The answer is false although a picture is now shown: it tells whether the preview was made,
  // not whether the control has something to show.
  EXPECT_FALSE(app.RenderThumbnail(KUID(5, 2, 0), picture));
  EXPECT_EQ(picture.PictureSize(), QSize(100, 75));
  const QImage placeholder = picture.grab().toImage();
  EXPECT_TRUE(placeholder.save(gantrel_qt_test::PicturePath("gantrel-picture-placeholder.png")));

  // A success shows the preview at 240 × 180 and takes the asset out of the queue.
  previews.answer = 1;
  EXPECT_TRUE(app.RenderThumbnail(KUID(5, 1, 0), picture));
  EXPECT_EQ(picture.PictureSize(), QSize(240, 180));
  EXPECT_EQ(picture.Picture().pixelColor(120, 90), QColor(0x20, 0x40, 0xC0));
  // The asset left over was queued by the placeholder case above; the success removed only its
  // own.
  EXPECT_EQ(app.GetPendingPreviews().Entries(), std::vector<KUID>{KUID(5, 2, 0)});

  // A bitmap that cannot become a picture: the placeholder, and not queued.
  previews.width = 5000;
  EXPECT_FALSE(app.RenderThumbnail(KUID(5, 3, 0), picture));
  EXPECT_EQ(picture.PictureSize(), QSize(100, 75));
  // The queue follows the source's answer, which was 1, and not the false that RenderThumbnail
  // returned.
  EXPECT_FALSE(app.GetPendingPreviews().Contains(KUID(5, 3, 0)));
}

TEST_F(QtPicture, DrawThumbnailCell) {
  gantrel::CGantrelApp app;
  app.SetDataFolder(root_.string());
  FakePreviews previews;
  app.SetPreviewSource(previews.Source());
  QImage cell(300, 200, QImage::Format_RGB32);
  cell.fill(Qt::white);
  {
    QPainter p(&cell);
    EXPECT_TRUE(app.DrawThumbnailCell(KUID(1, 1, 0), p, 30, 10));
  }
  EXPECT_EQ(cell.pixelColor(30, 10), QColor(0x20, 0x40, 0xC0));
  // The preview covers 240 × 180 from (30, 10), so its last pixel is 30 + 240 - 1 = 269 across and
  // 10 + 180 - 1 = 189 down. The two checks below look just outside it.
  EXPECT_EQ(cell.pixelColor(269, 189), QColor(0x20, 0x40, 0xC0));
  EXPECT_EQ(cell.pixelColor(29, 10), QColor(Qt::white));
  EXPECT_EQ(cell.pixelColor(270, 190), QColor(Qt::white));

  previews.answer = 0;
  cell.fill(Qt::white);
  {
    QPainter p(&cell);
    EXPECT_FALSE(app.DrawThumbnailCell(KUID(1, 2, 0), p, 0, 0));
  }
  EXPECT_EQ(cell.pixelColor(10, 10), QColor(Qt::white));

  // Thumbnails not rendered: the preview is still made (the asset leaves the queue), nothing
  // is drawn.
  ASSERT_TRUE(gantrel::AppProfile::WriteInt("Settings", "DisableThumbnailRendering", 1));
  previews.answer = 1;
  {
    QPainter p(&cell);
    EXPECT_FALSE(app.DrawThumbnailCell(KUID(1, 2, 0), p, 0, 0));
  }
  EXPECT_FALSE(app.GetPendingPreviews().Contains(KUID(1, 2, 0)));
  EXPECT_EQ(cell.pixelColor(10, 10), QColor(Qt::white));
}

TEST(QtMemoryDC, ImageAndFont) {
  struct Case {
    // The heights are those of 8 points rounded to the nearest pixel: 8 × 96 / 72 = 10.67 gives
    // 11, and 8 × 120 / 72 = 13.33 gives 13.
    int ppi, height;
  } cases[] = {{96, 11}, {72, 8}, {120, 13}, {144, 16}, {99, 11}};
  for (const Case& c : cases) EXPECT_EQ(CMemoryDC::FontPixelHeight(c.ppi), c.height) << c.ppi;

  CMemoryDC dc(nullptr, 40, 30);
  ASSERT_TRUE(dc.IsCreated());
  EXPECT_EQ(dc.Image().size(), QSize(40, 30));
  ASSERT_NE(dc.Font(), nullptr);
  EXPECT_EQ(dc.Font()->family(), QStringLiteral("Tahoma"));
  EXPECT_EQ(dc.Font()->pixelSize(), CMemoryDC::FontPixelHeight(96));
  dc.Painter()->fillRect(0, 0, 40, 30, Qt::red);
  dc.Painter()->drawText(2, 20, QStringLiteral("ab"));
  // The far corner lies clear of the text, so it still shows the fill.
  EXPECT_EQ(dc.Image().pixelColor(39, 29), QColor(255, 0, 0));

  // An empty width, a negative height, and 2^40 pixels, a product too large for 32 bits. Each
  // leaves the font and the painter null, so IsCreated has to be asked before either is used.
  for (QSize impossible : {QSize(0, 10), QSize(10, -1), QSize(1 << 20, 1 << 20)}) {
    CMemoryDC none(nullptr, impossible.width(), impossible.height());
    EXPECT_FALSE(none.IsCreated());
    EXPECT_EQ(none.Font(), nullptr);
    EXPECT_EQ(none.Painter(), nullptr);
  }
}

}  // namespace
