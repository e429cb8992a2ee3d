#pragma once
// The fixture of the window tests that run the program's frame: its six panels over the main
// list, made as the program makes them (the main window's factory and the program's views),
// shown at its first result, and let go again.
// The engine's and the database's headers come before Qt's, whose keyword macros they trip over.
#include "GantrelTestEnv.h"
#include "app/CGantrelApp.h"
#include "frame/MainFrame.h"

#include "downloads/CDlgDownloads.h"
#include "downloads/CWndActivityDownloads.h"
#include "frame/CWndMain.h"
#include "frame/MainWindowFactory.h"
#include "frame/ProgramViews.h"
#include "lists/CListCtrlAssets.h"
#include "panels/CCtrlHomePanel.h"
#include "panels/CDlgArchiver.h"
#include "panels/CWndActivityArchiver.h"
#include "search/CCtrlHomeView.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace gantrel_qt_test {

class PanelsFrameTest : public gantrel_test::GantrelEnv {
 protected:
  // The program's frame with its six panels, showing the main list.
  void MakeFrame() {
    app_ = std::make_unique<gantrel::CGantrelApp>();
    app_->CreateDefaultFilters();
    gantrel::qt::RegisterMainWindowFactory();
    gantrel::qt::InstallProgramViews(*app_);
    frame_ = gantrel::GetMainFrameFactory()(*app_);
    ASSERT_NE(frame_, nullptr);
    wnd_ = dynamic_cast<gantrel::qt::CWndMain*>(frame_.get());
    view_ = dynamic_cast<gantrel::qt::CCtrlHomeView*>(gantrel::qt::gHomeView);
    host_ = dynamic_cast<gantrel::qt::CCtrlHomePanel*>(gantrel::qt::gHomePanel);
    ASSERT_NE(wnd_, nullptr);
    ASSERT_NE(view_, nullptr);
    ASSERT_NE(host_, nullptr);
    host_->CreatePanels();
    wnd_->resize(1024, 720);
    wnd_->Frame().ShowAtFirstResult();
    ASSERT_TRUE(PumpUntil([&] { return view_->isVisible(); }));
    downloads_ = dynamic_cast<gantrel::qt::CDlgDownloads*>(host_->Downloads()->Dialog()->Window());
    archiver_ = dynamic_cast<gantrel::qt::CDlgArchiver*>(host_->Archiver()->Dialog()->Window());
    ASSERT_NE(downloads_, nullptr);
    ASSERT_NE(archiver_, nullptr);
  }
  // The frame and the application go, once the main list's sort has ended.
  void ReleaseFrame() {
    if (view_) view_->List()->WaitForBackgroundSort();
    frame_.reset();
    app_.reset();
    wnd_ = nullptr;
    view_ = nullptr;
    host_ = nullptr;
    downloads_ = nullptr;
    archiver_ = nullptr;
  }

  std::unique_ptr<gantrel::CGantrelApp> app_;
  std::unique_ptr<gantrel::MainFrame> frame_;
  gantrel::qt::CWndMain* wnd_ = nullptr;
  gantrel::qt::CCtrlHomeView* view_ = nullptr;
  gantrel::qt::CCtrlHomePanel* host_ = nullptr;
  gantrel::qt::CDlgDownloads* downloads_ = nullptr;
  gantrel::qt::CDlgArchiver* archiver_ = nullptr;
};

}  // namespace gantrel_qt_test
