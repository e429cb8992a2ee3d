// The search panel's windows: the dialog with three rows (pictured), its controls by id, the
// row controls following the kind, "+" and a posted "-", Apply reaching the main view, the
// panel factory, the layout inside the panel column, and the save dialog's name rules and
// overwrite question.
#include "GantrelTestEnv.h"
#include "app/CGantrelApp.h"
#include "platform/Debug.h"
#include "search/HomeViewAccess.h"

#include "search/CDlgFilterSave.h"
#include "search/CDlgSearch.h"
#include "panels/CCtrlHomePanel.h"
#include "search/CDlgSearchFilterInstance.h"
#include "search/CWndActivitySearch.h"
#include "panels/PanelDialogFactories.h"
#include "panels/PanelHostServices.h"
#include "QtTestSupport.h"
#include "commands/CommandInFlight.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QStyleOptionComboBox>
#include <QStyle>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace gantrel;
using gantrel::qt::CDlgFilterSave;
using gantrel::qt::CDlgSearch;
using gantrel::qt::CDlgSearchFilterInstance;

struct CountingView : HomeViewAccess {
  int requests = 0;
  void UpdateSelectedItems() override {}
  const ColumnListAccess* GetAssetList() const override { return nullptr; }
  void OnSelectAll() override {}
  void OnInvertSelection() override {}
  void EnableSelectionNotify(bool) override {}
  void ClearSelection() override {}
  bool RequestSearch() override {
    ++requests;
    return true;
  }
};

class QtSearchDialogTest : public gantrel_test::GantrelEnv {
 protected:
  CGantrelApp app;
  CountingView view;
  void SetUp() override {
    GantrelEnv::SetUp();
    app.LoadFilters();
    app.SetHomeView(&view);
  }
  void TearDown() override {
    app.SetHomeView(nullptr);
    GantrelEnv::TearDown();
  }
  template <typename T>
  static T* Control(QWidget* parent, int id) {
    return parent->findChild<T*>(QString::number(id), Qt::FindDirectChildrenOnly);
  }
};

TEST_F(QtSearchDialogTest, RowsShowTheirKindsControlsAndComeAndGo) {
  CDlgSearch dialog(app);
  dialog.resize(420, 200);
  dialog.show();
  for (int id : {1000, 1071, 1072}) EXPECT_NE(Control<QPushButton>(&dialog, id), nullptr) << id;
  EXPECT_NE(Control<QLabel>(&dialog, 1089), nullptr);
  EXPECT_FALSE(Control<QLabel>(&dialog, 1097)->isVisible());
  ASSERT_EQ(dialog.RowWindows().size(), 1u);
  CDlgSearchFilterInstance* first = dialog.RowWindows()[0];
  EXPECT_FALSE(Control<QPushButton>(first, 1019)->isEnabled()) << "the only row's \"-\"";

  Control<QPushButton>(first, 1018)->click();  // "+"
  Control<QPushButton>(first, 1018)->click();
  ASSERT_EQ(dialog.RowWindows().size(), 3u);
  EXPECT_TRUE(Control<QPushButton>(first, 1019)->isEnabled());
  Control<QLineEdit>(first, 1009)->setText("Valley");
  Control<QLineEdit>(first, 1009)->textEdited("Valley");
  CDlgSearchFilterInstance* second = dialog.RowWindows()[1];
  Control<QComboBox>(second, 1001)->setCurrentText("Location");
  EXPECT_TRUE(Control<QComboBox>(second, 1017)->isVisible());
  EXPECT_FALSE(Control<QLineEdit>(second, 1009)->isVisible());
  Control<QComboBox>(second, 1017)->setCurrentText("Archive");
  ASSERT_TRUE(Control<QPushButton>(second, 1077)->isEnabled());
  Control<QPushButton>(second, 1077)->click();  // NOT
  CDlgSearchFilterInstance* third = dialog.RowWindows()[2];
  Control<QComboBox>(third, 1001)->setCurrentText("Date Modified");
  EXPECT_TRUE(Control<QDateEdit>(third, 1070)->isVisible());
  EXPECT_FALSE(Control<QPushButton>(third, 1077)->isEnabled());
  Control<QDateEdit>(third, 1070)->setDate(QDate(2007, 11, 5));

  const std::vector<CFilter> rows = dialog.GetCriterionRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].secondary, "Valley");
  EXPECT_EQ(rows[1].secondary, "Archive");
  EXPECT_TRUE(rows[1].isNot);
  EXPECT_EQ(rows[2].secondary, "05/11/2007");
  QApplication::processEvents();
  // The rows, the buttons and the room under them, grown where the resume link's wrapped text
  // needs more.
  const QLabel* link = Control<QLabel>(&dialog, 1097);
  EXPECT_EQ(dialog.GetPanelHeight(), std::max(3 * CDlgSearchFilterInstance::kRowHeight + 24 + 4 * 16,
                                              link->geometry().bottom() + 1));
  EXPECT_GE(link->height(), link->heightForWidth(link->width()));
  EXPECT_TRUE(dialog.grab().save(gantrel_qt_test::PicturePath("gantrel-search-panel.png")));

  // "-" takes its row away only after its own handler returned.
  Control<QPushButton>(second, 1019)->click();
  EXPECT_EQ(dialog.RowWindows().size(), 3u);
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return dialog.RowWindows().size() == 2u; }));
  EXPECT_EQ(dialog.GetCriterionRows()[1].primary, "Date Modified");

  Control<QPushButton>(&dialog, 1072)->click();  // Apply
  EXPECT_EQ(view.requests, 1);
  EXPECT_TRUE(dialog.AnimationRunning());
  dialog.StopAnimation();
  EXPECT_FALSE(dialog.AnimationRunning());
  EXPECT_EQ(app.GetFilters().back()->name, "Current Search");

  dialog.SearchByKUID("<kuid:1:2>");
  EXPECT_TRUE(Control<QLabel>(&dialog, 1097)->isVisible());
  ASSERT_EQ(dialog.RowWindows().size(), 1u);
  EXPECT_EQ(Control<QLineEdit>(dialog.RowWindows()[0], 1009)->text(), "<kuid:1:2>");
}

