// The asset list's windows: the owner-data model over the row store, both views painting many
// rows, a header click, the strip's tooltip, the keyword image list, and pictures of both views.
#include "AssetListTestSupport.h"
#include "app/CGantrelApp.h"
#include "lists/AssetListLock.h"
#include "lists/KeywordIndex.h"
#include "lists/ListRowColours.h"
#include "platform/CodePage.h"
#include "search/CQRLAssetThread.h"

#include "QtTestSupport.h"
#include "images/CKeywordImageList.h"
#include "lists/CListCtrlAssets.h"
#include "lists/COleListCtrlDropTarget.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QToolTip>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace gantrel;
using gantrel::qt::CKeywordImageList;
using gantrel::qt::CListCtrlAssets;

class QtAssetListTest : public gantrel_test::AssetListEnv {
 protected:
  CKeywordImageList status{16};
  CKeywordImageList rating;
  CKeywordImageList frame;
  CKeywordImageList noPreview;

  void SetUp() override {
    AssetListEnv::SetUp();
    qt::AddDrawnStatusImages(status, 16);
    qt::AddDrawnRatingImages(rating);
    qt::AddDrawnThumbnailFrames(frame, noPreview);
    // Category icons are found by the keyword of the class text, whatever its case.
    QImage category(16, 16, QImage::Format_RGB32);
    for (const char* code : {"train", "trackobjects", "building", "scenery"}) {
      category.fill(QColor(40 + 50 * (code[0] % 4), 120, 90 + 40 * (code[1] % 3)));
      status.AddImage(category, code);
    }
  }

  void Prepare(CListCtrlAssets& list) {
    list.SetImageLists(&status, &rating, &frame, &noPreview);
    for (int id : {kColumnType, kColumnStatus, kColumnName, kColumnAuthor, kColumnSize, kColumnRating,
                   kColumnInstallTime})
      list.AddColumn(id, id == kColumnStatus ? 7 * 16 + 4 : (id == kColumnRating ? 90 : -2));
    list.resize(1024, 600);
  }

  // The dependency worker's insert: "Alpha's dependency" goes in under the first row, on a thread
  // of its own, and the window is not shown it yet.
  static void AddUnderTheFirstRowOnAWorker(CListCtrlAssets& list) {
    std::thread worker([&] {
      auto* added = new CContentLabelItem();
      added->kuid = KUID(2000, 1, 0);
      added->info.name = "Alpha's dependency";
      list.AddItem(added, list.GetItem(0), false);
    });
    worker.join();
  }

  static void AddNamed(CListCtrlAssets& list, const std::vector<const char*>& names) {
    for (const char* name : names) {
      auto* item = new CContentLabelItem();
      item->kuid = KUID(1000, static_cast<int>(list.GetCount()) + 1, 0);
      item->info.name = name;
      list.AddItem(item, nullptr, false);
    }
    list.UpdateItemCount();
  }
  // The shown row of the asset of that name; -1 when none.
  static int RowNamed(CListCtrlAssets& list, const std::string& name) {
    AssetListGuard lock;
    for (int row = 0; row < list.GetVisibleCount(); ++row)
      if (name == list.GetRowItem(row)->info.name.Text()) return row;
    return -1;
  }
  static std::vector<std::string> SelectedNames(CListCtrlAssets& list) {
    std::vector<std::string> names;
    for (const CContentLabelItem* item : list.GetSelectedItems()) names.push_back(item->info.name.Text());
    return names;
  }
  // A click on a shown row in the view shown.
  static void ClickRow(CListCtrlAssets& list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QAbstractItemView* view = list.CurrentView();
    const int column = view == list.ReportView() ? list.GetColumnIndex(kColumnName) : 0;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                      view->visualRect(list.ItemModel()->index(row, column)).center());
  }

  static void Fill(CListCtrlAssets& list, int rows) {
    static const char* const kClasses[] = {"TR;TV;LOC", "TO;CAT", "BD;RRD", "SY;SCEN"};
    static const char* const kClassTexts[] = {"Train", "TrackObjects", "Building", "Scenery"};
    for (int i = 0; i < rows; ++i) {
      auto* item = new CContentLabelItem();
      item->kuid = KUID(1000 + i % 7, i, 0);
      item->info.name = ("Asset " + std::to_string(rows - i)).c_str();
      item->authorText = std::to_string(1000 + i % 7);
      item->info.authorId = -1;
      item->info.categoryClass = kClasses[i % 4];
      item->info.classText = kClassTexts[i % 4];
      item->info.size = i % 5 == 0 ? -1 : 1000 * i;
      item->info.rating = static_cast<uint8_t>(i % 7 == 6 ? 255 : i % 6);
      item->info.firstSeen = 1700000000 + 3600 * i;
      item->info.status = static_cast<uint8_t>(0x08 | (i % 3 == 0 ? 0x10 : 0) | (i % 4 == 1 ? 0x80 : 0));
      item->info.recordFlags = i % 9 == 8 ? 0 : 0x02;
      item->info.editStatus = i % 5 == 2 ? 0x01 : 0;
      list.AddItem(item, nullptr, false);
    }
    list.UpdateItemCount();
  }
};

