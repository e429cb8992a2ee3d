// Rendered thumbnails in a program put together as zal is: the plugin table's exported entry
// with every row's maker installed, the engine's texture and image types found through module
// "*", a started render kernel on the software display, and the windows. An asset whose
// thumbnail is a texture file or a JPEG image shows its own preview, in a picture control and
// in the asset details dialog.
#include "ProgramPlugins.h"
#include "app/CGantrelApp.h"
#include "brov/base/Options.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/hub/PluginSystem.h"
#include "brov/load/ResourceSystem.h"
#include "database/FerroxResourceDatabase.h"
#include "files/RootPath.h"
#include "frame/QtAdapters.h"
#include "images/AssetPreview.h"
#include "images/CPictureEx.h"
#include "images/TexturePreviewConverter.h"
#include "panels/AssetDetails.h"
#include "panels/CDlgAssetDetails.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gantrel::CGantrelApp;
using gantrel::qt::CPictureEx;

// Writes the lowest byte first whatever the machine's own byte order: 0x106 becomes 06 01 00 00.
std::string U32(uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = char(v >> (8 * i));
  return out;
}

// A 2 x 2 texture file of format 1 (bytes blue, green, red, alpha), one level, every pixel
// 0xFF2040C0.
std::string TextureFile() {
  std::string info;
  // Seventeen words of four bytes and the eight zero bytes after them make 76, the length written
  // for the INFO block below. A word added here has to change that number too.
  for (uint32_t v : {0x106u, 0u, 1u, 1u, 1u, 2u, 2u, 0u, 2u, 2u, 0u, 1u, 1u, 0u, 0u, 0x3F800000u, 1u}) info += U32(v);
  info += std::string(8, '\0');
  std::string pixels;
  // Lowest byte first, 0xFF2040C0 is stored as C0 40 20 FF, which is the blue, green, red, alpha
  // order of the format.
  for (int i = 0; i < 4; ++i) pixels += U32(0xFF2040C0u);
  // Each block is a four-letter tag, its length and its data. The outer length leaves out its own
  // eight bytes: 12 + 76 for INFO and 8 + 16 for MMAP make 112, in a file of 120 bytes.
  const std::string body = "MMTF" + std::string("INFO") + U32(76) + info + "MMAP" + U32(16) + pixels;
  return "JIRF" + U32(uint32_t(body.size())) + body;
}

// A 16 x 12 JPEG image of one colour.
QByteArray JpegFile(QColor colour) {
  QImage image(16, 12, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  // JPEG loses detail even at the highest quality, so the colour read back is compared through
  // Near and not for equality.
  image.save(&buffer, "JPG", 100);
  return out;
}

// Allows each colour channel to be off by up to 4, to absorb JPEG rounding. Alpha isn't compared.
bool Near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 && std::abs(a.blue() - b.blue()) <= 4;
}

// The main list of the details dialog: one row per asset, all selected.
struct Rows : gantrel::AssetDetailsHost {
  // The position in this list is the row number, and a row outside it is refused by the methods
  // that read one.
  std::vector<KUID> kuids;
  bool ReadRow(int row, gantrel::AssetDetailsRow& out) override {
    if (row < 0 || row >= int(kuids.size())) return false;
    out.kuid = kuids[size_t(row)];
    out.info.name = "Preview";
    return true;
  }
  bool RowKUID(int row, KUID& kuid) override {
    if (row < 0 || row >= int(kuids.size())) return false;
    kuid = kuids[size_t(row)];
    return true;
  }
  int RowOfAsset(const KUID& kuid) override {
    for (size_t row = 0; row < kuids.size(); ++row)
      if (kuids[row] == kuid) return int(row);
    return -1;
  }
  // With all rows selected, the next selected one is simply the neighbour, and -1 marks either end
  // of the list.
  int NextSelectedRow(int row, bool above) override {
    const int next = above ? row - 1 : row + 1;
    return next >= 0 && next < int(kuids.size()) ? next : -1;
  }
  int SelectionMark() override { return kuids.empty() ? -1 : 0; }
  int SelectedPosition(int row) override { return row; }
  void RefreshItem(int) override {}
  void PlaySoundEvent(const char*) override {}
  std::string KindText(const std::string&) override { return ""; }
  int StatusIconWidth() override { return 16; }
  std::string CommunityHost() override { return "community.invalid"; }
  void OpenURL(const std::string&) override {}
  std::string LoadText(uint32_t) override { return ""; }
};

