// The asset details dialog on the offscreen platform, over a small asset database in the
// process's index and a data folder of the test's own pictures.
// The asset index headers come first: they use a name that Qt defines as a macro.
#include "KELAssetAttributes.h"
#include "KELAssetDetailsDatabase.h"
#include "KELAssetFiles.h"
#include "ProcessIndexTestSupport.h"
#include "brov/Bitmap.h"

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CDlgAssetDetails.h"
#include "CGantrelApp.h"
#include "CPictureEx.h"
#include "DIBImage.h"
#include "DIBPictureImage.h"
#include "QtAdapters.h"
#include "StringTable.h"

namespace {

namespace fs = std::filesystem;
using namespace gantrel;
using namespace gantrel::details;
using gantrel::qt::CDlgAssetDetails;
using gantrel::qt::CPictureEx;

// The main list: the process index's records in the order given, all of them selected.
struct IndexListHost : AssetDetailsHost {
  // A row number is an index into this vector, and since all rows count as selected it is also the
  // position in the selection.
  std::vector<KUID> rows;
  // Collects the rows in call order with repeats, so a test that compares the whole vector also
  // notices a refresh too many.
  std::vector<int> refreshed;
  std::vector<std::string> opened;
  bool ReadRow(int row, AssetDetailsRow& out) override {
    // The range is checked on the signed number, because a negative row cast to size_t would
    // become a huge index. A row out of range leaves `out` untouched.
    if (row < 0 || row >= int(rows.size())) return false;
    out.kuid = rows[size_t(row)];
    KELGetAssetInfo(out.kuid, out.info);
    out.sizeText = "12.00 KB";
    return true;
  }
  bool RowKUID(int row, KUID& kuid) override {
    if (row < 0 || row >= int(rows.size())) return false;
    kuid = rows[size_t(row)];
    return true;
  }
  int NextSelectedRow(int row, bool above) override {
    // With every row selected the neighbour is just one up or down; past either end the answer is
    // -1. Of three rows, row 2 downwards gives 3, which is out of range, so -1.
    int next = above ? row - 1 : row + 1;
    return next >= 0 && next < int(rows.size()) ? next : -1;
  }
  int SelectionMark() override { return rows.empty() ? -1 : 0; }
  int SelectedPosition(int row) override { return row; }
  void RefreshItem(int row) override { refreshed.push_back(row); }
  void PlaySoundEvent(const char*) override {}
  // The fixture adds its records with the code "BR", yet the tooltip check expects "Buildings", so
  // the code has to arrive here in lower case.
  std::string KindText(const std::string& code) override { return code == "br" ? "Buildings" : code; }
  int StatusIconWidth() override { return 16; }
  std::string CommunityHost() override { return "community.invalid"; }
  void OpenURL(const std::string& url) override { opened.push_back(url); }
  std::string LoadText(uint32_t id) override { return LoadString(id); }
};

// Builds three assets, each for a case of its own: 400:1 is installed with a region, a description
// and a configuration file, 400:2 has no local copy, and 400:3 has a category code that is not a
// plain name. The application, host and database are members, so they outlive the dialogs, which
// are locals of the tests.
class QtAssetDetails : public ResourceTest::ProcessIndexTest {
 protected:
  void SetUp() override {
    ResourceTest::ProcessIndexTest::SetUp();
    // The process id keeps test programs that run at the same time out of each other's folder; the
    // removal below clears what an earlier process with the same id may have left.
    root_ = fs::temp_directory_path() / ("gantrel-details-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "registry");
    fs::create_directories(root_ / "zaldata/status");
    fs::create_directories(root_ / "zaldata/categories");
    ::setenv("ZAL_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
    // Each status and category picture is one flat colour of its own, so a test can tell which
    // file was loaded from a single pixel.
    Solid(32, 32, QColor(0, 160, 0)).save(Path("zaldata/status/localcustom.bmp"), "BMP");
    Solid(32, 32, QColor(160, 0, 0)).save(Path("zaldata/status/haulmark.bmp"), "BMP");
    Solid(32, 32, QColor(200, 160, 0)).save(Path("zaldata/categories/BR.bmp"), "BMP");
    Solid(32, 32, QColor(90, 90, 90)).save(Path("zaldata/categories/animals.bmp"), "BMP");
    Solid(100, 75, QColor(200, 200, 200)).save(Path("zaldata/details_nopreview.bmp"), "BMP");
    app_.SetDataFolder(root_.string());
    app_.SetPreviewSource([](const KUID&, Brov::Bitmap& bitmap) {
      // 64 by 48 has the 4:3 shape of the 240 by 180 that the thumbnail is expected to measure.
      bitmap.Init(Brov::Size{64, 48}, 0, Brov::Bitmap::Format32, nullptr, 0);
      bitmap.ColorFill(0xFF3060A0u);
      return 1;
    });
    AssetIndexRec* a = Add(KUID(400, 1, 0), "Red brick station", ResourceTest::kLocalCopy, "BR");
    a->region = "Highlands";
    Add(KUID(400, 2, 0), "Signal box", ResourceTest::kNoCopy, "BR");
    // The path separator in this category code means it cannot name a file in the categories
    // folder; the last step through the selection relies on it.
    Add(KUID(400, 3, 0), "Goods shed", ResourceTest::kLocalCopy, "../x");
    host_.rows = {KUID(400, 1, 0), KUID(400, 2, 0), KUID(400, 3, 0)};
    fs::create_directories(dbRoot_ / "local/a1");
    // The licence view reads its text from here. The other two assets get no such file, which is
    // the case tried at the end of the main test.
    std::ofstream(dbRoot_ / "local/a1/config.txt") << "kuid <kuid:400:1>\nlicense \"Use it freely\"\n";
    KELSetAssetDescription(KUID(400, 1, 0), "Stone and brick");
    KELSetAssetRequestSink(&requests_);
  }
  void TearDown() override {
    // The sink is a member of this fixture, so the global pointer is cleared before the object
    // goes. The base class is torn down last, the reverse of SetUp.
    KELSetAssetRequestSink(nullptr);
    ::unsetenv("ZAL_REGISTRY_DIR");
    fs::remove_all(root_);
    ResourceTest::ProcessIndexTest::TearDown();
  }
  static QImage Solid(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
  }
  QString Path(const char* relative) const { return QString::fromStdString((root_ / relative).string()); }
  template <class T>
  T* Control(QWidget* dialog, int id) {
    // A control of another class than the one asked for gives null.
    return dynamic_cast<T*>(qt::FindControl(dialog, id));
  }
  // Stands in for a selection made in the main list. `pos` serves as row and as position alike,
  // and the count and position are set before ShowAsset, which puts them on screen: 3 and 0 read
  // "Item 1 of 3 Selected".
  void Select(CDlgAssetDetails& dialog, int count, int pos) {
    dialog.Details().selectionCount = count;
    dialog.Details().selectionPos = pos;
    dialog.SetCurrentRow(pos);
    dialog.ShowAsset();
  }

  // Questions for assets that are not installed stay here rather than go to the service.
  struct NoService : KELAssetRequestSink {
    std::vector<KUID> descriptions;
    void RequestThumbnail(const KUID&) override {}
    void RequestDescription(const KUID& kuid) override { descriptions.push_back(kuid); }
  } requests_;
  ResourceTest::TempRoot dbRoot_;
  fs::path root_;
  CGantrelApp app_;
  IndexListHost host_;
  KELAssetDetailsDatabase database_;
};

TEST_F(QtAssetDetails, ShowsTheSelectedAssetAndWritesBack) {
  CDlgAssetDetails dialog(host_, database_, &app_);
  dialog.show();
  QApplication::processEvents();
  // Nothing selected yet.
  EXPECT_TRUE(Control<QLabel>(&dialog, kNoSelection)->isVisible());
  EXPECT_FALSE(Control<QLineEdit>(&dialog, kName)->isVisible());

  Select(dialog, 3, 0);
  EXPECT_FALSE(Control<QLabel>(&dialog, kNoSelection)->isVisible());
  EXPECT_EQ(Control<QLineEdit>(&dialog, kName)->text(), "Red brick station");
  EXPECT_EQ(Control<QLabel>(&dialog, kRegion)->text(), "Highlands");
  EXPECT_EQ(Control<QLineEdit>(&dialog, kKuid)->text(), "<kuid:400:1>");
  EXPECT_EQ(Control<QLabel>(&dialog, kSelectionLine)->text(), "Item 1 of 3 Selected");
  EXPECT_FALSE(Control<QPushButton>(&dialog, kPrevious)->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(&dialog, kNext)->isEnabled());
  auto* category = Control<CPictureEx>(&dialog, kCategory);
  ASSERT_TRUE(category->IsPrepared());
  EXPECT_EQ(category->Picture().pixelColor(16, 16), QColor(200, 160, 0));
  auto* thumbnail = Control<CPictureEx>(&dialog, kThumbnail);
  EXPECT_EQ(thumbnail->PictureSize(), QSize(240, 180));

  // The tooltips over the status cells and the pictures.
  const QRect icons = Control<QWidget>(&dialog, kStatusIcons)->geometry();
  // The point is built from geometry(), which is relative to the parent widget, and not from the
  // icon strip's own origin.
  EXPECT_EQ(dialog.ToolTipAt(icons.topLeft() + QPoint(2, 2)), "Not Archived");
  // 18 * 5 + 2 is 92 pixels in: with cells 18 pixels apart that is 2 pixels inside the sixth one.
  EXPECT_EQ(dialog.ToolTipAt(icons.topLeft() + QPoint(18 * 5 + 2, 2)), "Not faulty");
  EXPECT_EQ(dialog.ToolTipAt(category->geometry().center()), "Buildings");
  EXPECT_EQ(dialog.ToolTipAt(Control<QWidget>(&dialog, kLocation)->geometry().center()), "Local");

  // A name outside any 8-bit code page survives the focus loss byte for byte.
  const std::string name = "\xC5\x81\xC3\xB3\x64\xC5\xBA \xE6\x9D\xB1\xE4\xBA\xAC";
  auto* edit = Control<QLineEdit>(&dialog, kName);
  edit->setText(QString::fromUtf8(name.c_str()));
  QFocusEvent out(QEvent::FocusOut);
  // Sending the event directly runs the handler before the next line, whether or not the platform
  // ever gave the field the focus. The same event object is used again for the description.
  QApplication::sendEvent(edit, &out);
  EXPECT_EQ(std::string(KELGetAssetDisplayName(KUID(400, 1, 0)).Text()), name);
  EXPECT_EQ(host_.refreshed, std::vector<int>{0});

  // The licence from the asset's configuration, read-only; turned off, the description again.
  auto* description = Control<QPlainTextEdit>(&dialog, kDescription);
  EXPECT_EQ(description->toPlainText(), "Stone and brick");
  EXPECT_FALSE(description->isReadOnly());
  auto* license = Control<QPushButton>(&dialog, kViewLicense);
  license->click();
  EXPECT_EQ(description->toPlainText(), "Use it freely");
  EXPECT_TRUE(description->isReadOnly());
  license->click();
  EXPECT_EQ(description->toPlainText(), "Stone and brick");
  EXPECT_FALSE(description->isReadOnly());

  // The description, typed and written on focus loss.
  description->setPlainText("A fine station");
  QApplication::sendEvent(description, &out);
  // The second 0 comes from the description. That there are just two also shows that switching the
  // licence on and off refreshed nothing.
  EXPECT_EQ(host_.refreshed, (std::vector<int>{0, 0}));

  // Next: the second asset, not installed; its category picture and placeholder.
  Control<QPushButton>(&dialog, kNext)->click();
  EXPECT_EQ(dialog.GetCurrentRow(), 1);
  EXPECT_EQ(Control<QLineEdit>(&dialog, kName)->text(), "Signal box");
  EXPECT_EQ(Control<QLabel>(&dialog, kSelectionLine)->text(), "Item 2 of 3 Selected");
  EXPECT_EQ(description->toPlainText(), "");
  // This is the colour of haulmark.bmp; an installed asset would be expected to show
  // localcustom.bmp instead.
  EXPECT_EQ(Control<CPictureEx>(&dialog, kLocation)->Picture().pixelColor(16, 16), QColor(160, 0, 0));

  // A category code that is no plain name shows no picture.
  Control<QPushButton>(&dialog, kNext)->click();
  // The third asset, whose code is "../x".
  EXPECT_FALSE(Control<CPictureEx>(&dialog, kCategory)->IsPrepared());

  // The licence of an asset without a configuration file: nothing changes.
  Control<QPushButton>(&dialog, kViewLicense)->click();
  EXPECT_TRUE(dialog.Tools().size() == 8u);
  Control<QPushButton>(&dialog, kViewLicense)->click();
  // The two clicks are a pair, on and off again, so the box must end up editable as it was before
  // them.
  EXPECT_FALSE(description->isReadOnly());

  dialog.ReleaseTooltips();
  // The same point answered "Not Archived" while the tooltips were held.
  EXPECT_EQ(dialog.ToolTipAt(icons.topLeft() + QPoint(2, 2)), "");
}

TEST_F(QtAssetDetails, Screenshot) {
  CDlgAssetDetails dialog(host_, database_, &app_);
  dialog.show();
  QApplication::processEvents();
  KELSetAssetLocalRating(KUID(400, 1, 0), 3);
  // Another asset is shown first, so the picture is taken after a change of asset and not of a
  // freshly filled dialog.
  Select(dialog, 3, 1);
  Select(dialog, 3, 0);
  QApplication::processEvents();
  const QImage shot = dialog.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  // save() answers false when the file cannot be written, so a missing output folder fails the
  // test too.
  EXPECT_TRUE(shot.save(QString(BROV_TEST_BINARY_DIR) + "/gantrel-asset-details.png"));
}

// A bottom-up image becomes a top-down opaque picture.
TEST(QtDIBPicture, ImagesBecomeQImages) {
  DIBImage image;
  // Three 8-bit pixels are no multiple of the four bytes that DIB rows are padded to, so a copy
  // that ignored the padding would go wrong in the second row.
  ASSERT_TRUE(image.Create(3, 2, 8, 0));
  // Makes index n the grey (n, n, n), which is why the indices 200 and 10 can be compared as
  // colours below.
  image.SetGrayPalette();
  for (int x = 0; x < 3; ++x) {
    image.SetPixelIndex(x, 0, 10);   // bottom row
    image.SetPixelIndex(x, 1, 200);  // top row
  }
  const QImage q = qt::MakeQImage(image);
  ASSERT_EQ(q.size(), QSize(3, 2));
  EXPECT_EQ(q.pixelColor(1, 0), QColor(200, 200, 200));
  EXPECT_EQ(q.pixelColor(1, 1), QColor(10, 10, 10));
  // An image that was never created has no pixels to convert and gives a null picture.
  EXPECT_TRUE(qt::MakeQImage(DIBImage()).isNull());
}

}  // namespace
