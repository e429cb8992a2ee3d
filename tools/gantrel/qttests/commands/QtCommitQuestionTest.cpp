// The question before the simulator starts, offscreen: its text, its three buttons and the
// "Reopen Assets" box ticked at first; each button gives its answer and the box's state comes
// back. The picture is kept for review.
#include "commands/CDlgCommitBeforeLaunch.h"

#include "GantrelTestEnv.h"
#include "QtTestSupport.h"
#include "commands/CommandInFlight.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace gantrel;
using namespace gantrel::qt;

class GantrelQtCommitQuestion : public gantrel_test::GantrelEnv {};

TEST_F(GantrelQtCommitQuestion, ShowsTheQuestionAndAnswersWithTheBox) {
  struct Case {
    const char* button;
    bool untick;
    CommitAnswer answer;
  } const cases[] = {{"319", false, CommitAnswer::Commit},
                     {"319", true, CommitAnswer::Commit},
                     {"320", false, CommitAnswer::DontCommit},
                     {"321", false, CommitAnswer::Cancel}};
  bool pictured = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.untick ? " unticked" : ""));
    // Asked by the launching command, in flight.
    gantrel::CommandInFlight::Scope command;
    CDlgCommitBeforeLaunch dialog(nullptr);
    QTimer::singleShot(0, &dialog, [&] {
      EXPECT_TRUE(dialog.ReopenBox()->isChecked());
      EXPECT_EQ(dialog.ReopenBox()->text().toStdString(), "Reopen Assets");
      bool question = false;
      for (QLabel* label : dialog.findChildren<QLabel*>())
        question = question || label->text().startsWith("You have assets open for edit");
      EXPECT_TRUE(question);
      std::vector<std::string> buttons;
      for (QPushButton* b : dialog.findChildren<QPushButton*>()) buttons.push_back(b->text().toStdString());
      EXPECT_EQ(buttons, (std::vector<std::string>{"&Commit", "&Don't Commit", "&Cancel"}));
      if (!pictured) {
        pictured = true;
        const QImage shot = dialog.grab().toImage();
        EXPECT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(gantrel_qt_test::PicturePath("gantrel-commit-question.png")));
      }
      if (c.untick) dialog.ReopenBox()->setChecked(false);
      dialog.findChild<QPushButton*>(c.button)->click();
    });
    bool reopen = true;
    EXPECT_EQ(dialog.Ask(reopen), c.answer);
    EXPECT_EQ(reopen, !c.untick);
  }
}

}  // namespace