TEST_F(QtAssetListTest, ModelShowsTheCountLastSetAndNothingPastTheStore) {
  CListCtrlAssets list;
  Prepare(list);
  Fill(list, 3);
  QAbstractItemModel* model = list.ItemModel();
  EXPECT_EQ(model->rowCount(), 3);
  list.AddItem(new CContentLabelItem(), nullptr, false);
  EXPECT_EQ(model->rowCount(), 3) << "until the count is updated";
  list.UpdateItemCount();
  EXPECT_EQ(model->rowCount(), 4);

  const int name = list.GetColumnIndex(kColumnName);
  EXPECT_EQ(model->data(model->index(0, name)).toString(), "Asset 3");
  // A row taken away behind the window's back reads as nothing, never as a freed item.
  list.RemoveItemAt(3, true);
  list.RemoveItemAt(2, true);
  EXPECT_EQ(model->rowCount(), 4);
  EXPECT_FALSE(model->data(model->index(3, name)).isValid());
  EXPECT_FALSE(model->data(model->index(2, name)).isValid());
  EXPECT_EQ(model->headerData(name, Qt::Horizontal, Qt::DisplayRole).toString(), "Name");
}

// Names and authors in Cyrillic, Greek and CJK (and Latin-1) show in the report view as the
// database keeps them, whatever the program's code page, which has no letters of most scripts.
TEST_F(QtAssetListTest, TheReportViewShowsNamesOfEveryScriptAsTheyAre) {
  const uint32_t codePage = platform::GetCodePage();
  ASSERT_TRUE(platform::SetCodePage(1252));
  CListCtrlAssets list;
  Prepare(list);
  const struct {
    const char* name;
    const char* author;
  } rows[] = {
      {"\xd0\x94\xd0\xb5\xd0\xbf\xd0\xbe \xd0\xaf", "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd"},  // Депо Я, Иван
      {"\xce\xa9mega Halt", "\xce\xa3\xce\xbf\xcf\x86\xce\xaf\xce\xb1"},                // Ωmega Halt, Σοφία
      {"\xe5\xa4\xa7\xe9\x98\xaa\xe9\xa7\x85", "\xe5\xb1\xb1\xe7\x94\xb0"},                  // 大阪駅, 山田
      {"Caf\xc3\xa9 \xc3\xbc", "Jos\xc3\xa9"},                                      // Café ü, José
  };
  for (const auto& row : rows) {
    auto* item = new CContentLabelItem();
    item->kuid = KUID(1000, static_cast<int>(list.GetCount()) + 1, 0);
    item->info.name = row.name;
    item->authorText = row.author;
    item->info.authorId = -1;
    list.AddItem(item, nullptr, false);
  }
  list.UpdateItemCount();
  QAbstractItemModel* model = list.ItemModel();
  const int name = list.GetColumnIndex(kColumnName);
  const int author = list.GetColumnIndex(kColumnAuthor);
  for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(model->data(model->index(i, name)).toString(), QString::fromUtf8(rows[i].name));
    EXPECT_EQ(model->data(model->index(i, author)).toString(), QString::fromUtf8(rows[i].author));
  }
  platform::SetCodePage(codePage);
}

TEST_F(QtAssetListTest, RowsAWorkerAddsReachTheWindowOnItsThread) {
  CListCtrlAssets list;
  Prepare(list);
  list.Initialise();
  list.show();
  std::thread worker([&] {
    list.AddItem(new CContentLabelItem(), nullptr, false);
    list.UpdateItemCount();
  });
  worker.join();
  EXPECT_TRUE(gantrel_qt_test::PumpUntil([&] { return list.ItemModel()->rowCount() == 1; }));
  EXPECT_TRUE(gantrel_qt_test::PumpUntil([&] { return list.ReportView()->horizontalHeader()->isVisible(); }));
}

TEST_F(QtAssetListTest, BothViewsPaintManyRowsWithoutAWidgetPerRow) {
  CListCtrlAssets list;
  Prepare(list);
  list.show();
  const int widgetsEmpty = static_cast<int>(list.findChildren<QObject*>().size());
  Fill(list, 1000);
  for (auto view : {CListCtrlAssets::View::Report, CListCtrlAssets::View::Icon}) {
    list.SetView(view);
    const QImage shot = list.grab().toImage();
    EXPECT_FALSE(shot.isNull());
  }
  EXPECT_EQ(static_cast<int>(list.findChildren<QObject*>().size()), widgetsEmpty) << "no object per row";
  EXPECT_EQ(list.ItemModel()->rowCount(), 1000);
}

