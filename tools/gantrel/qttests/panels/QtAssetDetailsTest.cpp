// The asset details dialog on the offscreen platform, over a small asset database in the
// process's index and a data folder of the test's own pictures.
// The asset index headers come first: they use a name that Qt defines as a macro.
#include "search/KELAssetAttributes.h"
#include "panels/KELAssetDetailsDatabase.h"
#include "search/KELAssetFiles.h"
#include "ProcessIndexTestSupport.h"
#include "brov/base/Bitmap.h"
#include "lists/CListCtrlAssets.h"
#include "panels/MainListDetailsHost.h"
#include "panels/PanelDialogFactories.h"
#include "panels/PanelHostServices.h"
#include "panels/CWndActivityAssetDetails.h"

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTableView>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "panels/CCtrlHomePanel.h"
#include "lists/CCtrlStatusIcons.h"
#include "panels/CDlgAssetDetails.h"
#include "app/CGantrelApp.h"
#include "images/CKeywordImageList.h"
#include "images/CPictureEx.h"
#include "images/DIBImage.h"
#include "images/DIBPictureImage.h"
#include "frame/QtAdapters.h"
#include "QtTestSupport.h"
#include "app/StringTable.h"
#include "QtTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace gantrel;
using namespace gantrel::details;
using gantrel::qt::CDlgAssetDetails;
using gantrel::qt::CPictureEx;