TEST_F(QtSearchDialogTest, SearchPanelFactoryMakesTheDialogTheApplicationsSearchDialog) {
  qt::InstallSearchPanelDialog();
  QWidget panel;
  qt::SearchPanelDialog* made = qt::PanelDialogs().search(&panel);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Window()->parentWidget(), &panel);
  EXPECT_EQ(app.GetSearchDialog(), dynamic_cast<SearchDialogAccess*>(made));
  EXPECT_GT(made->MinimumHeight(), 0);
  made->LoadFilter(0);
  EXPECT_EQ(view.requests, 1);
  delete made->Window();
  EXPECT_EQ(app.GetSearchDialog(), nullptr);
  qt::PanelDialogs().search = nullptr;
}

// The program builds its panel column before the main window shows, so the panel sizes the
// dialog while it is hidden (first at a child widget's unlaid-out size); later the column
// can narrow. Each time the rows span the dialog's width and the buttons end at its right.
TEST_F(QtSearchDialogTest, InThePanelRowsAndButtonsFollowTheDialogsWidth) {
  qt::PanelDialogs() = {};
  qt::InstallSearchPanelDialog();
  qt::AppPanelHostServices services(app);
  {
    qt::CCtrlHomePanel host(services);
    host.resize(295, 600);
    host.CreatePanels();
    host.show();
    QApplication::processEvents();
    auto* dialog = dynamic_cast<CDlgSearch*>(host.Search()->Dialog());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    auto check = [&](const char* when) {
      const int width = dialog->width();
      EXPECT_EQ(width, host.Search()->width() - 2) << when;
      ASSERT_FALSE(dialog->RowWindows().empty());
      int top = 0;
      for (CDlgSearchFilterInstance* row : dialog->RowWindows()) {
        EXPECT_EQ(row->pos(), QPoint(0, top)) << when;
        top += row->height();
        EXPECT_LE(row->geometry().right(), width - 1) << when;
        EXPECT_GT(row->width(), width * 3 / 4) << when;
        const QPoint minus = Control<QPushButton>(row, 1019)->mapTo(dialog, QPoint(0, 0));
        EXPECT_GT(minus.x(), width / 2) << when << ": \"-\" at the row's right";
      }
      const QRect apply = Control<QPushButton>(dialog, 1072)->geometry();
      EXPECT_LE(apply.right(), width - 1) << when;
      EXPECT_GT(apply.right(), width - 1 - apply.width()) << when << ": Apply ends at the right";
      EXPECT_GT(apply.top(), top) << when;
      for (int id : {1000, 1071}) {
        const QRect button = Control<QPushButton>(dialog, id)->geometry();
        EXPECT_GE(button.left(), 0) << when << " " << id;
        EXPECT_LT(button.right(), apply.left()) << when << " " << id;
      }
    };
    check("first shown");
    // At the column's width each kind that takes a value shows its whole name beside a value
    // control of some room, and a kind without a value has the row to itself.
    CDlgSearchFilterInstance* row = dialog->RowWindows()[0];
    auto* kind = Control<QComboBox>(row, 1001);
    for (const char* text : {"Location", "Date Installed", "Date Modified", "Category", "Asset KUID", "Author ID",
                             "Keywords", "Rating", "Name", "Open For Editing", "Locally Modified"}) {
      kind->setCurrentText(text);
      QApplication::processEvents();
      QStyleOptionComboBox option;
      option.initFrom(kind);
      option.currentText = kind->currentText();
      const QRect field = kind->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, kind);
      EXPECT_LE(QFontMetrics(kind->font()).horizontalAdvance(text), field.width()) << text << " cut";
      QWidget* value = nullptr;
      for (int id : {1017, 1009, 1070})
        if (Control<QWidget>(row, id)->isVisible()) value = Control<QWidget>(row, id);
      if (!value) continue;
      EXPECT_GE(value->width(), CDlgSearchFilterInstance::kLeastValueWidth) << text;
      EXPECT_GT(value->x(), kind->geometry().right()) << text;
    }
    kind->setCurrentText("Name");
    Control<QPushButton>(dialog->RowWindows()[0], 1018)->click();  // "+"
    host.resize(230, 600);
    QApplication::processEvents();
    EXPECT_EQ(dialog->RowWindows().size(), 2u);
    check("narrower column");
  }
  qt::PanelDialogs() = {};
}