// An asset database that knows nothing more of the assets than their rows.
struct NoDetails : gantrel::AssetDetailsDatabase {
  // Reports success but leaves the info untouched, so nothing is added to what the caller already
  // has.
  bool ReadSummary(const KUID&, KELAssetInfo&) override { return true; }
  std::string AuthorName(int32_t) override { return ""; }
  std::string Description(const KUID&) override { return ""; }
  int LocalRating(const KUID&) override { return 0; }
  License ReadLicense(const KUID&, std::string&) override { return License::kNoConfigFile; }
  bool HasMissingDependencies(const KUID&) override { return false; }
  bool IsBroken(const KUID&) override { return false; }
  bool HasBrokenDependency(const KUID&) override { return false; }
  void SetDisplayName(const KUID&, const std::string&) override {}
  void SetDescription(const KUID&, const std::string&) override {}
  void SetLocalRating(const KUID&, uint8_t) override {}
};

// Builds the whole chain from files on disk to a picture: folders and sample files, plugin makers,
// render kernel, resource system, converter, and last the app with its thumbnail query. TearDown
// takes the engine parts down in the opposite order and resets the process-wide settings, which
// would otherwise reach the next test.
class RenderedThumbnails : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test programs running at the same time out of each other's folder.
    // The next line clears what an earlier process with the same number may have left.
    root_ = fs::temp_directory_path() / ("gantrel-thumbs-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* folder : {"bin", "db/thumbs", "data/zaldata", "registry"}) fs::create_directories(root_ / folder);
    ::setenv("ZAL_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
    std::ofstream(root_ / "db/thumbs/preview.texture", std::ios::binary) << TextureFile();
    const QByteArray jpeg = JpegFile(kJpegColour);
    std::ofstream(root_ / "db/thumbs/preview.jpg", std::ios::binary).write(jpeg.constData(), jpeg.size());
    // At 100 x 75 the placeholder differs in size from a rendered preview of 240 x 180, so a test
    // can tell by the size which one it got.
    QImage placeholder(100, 75, QImage::Format_RGB32);
    placeholder.fill(QColor(200, 200, 200));
    placeholder.save(QString::fromStdString((root_ / "data/zaldata/details_nopreview.bmp").string()), "BMP");

    // As zal starts: every row of the plugin table has its maker before the engine starts.
    gantrel::InstallMaterialPluginMakers();
    gantrel::InstallMeshResourceMakers();
    Brov::PluginSystem::SetProgramFolder((root_ / "bin").c_str());
    // The root path is passed with a slash at its end.
    KELSetRootPath((root_ / "db").string().append("/").c_str());
    kernel_ = std::make_unique<Brov::RenderKernel>(nullptr, 8.0f);
    // A failure here leaves SetUp early and skips the test body, but TearDown still runs, so
    // system_ can still be null there.
    ASSERT_TRUE(kernel_->Init(nullptr, nullptr));
    options_.Parse("-ResourceCaching");
    system_ = std::make_unique<Brov::ResourceSystem>();
    // Passed by address, so the options are a member declared ahead of system_ and outlive it.
    system_->Init(&options_);
    gantrel::RegisterPreviewImageConverter(&converter_);

    app_.SetDataFolder((root_ / "data").string());
    // Answers with the folder "thumbs" below the root path and a file name, and returns 1. For
    // another asset, such as kNone, it returns 0 and sets no path.
    app_.SetAssetThumbnailQuery([](const KUID& kuid, int, std::string& db, std::string& path) {
      db = "thumbs";
      if (kuid == kTexture) path = "preview.texture";
      else if (kuid == kJpeg) path = "preview.jpg";
      else return 0;
      return 1;
    });
  }
  void TearDown() override {
    // The converter is registered by address, so it is withdrawn while the object still exists.
    gantrel::UnregisterPreviewImageConverter(&converter_);
    // Cached resources are let go while the resource system and the render kernel that served them
    // are still alive.
    FlushResourceCache();
    system_.reset();
    kernel_.reset();
    KELSetRootPath("");
    Brov::PluginSystem::SetProgramFolder(nullptr);
    // The makers are kept per row outside this class, so each row is emptied again for whatever
    // runs next in the process.
    for (size_t i = 0; i < gantrel::kProgramPluginRows; ++i) gantrel::SetProgramPluginMaker(i, nullptr);
    ::unsetenv("ZAL_REGISTRY_DIR");
    fs::remove_all(root_);
  }

  static inline const KUID kTexture{3, 4, 0};
  static inline const KUID kJpeg{3, 5, 0};
  static inline const KUID kNone{3, 6, 0};
  // The red, green and blue of the pixel value 0xFF2040C0 in TextureFile; the two have to change
  // together.
  static inline const QColor kTextureColour{0x20, 0x40, 0xC0};
  static inline const QColor kJpegColour{0x30, 0x90, 0x50};

  fs::path root_;
  std::unique_ptr<Brov::RenderKernel> kernel_;
  Brov::Options options_;
  std::unique_ptr<Brov::ResourceSystem> system_;
  gantrel::TexturePreviewConverter converter_;
  CGantrelApp app_;
};

