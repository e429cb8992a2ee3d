// The program zal. With a display (or a platform named for the toolkit) the toolkit starts
// first, so that start-up's message boxes are windows; without one they go to standard error
// with their default answers, and start-up ends where it needs the windows.
#include "ProgramPlugins.h"
#include "app/AppSystem.h"
#include "app/CGantrelApp.h"
#include "app/FatalReportPresenter.h"
#include "app/FirstListSnapshot.h"
#include "app/QtAppSystem.h"
#include "app/TerminationSignals.h"
#include "frame/CDlgCriticalMessage.h"
#include "frame/CWndMain.h"
#include "frame/MainWindowFactory.h"
#include "frame/ProgramViews.h"
#include "frame/QtWindowing.h"
#include "images/DatabaseThumbnailQuery.h"
#include "images/TexturePreviewConverter.h"

#include "brov/base/ExceptionHandler.h"
#include "platform/Module.h"

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

std::string ProgramFolder() {
  const std::string exe = platform::ProgramFile();
  const size_t slash = exe.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);

  // The user's "end" on the report ends the program there and then.
  static gantrel::FatalReportPresenter report(ProgramFolder() + "/zal_report",
                                              gantrel::FatalReportPresenter::kEndsProgram);
  Brov::ExceptionHandler::SetReportPresenter(&report);
  // A fault on any of the program's threads, guarded or not, reaches the report.
  Brov::ExceptionHandler::ReportUnguardedFaults();

  // The simulator's material plugins and mesh resource types join the plugin table before the
  // engine starts.
  gantrel::InstallMaterialPluginMakers();
  gantrel::InstallMeshResourceMakers();

  std::unique_ptr<QApplication> toolkit;
  if (HasDisplay()) {
    toolkit = std::make_unique<QApplication>(argc, argv);
    gantrel::qt::InstallQtMessageBoxPresenter();
    // The busy messages (the database connecting or being rebuilt, the program shutting down)
    // are windows: a long start shows what it is doing before the main window comes.
    gantrel::qt::InstallQtCriticalMessages();
    // The program ends when its frame has closed (the frame ends the event loop itself), not
    // when the windows shown at some moment happen to have been closed.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  gantrel::qt::QtAppSystem system(toolkit != nullptr);
  gantrel::qt::RegisterMainWindowFactory();

  gantrel::CGantrelApp app;
  // Logging out or shutting down closes the frame as its close box does, so that what a close
  // saves is saved; a request that comes while the program starts closes the frame once made.
  std::unique_ptr<gantrel::qt::TerminationSignals> termination;
  if (toolkit)
    termination = std::make_unique<gantrel::qt::TerminationSignals>([&app] {
      auto* frame = dynamic_cast<gantrel::qt::CWndMain*>(app.GetMainFrame());
      if (!frame) return false;
      frame->OnClose();
      return true;
    });
  // The frame's panes: the activity panels and the main asset view.
  gantrel::qt::InstallProgramViews(app);
  app.SetSystem(&system);
  app.SetArguments(arguments);
  app.SetAboutBox([&app] { app.OnAppAbout(); });
  app.SetAssetThumbnailQuery(gantrel::DatabaseThumbnailQuery());
  // Thumbnails that are textures or images become preview bitmaps.
  static gantrel::TexturePreviewConverter previewImages;
  gantrel::RegisterPreviewImageConverter(&previewImages);

  const std::string snapshotPath = gantrel::qt::FirstListSnapshot::PathFromEnvironment();
  std::unique_ptr<gantrel::qt::FirstListSnapshot> snapshot;
  int code = 0;
  if (app.InitInstance() && toolkit) {
    if (!snapshotPath.empty()) {
      snapshot = std::make_unique<gantrel::qt::FirstListSnapshot>(
          snapshotPath, [&app] { return dynamic_cast<gantrel::qt::CWndMain*>(app.GetMainFrame()); });
      snapshot->Start();
    }
    termination->ClosePending();
    code = QApplication::exec();
  }
  const int exitCode = app.ExitInstance();
  if (code != 0) return code;
  // Asked for the first list's picture, the program answers whether it came.
  if (!snapshotPath.empty()) return snapshot ? snapshot->Result() : 1;
  return exitCode;
}