TEST_F(QtAssetListTest, HeaderClickSortsAndShowsTheArrowOnThatColumn) {
  CListCtrlAssets list;
  Prepare(list);
  Fill(list, 20);
  list.show();
  QHeaderView* header = list.ReportView()->horizontalHeader();
  ASSERT_TRUE(header->isVisible());
  const int name = list.GetColumnIndex(kColumnName);
  // Drag the Name column to the front: it keeps its id.
  header->moveSection(header->visualIndex(name), 0);
  EXPECT_EQ(list.GetColumnIdAt(name), kColumnName);
  const QPoint at(header->sectionViewportPosition(name) + 5, header->height() / 2);
  gantrel_qt_test::Click(header->viewport(), at);
  EXPECT_EQ(list.GetRawSortState(), name + 1);
  EXPECT_STREQ(list.GetItem(0)->info.name.Text(), "Asset 1");
  EXPECT_STREQ(list.GetItem(1)->info.name.Text(), "Asset 10");
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorSection(), name);
  gantrel_qt_test::Click(header->viewport(), at);
  EXPECT_EQ(list.GetRawSortState(), -(name + 1));
  EXPECT_STREQ(list.GetItem(0)->info.name.Text(), "Asset 9");
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

// Typed quickly, "Sto" finds Stock from Alpha (not Template, which "t" alone would find from
// Stock), the capital typed with Shift; the same letter again moves on to the next row of it.
// Each found row is chosen alone, in both views.
TEST_F(QtAssetListTest, TypeAheadTakesTheLettersTypedTogetherInBothViews) {
  for (auto mode : {CListCtrlAssets::View::Report, CListCtrlAssets::View::Icon}) {
    SCOPED_TRACE(mode == CListCtrlAssets::View::Report ? "report" : "icon");
    CListCtrlAssets list;
    Prepare(list);
    AddNamed(list, {"Alpha", "Signal", "Stock", "Template", "Siding"});
    list.SetView(mode);
    list.show();
    QApplication::processEvents();
    QAbstractItemView* view = list.CurrentView();
    ClickRow(list, 0);
    QTest::keyClick(view, 'S', Qt::ShiftModifier);
    QTest::keyClicks(view, "to");
    EXPECT_EQ(SelectedNames(list), std::vector<std::string>{"Stock"});
    EXPECT_EQ(view->currentIndex().row(), 2);
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(view, "s");
    EXPECT_EQ(SelectedNames(list), std::vector<std::string>{"Siding"}) << "a new text moves on from Stock";
    QTest::keyClicks(view, "s");
    EXPECT_EQ(SelectedNames(list), std::vector<std::string>{"Signal"}) << "and on, wrapping";
    EXPECT_EQ(list.ReportView()->selectionModel()->selectedRows().size(), 1);
  }
}

// The program is busy between the keys of a word (a repaint, a worker's rows): keys typed close
// together, as their events' own times tell, stay one word however late each is handled ("STRASS"
// finds Straße, not Signal, Trio Shed, Alpha, Signal and Sand in turn); keys typed further apart
// than the interval are two words however quickly they are handled.
TEST_F(QtAssetListTest, TypeAheadGathersKeysByTheTimesTheyWereTyped) {
  CListCtrlAssets list;
  Prepare(list);
  AddNamed(list, {"Alpha", "Signal", "Sand", "Stra\xc3\x9f" "e", "Trio Shed"});
  list.show();
  QApplication::processEvents();
  QAbstractItemView* view = list.CurrentView();
  const int interval = QApplication::keyboardInputInterval();
  QApplication::setKeyboardInputInterval(100);  // the busy spells below outlast it
  const auto type = [&](const QString& keys, uint64_t firstMs, uint64_t stepMs, bool busy) {
    uint64_t ms = firstMs;
    for (const QChar key : keys) {
      // The program busy before it comes to the key: longer than the interval.
      if (busy) std::this_thread::sleep_for(std::chrono::milliseconds(150));
      QKeyEvent press(QEvent::KeyPress, key.unicode(), Qt::ShiftModifier, QString(key));
      press.setTimestamp(ms);
      QApplication::sendEvent(view, &press);
      ms += stepMs;
    }
  };
  ClickRow(list, 0);
  type("STRASS", 10000, 30, true);
  EXPECT_EQ(SelectedNames(list), std::vector<std::string>{"Stra\xc3\x9f" "e"});
  ClickRow(list, 0);
  type("ST", 20000, 500, false);
  EXPECT_EQ(SelectedNames(list), std::vector<std::string>{"Trio Shed"}) << "T typed alone";
  QApplication::setKeyboardInputInterval(interval);
}