TEST_F(RenderedThumbnails, TexturesAndJpegImagesShowTheirOwnPreview) {
  const struct {
    const char* what;
    KUID kuid;
    QColor colour;
  } rows[] = {{"texture", kTexture, kTextureColour}, {"jpg", kJpeg, kJpegColour}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CPictureEx picture;
    EXPECT_TRUE(app_.RenderThumbnail(row.kuid, picture));
    // Sources of 2 x 2 and 16 x 12 both come out at the full preview size, so the image is scaled
    // and not just copied.
    EXPECT_EQ(picture.PictureSize(), QSize(240, 180));
    // The middle pixel lies away from the edges, where scaling or a border could alter the colour.
    EXPECT_TRUE(Near(picture.Picture().pixelColor(120, 90), row.colour)) << picture.Picture().pixelColor(120, 90).name().toStdString();
    // An asset that was drawn must not be queued for another try.
    EXPECT_FALSE(app_.GetPendingPreviews().Contains(row.kuid));
  }
  // An asset without a thumbnail: the placeholder, and queued for another try.
  CPictureEx none;
  EXPECT_FALSE(app_.RenderThumbnail(kNone, none));
  // The size of the placeholder written in SetUp.
  EXPECT_EQ(none.PictureSize(), QSize(100, 75));
  EXPECT_TRUE(app_.GetPendingPreviews().Contains(kNone));

  // Module "*" ran the program's entry with every maker: the simulator's mesh types are there.
  for (const char* name : {"ferrox.im", "ferrox.lm.txt", "ferrox.lm"})
    EXPECT_TRUE(Brov::PluginSystem::IsRegistered(Brov::kResourceFactoryGroupId, Brov::PString(name))) << name;
}

TEST_F(RenderedThumbnails, TheDetailsDialogShowsThePreview) {
  Rows rows;
  // Same order as colours below, as the row number picks from both.
  rows.kuids = {kTexture, kJpeg};
  NoDetails database;
  gantrel::qt::CDlgAssetDetails dialog(rows, database, &app_);
  dialog.show();
  // Lets the events raised by show() run before the first asset is set.
  QApplication::processEvents();
  const QColor colours[] = {kTextureColour, kJpegColour};
  for (int pos = 0; pos < 2; ++pos) {
    SCOPED_TRACE(pos);
    // Count, position and row are set first because ShowAsset is called without arguments and has
    // only the dialog's own state to go by.
    dialog.Details().selectionCount = 2;
    dialog.Details().selectionPos = pos;
    dialog.SetCurrentRow(pos);
    dialog.ShowAsset();
    // The cast gives null if the control is missing or of another class, and the assertion then
    // stops the test before the pointer is used.
    auto* thumbnail = dynamic_cast<CPictureEx*>(gantrel::qt::FindControl(&dialog, gantrel::details::kThumbnail));
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->PictureSize(), QSize(240, 180));
    EXPECT_TRUE(Near(thumbnail->Picture().pixelColor(120, 90), colours[pos]));
  }
  // Both assets had a thumbnail, so neither may have been queued by the dialog.
  EXPECT_TRUE(app_.GetPendingPreviews().Entries().empty());
}

}  // namespace