// The main list: the process index's records in the order given, all of them selected.
struct IndexListHost : AssetDetailsHost {
  std::vector<KUID> rows;
  std::vector<int> refreshed;
  std::vector<std::string> opened;
  bool ReadRow(int row, AssetDetailsRow& out) override {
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
  int RowOfAsset(const KUID& kuid) override {
    for (size_t row = 0; row < rows.size(); ++row)
      if (rows[row] == kuid) return int(row);
    return -1;
  }
  int NextSelectedRow(int row, bool above) override {
    int next = above ? row - 1 : row + 1;
    return next >= 0 && next < int(rows.size()) ? next : -1;
  }
  int SelectionMark() override { return rows.empty() ? -1 : 0; }
  int SelectedPosition(int row) override { return row; }
  void RefreshItem(int row) override { refreshed.push_back(row); }
  void PlaySoundEvent(const char*) override {}
  std::string KindText(const std::string& keyword) override {
    std::string text;
    CGantrelApp::GetKindText(text, keyword);
    return text;
  }
  int StatusIconWidth() override { return 16; }
  std::string CommunityHost() override { return "community.invalid"; }
  void OpenURL(const std::string& url) override { opened.push_back(url); }
  std::string LoadText(uint32_t id) override { return LoadString(id); }
};

class QtAssetDetails : public ResourceTest::ProcessIndexTest {
 protected:
  void SetUp() override {
    ResourceTest::ProcessIndexTest::SetUp();
    root_ = fs::temp_directory_path() / ("gantrel-details-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "registry");
    fs::create_directories(root_ / "zaldata/status");
    fs::create_directories(root_ / "zaldata/categories");
    ::setenv("ZAL_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
    Solid(32, 32, QColor(0, 160, 0)).save(Path("zaldata/status/localcustom.bmp"), "BMP");
    Solid(32, 32, QColor(160, 0, 0)).save(Path("zaldata/status/haulmark.bmp"), "BMP");
    Solid(32, 32, QColor(200, 160, 0)).save(Path("zaldata/categories/Building.bmp"), "BMP");
    Solid(32, 32, QColor(90, 90, 90)).save(Path("zaldata/categories/animals.bmp"), "BMP");
    Solid(100, 75, QColor(200, 200, 200)).save(Path("zaldata/details_nopreview.bmp"), "BMP");
    app_.SetDataFolder(root_.string());
    app_.SetPreviewSource([](const KUID&, Brov::Bitmap& bitmap) {
      bitmap.Init(Brov::Size{64, 48}, 0, Brov::Bitmap::Format32, nullptr, 0);
      bitmap.ColorFill(0xFF3060A0u);
      return 1;
    });
    AssetIndexRec* a = Add(KUID(400, 1, 0), "Red brick station", ResourceTest::kLocalCopy, "BD;STA;NACT");
    a->region = "Highlands";
    Add(KUID(400, 2, 0), "Signal box", ResourceTest::kNoCopy, "BD;RRD");
    Add(KUID(400, 3, 0), "Goods van", ResourceTest::kLocalCopy, "TR;TV;FRT;FLAT");
    host_.rows = {KUID(400, 1, 0), KUID(400, 2, 0), KUID(400, 3, 0)};
    fs::create_directories(dbRoot_ / "local/a1");
    std::ofstream(dbRoot_ / "local/a1/config.txt") << "kuid <kuid:400:1>\nlicense \"Use it freely\"\n";
    KELSetAssetDescription(KUID(400, 1, 0), "Stone and brick");
    KELSetAssetRequestSink(&requests_);
  }
  void TearDown() override {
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
    return dynamic_cast<T*>(qt::FindControl(dialog, id));
  }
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
  EXPECT_EQ(dialog.ToolTipAt(icons.topLeft() + QPoint(2, 2)), "Not Archived");
  EXPECT_EQ(dialog.ToolTipAt(icons.topLeft() + QPoint(18 * 5 + 2, 2)), "Not faulty");
  EXPECT_EQ(dialog.ToolTipAt(category->geometry().center()), "Buildings");
  EXPECT_EQ(dialog.ToolTipAt(Control<QWidget>(&dialog, kLocation)->geometry().center()), "Local");

  // A name outside any 8-bit code page survives the focus loss byte for byte.
  const std::string name = "\xC5\x81\xC3\xB3\x64\xC5\xBA \xE6\x9D\xB1\xE4\xBA\xAC";
  auto* edit = Control<QLineEdit>(&dialog, kName);
  edit->setText(QString::fromUtf8(name.c_str()));
  QFocusEvent out(QEvent::FocusOut);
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
  EXPECT_EQ(host_.refreshed, (std::vector<int>{0, 0}));

  // Next: the second asset, not installed; its category picture and placeholder.
  Control<QPushButton>(&dialog, kNext)->click();
  EXPECT_EQ(dialog.GetCurrentRow(), 1);
  EXPECT_EQ(Control<QLineEdit>(&dialog, kName)->text(), "Signal box");
  EXPECT_EQ(Control<QLabel>(&dialog, kSelectionLine)->text(), "Item 2 of 3 Selected");
  EXPECT_EQ(description->toPlainText(), "");
  EXPECT_EQ(Control<CPictureEx>(&dialog, kLocation)->Picture().pixelColor(16, 16), QColor(160, 0, 0));

  // A kind without a picture in the data folder shows none.
  Control<QPushButton>(&dialog, kNext)->click();
  EXPECT_FALSE(Control<CPictureEx>(&dialog, kCategory)->IsPrepared());

  // The licence of an asset without a configuration file: nothing changes.
  Control<QPushButton>(&dialog, kViewLicense)->click();
  EXPECT_TRUE(dialog.Tools().size() == 8u);
  Control<QPushButton>(&dialog, kViewLicense)->click();
  EXPECT_FALSE(description->isReadOnly());

  dialog.ReleaseTooltips();
  EXPECT_EQ(dialog.ToolTipAt(icons.topLeft() + QPoint(2, 2)), "");
}

// The program's dialog over a main list of the index's assets: rows are read again as they
// are shown, the selection is walked in row order, and the status icons are the list's strips.
class QtMainListDetails : public QtAssetDetails {
 protected:
  void SetUp() override {
    QtAssetDetails::SetUp();
    qt::AddDrawnStatusImages(status_, 16);
    qt::AddDrawnRatingImages(rating_);
    qt::AddDrawnThumbnailFrames(frame_, noPreview_);
    list_.SetImageLists(&status_, &rating_, &frame_, &noPreview_);
    for (int id : {kColumnType, kColumnStatus, kColumnName}) list_.AddColumn(id, 100);
    for (const KUID& kuid : host_.rows) {
      auto* item = new CContentLabelItem();
      item->SetFromKUID(kuid);
      list_.AddItem(item, nullptr, false);
    }
    list_.UpdateItemCount();
    qt::SetMainAssetListControl(&list_);
  }
  void TearDown() override {
    qt::SetMainAssetListControl(nullptr);
    QtAssetDetails::TearDown();
  }
  void SelectRows(std::initializer_list<int> rows, int current) {
    QItemSelectionModel* selection = list_.ReportView()->selectionModel();
    selection->clearSelection();
    for (int row : rows)
      selection->select(list_.ItemModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->setCurrentIndex(list_.ItemModel()->index(current, 0), QItemSelectionModel::NoUpdate);
  }

  qt::CKeywordImageList status_{16}, rating_, frame_, noPreview_;
  qt::CListCtrlAssets list_;
};

TEST_F(QtMainListDetails, HostReadsTheListAndItsSelection) {
  qt::MainListDetailsHost host(app_);
  SelectRows({0, 2}, 2);
  EXPECT_EQ(host.SelectionMark(), 2);
  struct Step {
    int row;
    bool above;
    int next;
  } steps[] = {{-1, false, 0}, {0, false, 2}, {1, false, 2}, {2, false, -1},
               {2, true, 0},   {1, true, 0},  {0, true, -1}};
  for (const Step& c : steps) EXPECT_EQ(host.NextSelectedRow(c.row, c.above), c.next) << c.row << " " << c.above;
  EXPECT_EQ(host.SelectedPosition(0), 0);
  EXPECT_EQ(host.SelectedPosition(2), 1);
  EXPECT_EQ(host.SelectedPosition(1), -1);
  list_.SetStatusIconSize(32);
  EXPECT_EQ(host.StatusIconWidth(), 32);

  // Reading a row refreshes it from the database, in the list too; its size as text.
  KELSetAssetDisplayName(KUID(400, 3, 0), "Flat wagon");
  ASSERT_NE(index.LookUp(KUID(400, 3, 0)), nullptr);
  index.LookUp(KUID(400, 3, 0))->size = 3000;
  AssetDetailsRow row;
  ASSERT_TRUE(host.ReadRow(2, row));
  EXPECT_EQ(row.kuid, KUID(400, 3, 0));
  EXPECT_STREQ(row.info.name.Text(), "Flat wagon");
  EXPECT_EQ(row.sizeText, "2.93 KB");  // 3000 bytes
  EXPECT_STREQ(list_.GetRowItem(2)->info.name.Text(), "Flat wagon");
  for (int bad : {-1, 3}) EXPECT_FALSE(host.ReadRow(bad, row)) << bad;
  // Without a main view, a refreshed row is read again here.
  KELSetAssetDisplayName(KUID(400, 1, 0), "Old station");
  host.RefreshItem(0);
  EXPECT_STREQ(list_.GetRowItem(0)->info.name.Text(), "Old station");

  // Without a main list there are no rows and no selection.
  qt::SetMainAssetListControl(nullptr);
  EXPECT_FALSE(host.ReadRow(0, row));
  EXPECT_EQ(host.NextSelectedRow(-1, false), -1);
  EXPECT_EQ(host.SelectionMark(), -1);
}

TEST_F(QtMainListDetails, ProgramDialogFollowsTheMainList) {
  std::vector<KUID> rendered;
  app_.SetPreviewSource([&rendered](const KUID& kuid, Brov::Bitmap& bitmap) {
    rendered.push_back(kuid);
    bitmap.Init(Brov::Size{64, 48}, 0, Brov::Bitmap::Format32, nullptr, 0);
    bitmap.ColorFill(0xFF3060A0u);
    return 1;
  });
  std::unique_ptr<CDlgAssetDetails> dialog(CDlgAssetDetails::CreateForMainList(nullptr, app_));
  dialog->show();
  QApplication::processEvents();
  SelectRows({0, 2}, 2);
  dialog->UpdateFromSelection(2, 0, list_.GetRowItem(0));
  EXPECT_EQ(dialog->GetCurrentRow(), 0);
  EXPECT_EQ(Control<QLineEdit>(dialog.get(), kName)->text(), "Red brick station");
  EXPECT_EQ(Control<QLabel>(dialog.get(), kSelectionLine)->text(), "Item 1 of 2 Selected");
  Control<QPushButton>(dialog.get(), kNext)->click();
  EXPECT_EQ(dialog->GetCurrentRow(), 2);
  EXPECT_EQ(Control<QLineEdit>(dialog.get(), kName)->text(), "Goods van");
  EXPECT_FALSE(Control<QPushButton>(dialog.get(), kNext)->isEnabled());
  EXPECT_EQ(dialog->ToolTipAt(Control<QWidget>(dialog.get(), kCategory)->geometry().center()), "Train");

  // A thumbnail that arrives is drawn again only for the asset shown.
  rendered.clear();
  dialog->RefreshThumbnail(KUID(400, 1, 0));
  EXPECT_TRUE(rendered.empty());
  dialog->RefreshThumbnail(KUID(400, 3, 0));
  EXPECT_EQ(rendered, std::vector<KUID>{KUID(400, 3, 0)});

  // The panel opened: the list's selection, then its selection mark.
  SelectRows({0, 1, 2}, 1);
  dialog->UpdateFromSelection(3, 0, list_.GetRowItem(0));
  EXPECT_EQ(dialog->GetCurrentRow(), 0);
  dialog->ShowSelectionMark();
  EXPECT_EQ(dialog->GetCurrentRow(), 1);
  EXPECT_EQ(Control<QLabel>(dialog.get(), kSelectionLine)->text(), "Item 2 of 3 Selected");

  // The timer step fills an emptied description.
  KELSetAssetDescription(KUID(400, 2, 0), "Levers and bells");
  auto* description = Control<QPlainTextEdit>(dialog.get(), kDescription);
  description->clear();
  dialog->RefreshDescription();
  EXPECT_EQ(description->toPlainText(), "Levers and bells");
}

// The panel host's view of the program, as far as the details panel asks it: the main list's
// selection is what the test sets.
struct PanelServices : qt::PanelHostServices {
  void PlaySound(const char*) override {}
  int CaptionHeight() override { return 25; }
  void ClearUserNotify() override {}
  std::vector<const CContentLabelItem*> MainSelection() override { return selection; }
  int MainSelectionFirstRow() override { return firstRow; }
  void RefreshMainItem(const KUID&) override {}
  void ReportChangedAssets(const std::vector<KUID>&) override {}
  std::vector<std::string> FilterNames() override { return {}; }
  int CurrentFilter() override { return -1; }
  std::vector<std::string> ArchiveNames() override { return {}; }
  void ShowMessage(const std::string&) override {}
  uint32_t MainWindowId() override { return 0; }
  std::vector<const CContentLabelItem*> selection;
  int firstRow = -1;
};

// The asset-details panel makes the program's dialog through its factory, and the panel
// host's calls (selection, timer step, row refresh, close) reach it.
TEST_F(QtMainListDetails, PanelHostsTheProgramDialog) {
  PanelServices services;
  const qt::PanelDialogFactories saved = qt::PanelDialogs();
  qt::PanelDialogs() = {};
  CDlgAssetDetails::InstallPanelFactory(app_);
  auto host = std::make_unique<qt::CCtrlHomePanel>(services);
  host->resize(295, 700);
  host->show();
  host->CreatePanels();
  auto* dialog = dynamic_cast<CDlgAssetDetails*>(host->AssetDetails()->Dialog());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->MinimumHeight(), CDlgAssetDetails::kMinimumHeight);

  SelectRows({1, 2}, 1);
  services.selection = {list_.GetRowItem(1), list_.GetRowItem(2)};
  services.firstRow = 1;
  host->ShowSelectionDetails();
  EXPECT_EQ(Control<QLineEdit>(dialog, kName)->text(), "Signal box");
  EXPECT_EQ(Control<QLabel>(dialog, kSelectionLine)->text(), "Item 1 of 2 Selected");

  KELSetAssetDescription(KUID(400, 2, 0), "Levers and bells");
  auto* description = Control<QPlainTextEdit>(dialog, kDescription);
  description->clear();
  host->RefreshAssetDetails();
  EXPECT_EQ(description->toPlainText(), "Levers and bells");

  KELSetAssetDisplayName(KUID(400, 2, 0), "Signal cabin");
  host->RefreshAsset(KUID(400, 2, 0));
  EXPECT_EQ(Control<QLineEdit>(dialog, kName)->text(), "Signal cabin");

  ASSERT_FALSE(dialog->Tools().empty());
  host->PrepareToClose();
  EXPECT_TRUE(dialog->Tools().empty());
  host.reset();
  qt::PanelDialogs() = saved;
}

// In the panel column (295 pixels, its default and its least width) every control of the
// dialog shows beside the scroll bar, no text is cut, and what the panel's height leaves out
// is reached by scrolling to the bottom.
TEST_F(QtMainListDetails, EveryControlShowsInTheColumnAndTheRestScrollsIntoView) {
  PanelServices services;
  const qt::PanelDialogFactories saved = qt::PanelDialogs();
  qt::PanelDialogs() = {};
  CDlgAssetDetails::InstallPanelFactory(app_);
  auto host = std::make_unique<qt::CCtrlHomePanel>(services);
  host->resize(gantrel_qt_test::kColumnWidth, 700);
  host->show();
  host->CreatePanels();
  auto* dialog = dynamic_cast<CDlgAssetDetails*>(host->AssetDetails()->Dialog());
  ASSERT_NE(dialog, nullptr);
  host->AssetDetails()->Expand();
  SelectRows({1, 2}, 1);
  services.selection = {list_.GetRowItem(1), list_.GetRowItem(2)};
  services.firstRow = 1;
  host->ShowSelectionDetails();
  QApplication::processEvents();

  EXPECT_EQ(dialog->width(), gantrel_qt_test::kColumnDialogWidth) << "held wider than its column";
  const QWidget* bar = dialog->ScrollBar();
  ASSERT_NE(bar, nullptr);
  for (int id : {kNext, kViewProfile, kLocation, kViewLicense, kKuid, kDescription})
    EXPECT_TRUE(Control<QWidget>(dialog, id)->isVisible()) << id;
  const QRect beside(0, -2000, bar->x(), 4000);  // left of the bar, at any scroll position
  EXPECT_EQ(gantrel_qt_test::ControlsOutside(*dialog, beside, {bar, dialog->SizeGrip()}),
            std::vector<std::string>{});
  EXPECT_EQ(gantrel_qt_test::CutTexts(*dialog), std::vector<std::string>{});

  const QWidget* last = Control<QWidget>(dialog, kDescription);
  if (last->geometry().bottom() >= dialog->height()) {
    dialog->OnVScroll(sb::Bottom);
    EXPECT_LT(last->geometry().bottom(), dialog->height()) << "the bottom scrolls into view";
    EXPECT_GE(Control<QWidget>(dialog, kPrevious)->y(), -dialog->Scroll().Info().maximum);
  }
  host.reset();
  qt::PanelDialogs() = saved;
}

// A picture of the program's dialog over the main list, with the program's own data pictures
// and controls, showing what each control must draw where the dialog puts it.
TEST_F(QtMainListDetails, Screenshot) {
  qt::InstallAssetDetailsControls();
  app_.SetDataFolder(GANTREL_DATA_DIR);
  KELSetAssetLocalRating(KUID(400, 1, 0), 3);
  std::unique_ptr<CDlgAssetDetails> dialog(CDlgAssetDetails::CreateForMainList(nullptr, app_));
  dialog->show();
  QApplication::processEvents();
  SelectRows({0, 1, 2}, 0);
  dialog->UpdateFromSelection(3, 0, list_.GetRowItem(0));
  QApplication::processEvents();
  const QImage shot = dialog->grab().toImage();
  ASSERT_EQ(shot.size(), dialog->size());
  EXPECT_TRUE(shot.save(gantrel_qt_test::PicturePath("gantrel-asset-details.png")));

  auto at = [&](int id) { return Control<QWidget>(dialog.get(), id)->geometry(); };
  for (int id : {kName, kRating, kLocation, kThumbnail}) EXPECT_TRUE(shot.rect().contains(at(id))) << id;
  // The preview (filled with 0x3060A0 by the fixture's source) covers the thumbnail's picture.
  const QRect thumbnail = at(kThumbnail);
  for (QPoint p : {thumbnail.center(), thumbnail.topLeft() + QPoint(4, 4), thumbnail.bottomRight() - QPoint(4, 4)})
    EXPECT_EQ(shot.pixelColor(p), QColor(0x30, 0x60, 0xA0)) << p.x() << "," << p.y();
  // Rated 3: the stars' centres (16 pixels apart, the first at 8,8) are gold, then pale.
  const QPoint stars = at(kRating).topLeft() + QPoint(8, 8);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(shot.pixelColor(stars + QPoint(16 * i, 0)), i < 3 ? QColor(250, 200, 30) : QColor(230, 230, 230)) << i;
  // Installed by the user: the data folder's green house.
  bool house = false;
  const QRect location = at(kLocation);
  for (int y = location.top(); y <= location.bottom(); ++y)
    for (int x = location.left(); x <= location.right(); ++x) house = house || shot.pixelColor(x, y) == QColor(50, 140, 70);
  EXPECT_TRUE(house);
  // The name's text is drawn inside its box: dark pixels within the border.
  int dark = 0;
  const QRect name = at(kName).adjusted(3, 3, -3, -3);
  for (int y = name.top(); y <= name.bottom(); ++y)
    for (int x = name.left(); x <= name.right(); ++x) dark += shot.pixelColor(x, y).lightness() < 100;
  EXPECT_GT(dark, 20);
}

// A bottom-up image becomes a top-down opaque picture.
TEST(QtDIBPicture, ImagesBecomeQImages) {
  DIBImage image;
  ASSERT_TRUE(image.Create(3, 2, 8, 0));
  image.SetGrayPalette();
  for (int x = 0; x < 3; ++x) {
    image.SetPixelIndex(x, 0, 10);   // bottom row
    image.SetPixelIndex(x, 1, 200);  // top row
  }
  const QImage q = qt::MakeQImage(image);
  ASSERT_EQ(q.size(), QSize(3, 2));
  EXPECT_EQ(q.pixelColor(1, 0), QColor(200, 200, 200));
  EXPECT_EQ(q.pixelColor(1, 1), QColor(10, 10, 10));
  EXPECT_TRUE(qt::MakeQImage(DIBImage()).isNull());
}

}  // namespace