// Names in several scripts; the user types a letter (or an input method commits a word) with
// another row current: the row whose name begins with the text is chosen, in every script, and
// the view shows it chosen.
TEST_F(QtAssetListTest, TypedTextOfEveryScriptChoosesTheNameThatBeginsWithIt) {
  CListCtrlAssets list;
  Prepare(list);
  // Депо, Ясли, Ωmega, 大阪駅, École, über, Zug.
  AddNamed(list, {"\xd0\x94\xd0\xb5\xd0\xbf\xd0\xbe", "\xd0\xaf\xd1\x81\xd0\xbb\xd0\xb8", "\xce\xa9mega",
                  "\xe5\xa4\xa7\xe9\x98\xaa\xe9\xa7\x85", "\xc3\x89" "cole", "\xc3\xbc" "ber", "Zug"});
  list.show();
  QApplication::processEvents();
  QAbstractItemView* view = list.CurrentView();
  EXPECT_TRUE(view->testAttribute(Qt::WA_InputMethodEnabled)) << "an input method types into the list";
  const struct {
    const char* text;
    bool inputMethod;  // committed by an input method; otherwise one key press
    const char* name;
  } cases[] = {
      {"\xd0\xaf", false, "\xd0\xaf\xd1\x81\xd0\xbb\xd0\xb8"},                        // Я: Ясли
      {"\xe5\xa4\xa7", false, "\xe5\xa4\xa7\xe9\x98\xaa\xe9\xa7\x85"},                 // 大: 大阪駅
      {"\xce\xa9", false, "\xce\xa9mega"},                                          // Ω: Ωmega
      {"\xe5\xa4\xa7\xe9\x98\xaa", true, "\xe5\xa4\xa7\xe9\x98\xaa\xe9\xa7\x85"},     // 大阪: 大阪駅
      {"\xc3\x89", false, "\xc3\x89" "cole"},                                       // É: École
      {"\xc3\xbc", false, "\xc3\xbc" "ber"},                                        // ü: über
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ClickRow(list, RowNamed(list, "Zug"));
    view->keyboardSearch(QString());  // Qt's end of a search: the text starts anew
    const QString text = QString::fromUtf8(c.text);
    if (c.inputMethod) {
      QInputMethodEvent commit;
      commit.setCommitString(text);
      QApplication::sendEvent(view, &commit);
    } else {
      QKeyEvent press(QEvent::KeyPress, static_cast<int>(text.at(0).toUpper().unicode()), Qt::NoModifier, text);
      QApplication::sendEvent(view, &press);
    }
    EXPECT_EQ(SelectedNames(list), std::vector<std::string>{c.name});
    EXPECT_EQ(view->currentIndex().row(), RowNamed(list, c.name));
  }
}

// The row last clicked leaves the rows (removed, the last row removed, or hidden by a collapse of
// the row above it) and the window shows it: the current row, and the row a Shift range runs from,
// are the row that took its place (at the end, the row before). Shift+click and Shift+Down run
// from there, never from a row the user did not reach.
TEST_F(QtAssetListTest, ARangeRunsFromTheRowThatTookTheClickedRowsPlace) {
  enum class Leave { Remove, Collapse };
  const struct {
    const char* what;
    const char* clicked;
    Leave leave;
    const char* taken;       // the row that takes the clicked row's place
    const char* shiftClick;  // null: Shift+Down
    std::vector<std::string> selected;
  } cases[] = {
      {"removed, Shift+click", "Bravo", Leave::Remove, "Charlie", "Delta", {"Charlie", "Delta"}},
      {"removed, Shift+Down", "Bravo", Leave::Remove, "Charlie", nullptr, {"Charlie", "Delta"}},
      {"the last row removed, Shift+click", "Delta", Leave::Remove, "Charlie", "Bravo", {"Bravo", "Charlie"}},
      {"hidden by a collapse, Shift+click", "Alpha 1", Leave::Collapse, "Bravo", "Charlie", {"Bravo", "Charlie"}},
      {"hidden by a collapse, Shift+Down", "Alpha 2", Leave::Collapse, "Bravo", nullptr, {"Bravo", "Charlie"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CListCtrlAssets list;
    Prepare(list);
    list.SetTreeMode(true);
    // Alpha, with Alpha 1 and Alpha 2 below it; then Bravo, Charlie, Delta.
    AddNamed(list, {"Alpha"});
    CContentLabelItem* alpha = list.GetItem(0);
    alpha->Expanded = true;
    for (const char* name : {"Alpha 1", "Alpha 2"}) {
      auto* item = new CContentLabelItem();
      item->kuid = KUID(1001, static_cast<int>(list.GetCount()) + 1, 0);
      item->info.name = name;
      list.AddItem(item, alpha, false);
    }
    AddNamed(list, {"Bravo", "Charlie", "Delta"});
    list.show();
    QApplication::processEvents();
    ClickRow(list, RowNamed(list, c.clicked));
    if (c.leave == Leave::Remove) {
      AssetListGuard lock;
      list.RemoveItem(list.GetRowItem(RowNamed(list, c.clicked)), true);
    } else {
      alpha->Expanded = false;
    }
    list.UpdateItemCount();
    QTableView* report = list.ReportView();
    ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return list.ItemModel()->rowCount() == list.GetVisibleCount(); }));
    QApplication::processEvents();
    ASSERT_LT(RowNamed(list, c.clicked), 0);
    EXPECT_EQ(report->currentIndex().row(), RowNamed(list, c.taken)) << "the view's current row";
    EXPECT_EQ(list.GetCurrentRow(), RowNamed(list, c.taken)) << "the rows' current row";
    if (c.shiftClick) {
      ClickRow(list, RowNamed(list, c.shiftClick), Qt::ShiftModifier);
    } else {
      QTest::keyClick(report, Qt::Key_Down, Qt::ShiftModifier);
    }
    EXPECT_EQ(SelectedNames(list), c.selected) << "the rows the commands act on";
    std::vector<std::string> shown;
    for (const QModelIndex& index : report->selectionModel()->selectedRows())
      shown.push_back(list.GetRowItem(index.row())->info.name.Text());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, c.selected) << "the rows the view shows selected";
  }
}