// After a search by KUID the resume link shows in a place of its own: at the column's usual
// and least widths, with one row (the panel's least height) and with three, it meets none of
// Reset, Save, Apply and the animation, lies inside the dialog and shows its whole text.
TEST_F(QtSearchDialogTest, ResumeLinkLiesClearOfTheButtons) {
  qt::PanelDialogs() = {};
  qt::InstallSearchPanelDialog();
  qt::AppPanelHostServices services(app);
  {
    qt::CCtrlHomePanel host(services);
    host.resize(295, 600);
    host.CreatePanels();
    host.show();
    QApplication::processEvents();
    auto* dialog = dynamic_cast<CDlgSearch*>(host.Search()->Dialog());
    ASSERT_NE(dialog, nullptr);
    dialog->SearchByKUID("<kuid:400:1>");
    QApplication::processEvents();
    auto* link = Control<QLabel>(dialog, 1097);
    ASSERT_TRUE(link->isVisible());
    for (int rows : {1, 3}) {
      while (static_cast<int>(dialog->RowWindows().size()) < rows)
        Control<QPushButton>(dialog->RowWindows()[0], 1018)->click();  // "+"
      for (int width : {295, 230}) {
        SCOPED_TRACE(std::to_string(width) + " wide, " + std::to_string(rows) + " rows");
        host.resize(width, 600);
        QApplication::processEvents();
        const QRect at = link->geometry();
        for (int id : {1000, 1071, 1072, 1089}) {
          const QWidget* other = Control<QWidget>(dialog, id);
          EXPECT_FALSE(at.intersects(other->geometry())) << id;
        }
        EXPECT_GE(at.left(), 0);
        EXPECT_LE(at.right(), dialog->width() - 1);
        EXPECT_GE(link->height(), link->heightForWidth(link->width())) << "text cut";
        if (width == 295 && rows == 1) {
          const QImage shot = dialog->grab().toImage();
          EXPECT_TRUE(shot.save(gantrel_qt_test::PicturePath("gantrel-search-resume-link.png")));
        }
      }
    }
  }
  qt::PanelDialogs() = {};
}

using gantrel_qt_test::AnswerYes;

TEST_F(QtSearchDialogTest, SaveDialogNeedsANameAndAsksBeforeOverwriting) {
  // Opened by the search dialog's Save, which is in flight while it is up.
  gantrel::CommandInFlight::Scope command;
  CDlgFilterSave dialog({"All", "Mine"});
  dialog.show();
  EXPECT_EQ(dialog.List()->topLevelItemCount(), 2);
  EXPECT_EQ(dialog.NameEdit()->maxLength(), 128);
  EXPECT_FALSE(dialog.SaveButton()->isEnabled());
  dialog.List()->itemClicked(dialog.List()->topLevelItem(1), 0);
  EXPECT_EQ(dialog.NameEdit()->text(), "Mine");
  EXPECT_TRUE(dialog.SaveButton()->isEnabled());

  // The test presenter answers every box with its first button: not Yes.
  dialog.NameEdit()->setText("MINE");
  gantrel_test::MessageBoxes().clear();
  dialog.OnSave();
  ASSERT_EQ(gantrel_test::MessageBoxes().size(), 1u);
  EXPECT_EQ(gantrel_test::MessageBoxes()[0].caption, "Overwrite Filter?");
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.NameEdit()->selectedText(), "MINE");

  platform::SetMessageBoxPresenter(&AnswerYes);
  dialog.OnSave();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Name(), "MINE");
  platform::SetMessageBoxPresenter(&gantrel_test::RecordMessageBox);

  CDlgFilterSave fresh({"All"});
  fresh.List()->itemDoubleClicked(fresh.List()->topLevelItem(0), 0);
  EXPECT_EQ(fresh.result(), 0) << "a clash with the default answer stays open";
}

}  // namespace
