// The dialog interface of the activity panels over the program's resizable dialog base.
#include <QApplication>
#include <gtest/gtest.h>

#include "TestPanelDialogs.h"

using namespace gantrel_qt_test;

namespace {

// A dialog deriving from the resizable base and the panel interface answers both through one
// override, so the panel and the dialog's own code see the same close and height.
TEST(QtPanelDialog, OneOverrideServesTheDialogBaseAndThePanel) {
  CallLog log;
  QWidget panel;
  gantrel::qt::PanelDialogFactories factories = TestPanelDialogFactories(&log);
  gantrel::qt::HostedPanelDialog* hosted = factories.archiver(&panel);
  ASSERT_NE(hosted, nullptr);
  EXPECT_EQ(hosted->Window()->parentWidget(), &panel);
  auto* dialog = static_cast<TestArchiverDialog*>(hosted);
  dialog->panelHeight = 77;
  gantrel::qt::CAutoSizingDialog* base = dialog;
  base->PrepareToClose();
  hosted->PrepareToClose();
  EXPECT_EQ(base->GetPanelHeight(), 77);
  EXPECT_EQ(hosted->GetPanelHeight(), 77);
  EXPECT_EQ(log, (CallLog{"archiver.PrepareToClose", "archiver.PrepareToClose"}));
  delete hosted->Window();  // the panel deletes its dialog through its window
  EXPECT_TRUE(panel.children().isEmpty());
}

}  // namespace