// A Shift+click after a click and Ctrl+clicks (or after another Shift+click) chooses the same rows
// whether or not a change of the rows was shown in between: a row added at the end, a row a
// worker put in above, or a row above removed. Qt's Shift range replaces the rows of the last
// click or range and adds to the rest.
TEST_F(QtAssetListTest, AShiftClickChoosesTheSameRowsWhetherOrNotTheRowsWereShownAgain) {
  enum class Change { None, AddedAtTheEnd, PutInAbove, RemovedAbove };
  enum class How { Click, CtrlClick, ShiftClick };
  const struct {
    const char* what;
    std::vector<std::pair<How, const char*>> before;  // the clicks before the change
    const char* shiftClick;
    std::vector<std::string> selected;
  } sequences[] = {
      {"click, Ctrl+click, Shift+click", {{How::Click, "Alpha"}, {How::CtrlClick, "Charlie"}}, "Echo",
       {"Alpha", "Charlie", "Delta", "Echo"}},
      {"click, Shift+click, Shift+click back", {{How::Click, "Alpha"}, {How::ShiftClick, "Echo"}}, "Charlie",
       {"Alpha", "Bravo", "Charlie"}},
      {"click, Shift+click, Ctrl+click out, Shift+click",
       {{How::Click, "Alpha"}, {How::ShiftClick, "Delta"}, {How::CtrlClick, "Bravo"}}, "Charlie",
       {"Alpha", "Bravo", "Charlie", "Delta"}},
      {"click, Ctrl+clicks, Shift+click back", {{How::Click, "Echo"}, {How::CtrlClick, "Alpha"}, {How::CtrlClick, "Charlie"}},
       "Bravo", {"Alpha", "Bravo", "Charlie", "Echo"}},
  };
  const std::pair<Change, const char*> changes[] = {{Change::None, "no change"},
                                                    {Change::AddedAtTheEnd, "a row added at the end"},
                                                    {Change::PutInAbove, "a row put in above"},
                                                    {Change::RemovedAbove, "a row above removed"}};
  for (const auto& sequence : sequences)
    for (const auto& [change, changeName] : changes) {
      SCOPED_TRACE(std::string(sequence.what) + ", " + changeName);
      CListCtrlAssets list;
      Prepare(list);
      AddNamed(list, {"Above", "Alpha", "Bravo", "Charlie", "Delta", "Echo"});
      list.show();
      QApplication::processEvents();
      for (const auto& [how, name] : sequence.before)
        ClickRow(list, RowNamed(list, name),
                 how == How::CtrlClick ? Qt::ControlModifier : how == How::ShiftClick ? Qt::ShiftModifier : Qt::NoModifier);
      const int count = list.ItemModel()->rowCount();
      if (change == Change::AddedAtTheEnd) {
        AddNamed(list, {"Foxtrot"});
      } else if (change == Change::PutInAbove) {
        auto* added = new CContentLabelItem();
        added->kuid = KUID(2000, 1, 0);
        added->info.name = "Above's dependency";
        list.AddItem(added, list.GetItem(0), false);
        list.UpdateItemCount();
      } else if (change == Change::RemovedAbove) {
        list.RemoveItem(list.GetItem(0), true);
        list.UpdateItemCount();
      }
      const int shownCount = change == Change::None ? count : change == Change::RemovedAbove ? count - 1 : count + 1;
      ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return list.ItemModel()->rowCount() == shownCount; }));
      QApplication::processEvents();
      ClickRow(list, RowNamed(list, sequence.shiftClick), Qt::ShiftModifier);
      EXPECT_EQ(SelectedNames(list), sequence.selected);
      EXPECT_EQ(list.ReportView()->selectionModel()->selectedRows().size(),
                static_cast<qsizetype>(sequence.selected.size()));
    }
}

