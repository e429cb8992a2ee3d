// The results and yes/no windows, the wait dialog, critical messages and the small dialogs on
// the offscreen platform.
// The asset index headers come first: they use a name that Qt defines as a macro.
#include "ProcessIndexTestSupport.h"
#include "search/KELAssetAttributes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QTreeWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>

#include <filesystem>
#include <fstream>

#include "panels/CConfigViewDlg.h"
#include "frame/CDlgCriticalMessage.h"
#include "frame/CDlgInputBox.h"
#include "panels/CDlgKeywords.h"
#include "panels/CDlgListCtrlErrWarn.h"
#include "panels/CDlgMassYesNo.h"
#include "frame/CDlgPleaseWait.h"
#include "app/CDlgSKRLicenseAgreement.h"
#include "app/Clipboard.h"
#include "frame/CriticalMessageThread.h"
#include "frame/Dispatcher.h"
#include "frame/QtAdapters.h"
#include "app/StringTable.h"
#include "QtTestSupport.h"
#include "platform/Debug.h"
#include "commands/CommandInFlight.h"

namespace {

using namespace gantrel;
using namespace gantrel::qt;
using gantrel_qt_test::PumpUntil;

// Gives null both when the id is absent and when the control is of another type. Many callers use
// the result unchecked, so a wrong id there ends the run instead of failing one check.
template <class T>
T* Control(QWidget* dialog, int id) {
  return dynamic_cast<T*>(FindControl(dialog, id));
}

std::vector<CDlgCriticalMessage*> MessageWindows() {
  std::vector<CDlgCriticalMessage*> out;
  // Qt lists hidden top-level widgets here too, so an empty result means the message windows are
  // destroyed and not just out of sight.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = dynamic_cast<CDlgCriticalMessage*>(w)) out.push_back(m);
  return out;
}

TEST(GantrelQtResults, CriticalMessagesStayUntilHidden) {
  InstallQtCriticalMessages();
  CriticalMessageThread::Show(5, "Connecting");
  // The same id and text a second time must reuse the window already up, hence the count of one
  // below.
  CriticalMessageThread::Show(5, "Connecting");
  QApplication::processEvents();
  ASSERT_EQ(MessageWindows().size(), 1u);
  CDlgCriticalMessage* m = MessageWindows()[0];
  EXPECT_EQ(m->windowTitle(), "Zalvory");
  EXPECT_EQ(Control<QLabel>(m, 1115)->text(), "Connecting");
  EXPECT_TRUE(m->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(m->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(m->isModal());
  // Neither key may dismiss the message. Visibility is checked once, after both keys and the close
  // request.
  for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(m, &press);
  }
  m->close();  // as the window manager's close
  QApplication::processEvents();
  EXPECT_TRUE(m->isVisible());
  CriticalMessageThread::Hide(5);
  // Id 7 is shown and hidden with no event loop run between, so the wait below also proves that
  // such a short message leaves no window behind.
  CriticalMessageThread::Show(7, "Closing");
  CriticalMessageThread::Hide(7);
  EXPECT_TRUE(PumpUntil([] { return MessageWindows().empty(); }));
  // The factory is set through a static call and outlives this test, so it is emptied for the
  // tests that follow.
  CriticalMessageThread::SetFactory({});
}

TEST(GantrelQtResults, WaitDialogCancelsAndAnimates) {
  bool cancel = false;
  CDlgPleaseWait wait;
  // The dialog gets the flag's address. The flag is declared before the dialog and so outlives it.
  wait.SetCancelFlag(&cancel);
  wait.SetText("Working");
  EXPECT_EQ(wait.windowTitle(), "Please Wait...");
  EXPECT_FALSE(wait.Animating());
  wait.show();
  EXPECT_TRUE(wait.Animating());
  EXPECT_EQ(wait.windowModality(), Qt::ApplicationModal);
  ASSERT_NE(Control<QProgressBar>(&wait, 1074), nullptr);
  ASSERT_NE(FindControl(&wait, 1089), nullptr);
  EXPECT_EQ(Control<QLabel>(&wait, 1011)->text(), "Working");
  // Item 0 runs, item 1 presses Cancel and still counts as done, and items 2 to 4 are skipped: 2
  // of 5.
  size_t done = RunBatch(5, cancel, wait, [&](size_t i) {
    if (i == 1) gantrel_qt_test::Click(Control<QPushButton>(&wait, 1002), QPoint(5, 5));
  });
  EXPECT_EQ(done, 2u);
  EXPECT_TRUE(cancel);
  // The bar stops at 1 although two items count as done.
  EXPECT_EQ(Control<QProgressBar>(&wait, 1074)->value(), 1);
}

// A deep folder's path, as the import shows while it walks: the dialog keeps its width, the line
// shows both ends of the path, and the whole path is its tip.
TEST(GantrelQtResults, WaitDialogKeepsItsSizeForALongText) {
  CDlgPleaseWait wait;
  wait.show();
  QApplication::processEvents();
  // Measured after the first layout has settled, so a later difference can only come from the
  // text.
  const int width = wait.width();
  std::string path = "/home/user/content";
  // Folders 0 to 39 add 350 characters, which makes the whole path 373 long, far more than the
  // line can hold.
  for (int i = 0; i < 40; ++i) path += "/folder" + std::to_string(i);
  path += "/last";
  wait.SetText(path);
  QApplication::processEvents();
  auto* line = Control<QLabel>(&wait, 1011);
  EXPECT_EQ(wait.width(), width);
  // Measured in the label's own font against the room inside its margins: a wider text would be
  // cut off by the label.
  EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
  EXPECT_TRUE(line->text().startsWith("/home/user")) << line->text().toStdString();
  EXPECT_TRUE(line->text().endsWith("/last")) << line->text().toStdString();
  EXPECT_EQ(line->toolTip().toStdString(), path);
  // A text that fits is shown as it is, and the tip left by the long path must go with it.
  wait.SetText("Working");
  EXPECT_EQ(line->text(), "Working");
  EXPECT_TRUE(line->toolTip().isEmpty());
}

// The list shows one column headed "Item", as wide as the list less `frames` dialog frames.
void ExpectItemColumn(const QTreeWidget* list, int frames) {
  EXPECT_EQ(list->columnCount(), 1);
  EXPECT_FALSE(list->isHeaderHidden());
  EXPECT_EQ(list->headerItem()->text(0), "Item");
  QtSystemMetrics system;
  // With a dialog frame of 3, a list 300 wide and `frames` 2, the column must be 294 wide.
  EXPECT_EQ(list->columnWidth(0), list->width() - frames * system.DialogFrame());
}

TEST(GantrelQtResults, ResultsWindowShowsCopiesAndSearches) {
  MemoryClipboard clipboard;
  std::string searched;
  QWidget frame;
  frame.resize(800, 600);
  CDlgListCtrlErrWarn results(&frame, clipboard, [&](const std::string& s) { searched = s; });
  // The two escaped bytes are one accented letter in UTF-8. The copied text below must hold the
  // same bytes.
  results.AddLine("Could not commit caf\xc3\xa9", KUID());
  results.AddWarningLine("A warning", KUID());
  results.AddMessageLine("Done", KUID());
  // The rows are the same for both calls, so the first argument alone decides the result: 3 gives
  // false, 0 gives true.
  EXPECT_FALSE(results.ShowResults(3, IDS_RESULTS_TITLE));
  EXPECT_TRUE(results.ShowResults(0, IDS_RESULTS_TITLE));
  EXPECT_EQ(results.windowTitle(), "Results");
  EXPECT_TRUE(results.isVisible());
  // All three rows carry a default KUID, so there is no asset to view.
  EXPECT_FALSE(results.ViewButton()->isVisible());
  ASSERT_EQ(results.List()->topLevelItemCount(), 3);
  ExpectItemColumn(results.List(), 2);
  // The warning between the two chosen rows stays unselected and must be missing from the copy,
  // which gives each line its kind as a prefix and a CRLF ending.
  results.List()->topLevelItem(0)->setSelected(true);
  results.List()->topLevelItem(2)->setSelected(true);
  results.CopySelection();
  EXPECT_EQ(clipboard.GetText(), "Error: Could not commit caf\xc3\xa9\r\nMessage: Done\r\n");

  // One row with a real KUID is enough to bring the View button out at the next show.
  results.AddLine("Faulty", KUID(10, 1, 0));
  results.ShowCentred();
  EXPECT_TRUE(results.ViewButton()->isVisible());
  results.grab().save(gantrel_qt_test::PicturePath("gantrel-results.png"));
  // View hands the asset's id to the search callback, then empties the rows and hides the window,
  // so the picture has to be taken before it.
  Control<QPushButton>(&results, 1076)->click();
  EXPECT_NE(searched.find(KUID(10, 1, 0).GetString().Text()), std::string::npos);
  EXPECT_EQ(results.Rows().Count(), 0u);
  EXPECT_FALSE(results.isVisible());
}

// Counts each message whatever its kind, so a count of 1 means that exactly one arrived.
struct Notified : MessageTarget {
  int count = 0;
  intptr_t HandleMessage(const Message&) override { return ++count; }
};

TEST(GantrelQtResults, YesNoAcceptAndCancel) {
  Dispatcher dispatcher;
  Notified target;
  dispatcher.Register(9, &target);
  MemoryClipboard clipboard;
  CDlgMassYesNo dialog(nullptr, dispatcher, clipboard);
  int a = 0, b = 0;
  dialog.SetQuestion("Add these dependencies?");
  dialog.AddItem("<kuid:1:2> Shed", &a);
  dialog.AddItem("<kuid:1:3> Loco", &b);
  // Sets the message to send and the id to send it to; 9 is the id the target is registered under.
  dialog.SetItemValue(WM_USER + 0x89, 9);
  dialog.ShowCentred();
  EXPECT_EQ(dialog.List()->topLevelItem(1)->checkState(0), Qt::Checked);
  ExpectItemColumn(dialog.List(), 2);
  dialog.grab().save(gantrel_qt_test::PicturePath("gantrel-yesno.png"));
  dialog.List()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  // Cancel sends nothing, and row 0 reads as not chosen although its tick was never removed.
  Control<QPushButton>(&dialog, 2)->click();
  EXPECT_EQ(target.count, 0);
  EXPECT_FALSE(dialog.GetItemChoice(0));

  dialog.ShowCentred();
  // Unticked again, so the result does not depend on whether the new show resets the ticks.
  dialog.List()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  Control<QPushButton>(&dialog, 1)->click();
  EXPECT_EQ(target.count, 1);
  EXPECT_TRUE(dialog.GetItemChoice(0));
  EXPECT_FALSE(dialog.GetItemChoice(1));
  EXPECT_EQ(dialog.GetItem(-1), nullptr);

  dialog.ShowCentred();
  // Button 1002 takes the tick off row 0. Accepting afterwards still notifies the target, so the
  // count goes from 1 to 2.
  Control<QPushButton>(&dialog, 1002)->click();
  Control<QPushButton>(&dialog, 1)->click();
  EXPECT_EQ(target.count, 2);
  EXPECT_FALSE(dialog.GetItemChoice(0));
  // The target is destroyed before the dispatcher, being declared after it, so its pointer is
  // taken out first.
  dispatcher.Unregister(9);
}

// The panel lists' long question (two sentences, three lines or more at this width) shows
// whole above the list, which starts below it.
TEST(GantrelQtResults, YesNoQuestionOfSeveralLinesShowsWhole) {
  Dispatcher dispatcher;
  MemoryClipboard clipboard;
  CDlgMassYesNo dialog(nullptr, dispatcher, clipboard);
  // Called directly because the window is never shown here: the controls must exist before the
  // question is set, and the layout must be right without a show.
  dialog.OnInitDialog();
  dialog.SetQuestion(LoadString(161));
  auto* question = Control<QLabel>(&dialog, 1035);
  ASSERT_NE(question, nullptr);
  EXPECT_GE(question->height(), question->heightForWidth(question->width()));
  // Makes sure the text really wraps to three lines; with a short question the height check above
  // would prove little.
  EXPECT_GE(question->height(), 3 * question->fontMetrics().lineSpacing());
  EXPECT_GT(dialog.List()->y(), question->geometry().bottom());
  EXPECT_GE(dialog.List()->height(), 40);
  EXPECT_LT(dialog.List()->geometry().bottom(), Control<QPushButton>(&dialog, 1)->y());
}

using gantrel_qt_test::AnswerNo;
using gantrel_qt_test::AnswerYes;

// An empty fixture that gives these tests a suite name of their own over the shared asset index
// set-up.
struct GantrelQtKeywords : ResourceTest::ProcessIndexTest {};

TEST_F(GantrelQtKeywords, AddAndRemoveThroughTheWindow) {
  const KUID loco(10, 1, 0);
  Add(loco, "Loco");
  KELSetAssetKeywords(loco, "big;boy");
  // Opened by its command, which is in flight while it is up.
  CommandInFlight::Scope command;
  // Takes the place of the typing prompt: it fills in the text and returns true for accepted.
  CDlgKeywords dialog(nullptr, {loco}, [](std::string& typed) {
    typed = "red";
    return true;
  });
  ASSERT_EQ(dialog.List()->topLevelItemCount(), 2);
  ExpectItemColumn(dialog.List(), 4);
  EXPECT_FALSE(dialog.RemoveButton()->isEnabled());
  Control<QPushButton>(&dialog, 1002)->click();
  EXPECT_STREQ(KELGetAssetKeywords(loco).Text(), "big;boy;red");
  dialog.List()->topLevelItem(1)->setSelected(true);
  EXPECT_TRUE(dialog.RemoveButton()->isEnabled());
  // A refused question must leave the stored keywords and the selection alone, so the Remove
  // button stays enabled.
  platform::SetMessageBoxPresenter(&AnswerNo);
  dialog.RemoveButton()->click();
  EXPECT_STREQ(KELGetAssetKeywords(loco).Text(), "big;boy;red");
  EXPECT_TRUE(dialog.RemoveButton()->isEnabled());
  platform::SetMessageBoxPresenter(&AnswerYes);
  dialog.RemoveButton()->click();
  platform::SetMessageBoxPresenter(nullptr);
  // Taking "boy" out of "big;boy;red" leaves a leading separator in the stored text. The empty
  // piece before it makes no row, so the list counts 2.
  EXPECT_STREQ(KELGetAssetKeywords(loco).Text(), ";big;red");
  EXPECT_EQ(dialog.List()->topLevelItemCount(), 2);
  EXPECT_FALSE(dialog.RemoveButton()->isEnabled());
}

using gantrel_qt_test::RunAndAnswerYes;
using gantrel_qt_test::WhileAsked;

// Remove takes the keywords selected when it is given: another row chosen while its question is
// open stays.
TEST_F(GantrelQtKeywords, RemoveTakesTheKeywordsChosenBeforeItsQuestion) {
  const KUID loco(10, 1, 0);
  Add(loco, "Loco");
  KELSetAssetKeywords(loco, "big;boy;red");
  CommandInFlight::Scope command;
  CDlgKeywords dialog(nullptr, {loco});
  ASSERT_EQ(dialog.List()->topLevelItemCount(), 3);
  // Found by text, so the row order does not matter. value(0) gives null when nothing matches,
  // which the assertion below catches before any use.
  QTreeWidgetItem* boy = dialog.List()->findItems("boy", Qt::MatchExactly, 0).value(0);
  QTreeWidgetItem* red = dialog.List()->findItems("red", Qt::MatchExactly, 0).value(0);
  ASSERT_TRUE(boy && red);
  boy->setSelected(true);
  // Runs while the question is open and moves the selection from "boy" to "red" before the answer
  // is yes.
  WhileAsked() = [&] {
    boy->setSelected(false);
    red->setSelected(true);
  };
  platform::SetMessageBoxPresenter(&RunAndAnswerYes);
  dialog.RemoveButton()->click();
  platform::SetMessageBoxPresenter(nullptr);
  // The callback refers to this test's local variables and must not outlive them.
  WhileAsked() = nullptr;
  const std::string kept = KELGetAssetKeywords(loco).Text();
  // Looks for each word instead of comparing the whole text, so separators and order are left
  // open.
  EXPECT_EQ(kept.find("boy"), std::string::npos) << kept;
  EXPECT_NE(kept.find("red"), std::string::npos) << kept;
  EXPECT_NE(kept.find("big"), std::string::npos) << kept;
}

TEST(GantrelQtResults, SmallDialogs) {
  CDlgInputBox input;
  input.m_caption = "Enter Keywords";
  input.m_prompt = "Type";
  input.m_value = "kept";
  input.show();
  EXPECT_EQ(input.windowTitle(), "Enter Keywords");
  EXPECT_EQ(Control<QLabel>(&input, 1094)->text(), "Type");
  Control<QLineEdit>(&input, 1093)->setText("big,red");
  input.reject();
  EXPECT_EQ(input.m_value, "kept");
  // The edit keeps the text typed before the cancel: accepting without typing again stores
  // "big,red", not the "kept" still held in m_value.
  input.show();
  Control<QPushButton>(&input, 1)->click();
  EXPECT_EQ(input.m_value, "big,red");
  EXPECT_EQ(input.result(), QDialog::Accepted);

  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / ("gantrel-qt-agreement-" + std::to_string(::getpid()));
  fs::create_directories(root / "ZALData" / "license");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // dialog reads it.
  std::ofstream(root / "ZALData" / "license" / "SKR_DE.txt") << "Bedingungen";
  CDlgSKRLicenseAgreement de(nullptr, root.string(), "DE");
  EXPECT_EQ(Control<QPlainTextEdit>(&de, 1096)->toPlainText(), "Bedingungen");
  EXPECT_TRUE(Control<QPlainTextEdit>(&de, 1096)->isReadOnly());
  Control<QPushButton>(&de, 2)->click();
  EXPECT_EQ(de.result(), QDialog::Rejected);
  // There is no file for this language, so the dialog must name the one it wanted instead of
  // showing an empty page.
  CDlgSKRLicenseAgreement missing(nullptr, root.string(), "FR");
  EXPECT_TRUE(Control<QPlainTextEdit>(&missing, 1096)->toPlainText().contains("SKR_FR.txt"));
  fs::remove_all(root);

  CConfigViewDlg config;
  config.m_text = "kuid <kuid:1:2>\r\n";
  config.show();
  EXPECT_EQ(config.windowTitle(), "Config Viewer");
  // The CRLF reads back as a single newline, and the angle brackets stay as text instead of being
  // taken for markup.
  EXPECT_EQ(Control<QPlainTextEdit>(&config, 1009)->toPlainText(), "kuid <kuid:1:2>\n");
  auto* ok = config.findChild<QPushButton*>("ButtonOK");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->width(), 100);
  ok->click();
  EXPECT_EQ(config.result(), QDialog::Accepted);
}

}  // namespace