// Bravo is dragged; during the drag the dependency worker puts a row in under Alpha, and the
// drop lands on Charlie where the window still shows it. Bravo moves behind Charlie: the dragged
// row and the row dropped on are the rows the user saw, not the rows now at their numbers.
TEST_F(QtAssetListTest, ADropAfterAWorkersMoveMovesTheDraggedRowBehindTheRowUnderThePointer) {
  CListCtrlAssets list;
  Prepare(list);
  AddNamed(list, {"Alpha", "Bravo", "Charlie", "Delta"});
  list.show();
  QApplication::processEvents();
  std::unique_ptr<QMimeData> dragged(list.ItemModel()->mimeData({list.ItemModel()->index(1, 0)}));
  AddUnderTheFirstRowOnAWorker(list);
  ASSERT_EQ(list.ItemModel()->rowCount(), 4) << "the move is not shown yet";
  EXPECT_EQ(list.DraggedRows(), std::vector<int>{2}) << "Bravo, where it is now";
  QTableView* report = list.ReportView();
  const QRect charlie = report->visualRect(list.ItemModel()->index(2, list.GetColumnIndex(kColumnName)));
  EXPECT_EQ(list.DropTarget()->Drop(charlie.topLeft() + QPoint(4, 0), dragged.get()), DropEffect::Copy);
  list.EndDrag();
  std::vector<std::string> names;
  for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.GetItem(i)->info.name.Text());
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Alpha's dependency", "Charlie", "Bravo", "Delta"}));
  EXPECT_EQ(SelectedNames(list), std::vector<std::string>{"Bravo"});
}

// The dependency worker puts a row in under Alpha; before the window shows it, the user drags and
// clicks Bravo where it is shown. Bravo is dragged, chosen and current, not the new row now at
// that number.
TEST_F(QtAssetListTest, AClickBeforeAWorkersMoveIsShownChoosesTheRowUnderThePointer) {
  CListCtrlAssets list;
  Prepare(list);
  AddNamed(list, {"Alpha", "Bravo", "Charlie"});
  list.show();
  QApplication::processEvents();
  AddUnderTheFirstRowOnAWorker(list);
  ASSERT_EQ(list.ItemModel()->rowCount(), 3) << "the move is not shown yet";
  // A drag of the row shown second drags Bravo.
  std::unique_ptr<QMimeData> dragged(list.ItemModel()->mimeData({list.ItemModel()->index(1, 0)}));
  EXPECT_EQ(list.DraggedRows(), std::vector<int>{2});
  list.EndDrag();
  ClickRow(list, 1);
  EXPECT_EQ(SelectedNames(list), std::vector<std::string>{"Bravo"});
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return list.ItemModel()->rowCount() == 4; }));
  EXPECT_EQ(SelectedNames(list), std::vector<std::string>{"Bravo"});
  EXPECT_EQ(list.GetCurrentRow(), 2);
  const QModelIndexList shown = list.ReportView()->selectionModel()->selectedRows();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].row(), 2);
  EXPECT_EQ(list.ReportView()->currentIndex().row(), 2);
  // A Shift+click now runs from Bravo where it stands.
  ClickRow(list, 3, Qt::ShiftModifier);
  EXPECT_EQ(SelectedNames(list), (std::vector<std::string>{"Bravo", "Charlie"}));
}

TEST_F(QtAssetListTest, StripTooltipAppearsOverItsIcon) {
  CListCtrlAssets list;
  Prepare(list);
  Fill(list, 5);
  list.show();
  QTableView* view = list.ReportView();
  const int statusColumn = list.GetColumnIndex(kColumnStatus);
  const QRect cell = view->visualRect(list.ItemModel()->index(0, statusColumn));
  // Row 0: built in and installed; the second icon is the archive state.
  EXPECT_EQ(list.TooltipTextAt(cell.topLeft() + QPoint(2, 2)), "Built-in");
  const QPoint archived = cell.topLeft() + QPoint(18, 2);
  EXPECT_EQ(list.TooltipTextAt(archived), "Not Archived");
  EXPECT_EQ(list.TooltipTextAt(view->visualRect(list.ItemModel()->index(0, list.GetColumnIndex(kColumnName))).center()),
            "");
  // Over the Type column: the kind text of the summary's class text (its class list is no
  // keyword).
  list.GetItem(0)->info.categoryClass = "BD;RRD";
  list.GetItem(0)->info.classText = "Building";
  std::string kind;
  CGantrelApp::GetKindText(kind, "building");
  ASSERT_FALSE(kind.empty());
  EXPECT_EQ(list.TooltipTextAt(view->visualRect(list.ItemModel()->index(0, list.GetColumnIndex(kColumnType))).center()),
            kind);
  QHelpEvent help(QEvent::ToolTip, archived, view->viewport()->mapToGlobal(archived));
  QApplication::sendEvent(view->viewport(), &help);
  EXPECT_TRUE(gantrel_qt_test::PumpUntil([] { return QToolTip::isVisible(); }));
  EXPECT_EQ(QToolTip::text(), "Not Archived");
  QToolTip::hideText();
}

TEST_F(QtAssetListTest, KeywordImagesComeFromAFolderWithMagentaClear) {
  const QString folder = QString::fromStdString((root_ / "icons").string());
  QDir().mkpath(folder);
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));
  image.setPixel(5, 5, qRgb(10, 20, 30));
  ASSERT_TRUE(image.save(folder + "/Local.bmp"));
  ASSERT_TRUE(image.save(folder + "/LO.bmp"));
  ASSERT_TRUE(image.save(folder + "/notes.png"));

  CKeywordImageList list;
  EXPECT_EQ(list.AddFolder(folder.toStdString()), 2);
  EXPECT_EQ(list.Find("local"), list.Find("LOCAL"));
  EXPECT_GE(list.Find("lo"), 0);
  EXPECT_EQ(list.Find("notes"), -1);
  const QImage loaded = list.Image(list.Find("local"))->toImage();
  EXPECT_EQ(qAlpha(loaded.pixel(0, 0)), 0);
  EXPECT_EQ(loaded.pixel(5, 5), qRgb(10, 20, 30));
  EXPECT_EQ(list.AddBitmapFile((folder + "/missing.bmp").toStdString(), "missing"), -1);

  CQRLAssetThread worker;
  worker.SetCategoryImages(&list.Keywords());
  EXPECT_EQ(worker.GetCategoryImage("Lo"), list.Find("lo"));
  EXPECT_EQ(worker.GetCategoryImage("xx"), -1);
}

// The icon view's cell holds its text lines at every icon size: the region line stays inside
// the cell and the category icon beside the size line stays above it; the time column is as
// wide as the time it shows, not four times its title.
TEST_F(QtAssetListTest, ThumbnailCellsHoldTheirLinesAndTimeColumnsFitTheirText) {
  for (int size : {16, 24, 32}) {
    SCOPED_TRACE(size);
    CListCtrlAssets list;
    Prepare(list);
    list.SetStatusIconSize(size);
    list.Initialise();
    Fill(list, 2);
    list.SetView(CListCtrlAssets::View::Icon);
    list.show();
    QApplication::processEvents();
    const QRect cell = list.IconView()->visualRect(list.ItemModel()->index(0, 0));
    const CListCtrlAssets::ThumbnailTextLayout lines = list.LayOutThumbnailText();
    EXPECT_GE(cell.height(), lines.regionTop + QFontMetrics(lines.normal).height()) << "region line cut";
    EXPECT_GE(lines.regionTop, lines.sizeTop + size) << "category icon over the region line";
    EXPECT_GE(lines.authorTop, lines.nameTop + QFontMetrics(lines.bold).height()) << "name line cut";
  }
  CListCtrlAssets list;
  Prepare(list);
  Fill(list, 1);
  list.show();
  QApplication::processEvents();
  const QFontMetrics header = list.ReportView()->horizontalHeader()->fontMetrics();
  const int time = list.GetColumnWidth(kColumnInstallTime);
  EXPECT_GE(time, header.horizontalAdvance(QString::fromStdString(CContentLabelItem::FormatTime(1700000000))) + 8);
  EXPECT_LT(time, 2 * header.horizontalAdvance("Installation Time")) << "not four times its title";
}

// A chosen row shows plainly whether or not the list has the keyboard focus: its text cells are
// painted in the colour its palette gives a chosen row, apart from both the plain and the shaded
// rows, in the report view and in the thumbnail view's text lines. A click elsewhere in the window
// takes the focus; a change of view keeps it in the list.
TEST_F(QtAssetListTest, ChosenRowsShowWithAndWithoutTheFocusAndAViewChangeKeepsTheFocus) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* search = new QLineEdit(&window);
  auto* list = new CListCtrlAssets(&window);
  layout->addWidget(search);
  layout->addWidget(list);
  Prepare(*list);
  window.resize(1024, 640);
  Fill(*list, 8);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return window.isActiveWindow(); }));
  QTableView* table = list->ReportView();
  table->setFocus();
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return QApplication::focusWidget() == table; }));
  ClickRow(*list, 1);
  ClickRow(*list, 2, Qt::ControlModifier);
  QApplication::processEvents();
  ASSERT_TRUE(list->IsRowSelected(1));
  ASSERT_TRUE(list->IsRowSelected(2));
  ASSERT_FALSE(list->IsRowSelected(0));
  ASSERT_FALSE(list->IsRowSelected(3));

  // The colour at the right end of a row's name cell, past its text.
  const int nameColumn = list->GetColumnIndex(kColumnName);
  auto colourOfRow = [&](int row) {
    const QImage picture = table->viewport()->grab().toImage();
    const QRect cell = table->visualRect(list->ItemModel()->index(row, nameColumn));
    const QColor c = picture.pixelColor(cell.right() - 2, cell.center().y());
    return Colour{static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue())};
  };
  auto check = [&](bool focus) {
    SCOPED_TRACE(focus ? "with the focus" : "without the focus");
    EXPECT_EQ(list->HasFocus(), focus);
    const Colour plain = colourOfRow(0), shaded = colourOfRow(3);
    EXPECT_EQ(plain, list->RowColoursOf(0, false, true).background);
    EXPECT_EQ(shaded, list->RowColoursOf(3, false, true).background);
    EXPECT_NE(plain, shaded) << "odd rows are shaded";
    for (int row : {1, 2}) {
      SCOPED_TRACE(row);
      const Colour chosen = colourOfRow(row);
      EXPECT_EQ(chosen, list->RowColoursOf(row, true, true).background);
      EXPECT_GE(ColourDistance(chosen, plain), kChosenRowDistance);
      EXPECT_GE(ColourDistance(chosen, shaded), kChosenRowDistance);
    }
    return colourOfRow(1);
  };
  const Colour focused = check(true);
  // The user clicks the search box: the list loses the focus, the rows stay chosen and show it.
  QTest::mouseClick(search, Qt::LeftButton);
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return QApplication::focusWidget() == search; }));
  const Colour unfocused = check(false);
  EXPECT_NE(unfocused, focused) << "the highlight still tells where the keyboard is";

  // The thumbnail view's text lines of a chosen cell, without the focus: the same colour.
  list->SetView(CListCtrlAssets::View::Icon);
  QApplication::processEvents();
  {
    QListView* icons = list->IconView();
    const QImage picture = icons->viewport()->grab().toImage();
    const QRect cell = icons->visualRect(list->ItemModel()->index(1, 0));
    const QColor c = picture.pixelColor(cell.right() - 4, cell.bottom() - 2);
    EXPECT_EQ((Colour{static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue())}),
              list->RowColoursOf(0, true, true).background);
  }
  list->SetView(CListCtrlAssets::View::Report);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), search) << "a view change does not take the focus from elsewhere";

  // With the focus in the list, a change of view and back keeps it there.
  table->setFocus();
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return QApplication::focusWidget() == table; }));
  list->SetView(CListCtrlAssets::View::Icon);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), list->IconView());
  EXPECT_TRUE(list->HasFocus());
  list->SetView(CListCtrlAssets::View::Report);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), table);
  check(true);
}

TEST_F(QtAssetListTest, PicturesOfBothViews) {
  CListCtrlAssets list;
  Prepare(list);
  list.Initialise();
  list.show();
  EXPECT_TRUE(list.ReportView()->horizontalHeader()->isVisible()) << "kept while empty";
  Fill(list, 20);
  list.SetShowsCheckBoxes(true);
  list.GetItem(2)->Checked = true;
  list.ReportView()->selectRow(1);
  QApplication::processEvents();
  EXPECT_TRUE(list.ReportView()->horizontalHeader()->isVisible()) << "shown once rows are there";
  const QImage report = list.grab().toImage();
  EXPECT_TRUE(report.save(gantrel_qt_test::PicturePath("gantrel-assetlist-report.png")));
  // The rows lie inside the control, one below the other, and the selected row is drawn in
  // another colour than the row above it (compared at the right end of its last column, past
  // its text: beyond the columns nothing of a row is drawn).
  QTableView* table = list.ReportView();
  auto inList = [&](int row) {
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    const QRect rowRect(0, cell.top(), table->viewport()->width(), cell.height());
    return QRect(table->viewport()->mapTo(&list, rowRect.topLeft()), rowRect.size());
  };
  const QRect first = inList(0), second = inList(1);
  EXPECT_TRUE(list.rect().contains(first));
  EXPECT_TRUE(list.rect().contains(second));
  EXPECT_EQ(second.top(), first.bottom() + 1);
  const int columnsEnd = std::min(table->viewport()->width(), table->horizontalHeader()->length());
  const int x = table->viewport()->mapTo(&list, QPoint(columnsEnd - 3, 0)).x();
  EXPECT_NE(report.pixelColor(x, second.center().y()), report.pixelColor(x, first.center().y()));
  list.SetView(CListCtrlAssets::View::Icon);
  QApplication::processEvents();
  const QImage icons = list.grab().toImage();
  EXPECT_TRUE(icons.save(gantrel_qt_test::PicturePath("gantrel-assetlist-icons.png")));
  EXPECT_TRUE(list.IconView()->isVisible());
  EXPECT_FALSE(table->isVisible());
  EXPECT_NE(icons, report);
}

}  // namespace
