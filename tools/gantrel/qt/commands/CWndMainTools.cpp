#include "CWndMainTools.h"

#include "panels/CCtrlHomePanel.h"
#include "CDlgCommitBeforeLaunch.h"
#include "app/CGantrelApp.h"
#include "frame/CWndMain.h"
#include "panels/CWndActivityArchiver.h"
#include "downloads/CWndActivityDownloads.h"
#include "CWndMainCommands.h"
#include "search/HomeViewAccess.h"
#include "NetworkSettings.h"
#include "panels/PanelListServices.h"
#include "app/StringTable.h"

#include "platform/Debug.h"

namespace gantrel::qt {

CWndMainTools::CWndMainTools(CWndMain& wnd, CWndMainCommands& commands, CGantrelApp& app)
    : wnd_(wnd), commands_(commands), app_(app), dialogs_(&wnd), tools_(*this) {
  commands_.SetToolCommandHandler([this](int id, const std::vector<AssetListItem>* taken, ChangedAssets& changed) {
    tools_.OnCommand(id, changed, taken);
  });
  // Opened files and what is dropped on the lists take the commands' path: what they install is
  // read again in the main list and every panel once they end.
  wnd_.SetOpenFileHandler([this](const std::string& path) { return OpenFile(path); });
  wnd_.SetWebRequestHandler([this](const std::string& request) { tools_.HandleWebRequest(request); });
  // What the asset lists hand the main window: notifications and files dropped on them.
  PanelListServices::MainWindowHooks hooks;
  hooks.setUserNotify = [this](const std::string& text) { wnd_.SetUserNotify(text, 0); };
  hooks.setUserNotifyColours = [this](const std::string& text, Colour top, Colour bottom, Colour textColour) {
    wnd_.SetUserNotifyColours(text, 0, top, bottom, textColour);
  };
  hooks.installPackages = [this](const std::vector<std::string>& paths) {
    commands_.Router().Run([&](ChangedAssets& changed) { tools_.InstallPackages(paths, changed); });
  };
  hooks.importFolders = [this](const std::vector<std::string>& folders) {
    commands_.Router().Run([&](ChangedAssets& changed) { tools_.ImportFolders(folders, changed); });
  };
  hooks.openArchive = [this](const std::string& path) { return OpenFile(path); };
  hooks.redrawMainSelection = [this] {
    if (HomeViewAccess* view = app_.GetHomeView()) view->UpdateSelectedItems();
  };
  hooks.setStatusText = [this](const std::string& text) { wnd_.SetStatusText(text); };
  PanelListServices::SetMainWindowHooks(std::move(hooks));
}

CWndMainTools::~CWndMainTools() {
  PanelListServices::SetMainWindowHooks({});
  commands_.SetToolCommandHandler(nullptr);
  wnd_.SetOpenFileHandler(nullptr);
  wnd_.SetWebRequestHandler(nullptr);
}

FrameCommandHost& CWndMainTools::Frame() { return commands_; }

bool CWndMainTools::OpenFile(const std::string& path) {
  bool opened = false;
  commands_.Router().Run([&](ChangedAssets& changed) { opened = tools_.OpenFile(path, changed); });
  return opened;
}

CommitAnswer CWndMainTools::AskCommitBeforeLaunch(bool& reopenTicked) {
  CDlgCommitBeforeLaunch question(&wnd_);
  return question.Ask(reopenTicked);
}

void CWndMainTools::ShowMessage(const std::string& text, bool warning) {
  const std::string caption = LoadString(IDS_APP_TITLE);
  platform::ShowMessageBox(text.c_str(), caption.c_str(),
                           platform::mb::Ok | (warning ? platform::mb::IconExclamation : platform::mb::IconInformation));
}

bool CWndMainTools::AskYesNoWarning(const std::string& text, const std::string& caption) {
  return platform::ShowMessageBox(text.c_str(), caption.c_str(),
                                  platform::mb::YesNo | platform::mb::IconExclamation) == platform::mb::IdYes;
}

void CWndMainTools::SetRelaunch(const std::string& arguments) { app_.SetRelaunch(arguments); }

std::string CWndMainTools::ProgramFolder() { return app_.GetProductPath(); }

std::string CWndMainTools::DataFolder() { return app_.GetDataFolder(); }

void CWndMainTools::AddFromWebRequest(const std::string& url, bool clearCart) {
  CCtrlHomePanel* host = CCtrlHomePanel::Instance();
  if (host && host->Downloads()) host->Downloads()->AddFromWebRequest(url, clearCart ? 1 : 0);
}

void CWndMainTools::AddKUID(const KUID& kuid) {
  CCtrlHomePanel* host = CCtrlHomePanel::Instance();
  if (host && host->Downloads()) host->Downloads()->AddKUID(kuid);
}

std::string CWndMainTools::DownloadServiceHost() { return GetNetworkSettings().communityProductionHost; }

int CWndMainTools::AddArchive(const std::string& path) { return CGantrelApp::AddArchive(path); }

// The archiver panel opens and shows the archive; what it installs of it is the opening
// command's change.
std::vector<KUID> CWndMainTools::ShowArchive(int number) {
  CCtrlHomePanel* host = CCtrlHomePanel::Instance();
  if (!host || !host->Archiver()) return {};
  host->Archiver()->Expand();
  return host->Archiver()->ShowArchive(number);
}

void CWndMainTools::SearchByKUID(const std::string& text) {
  if (CCtrlHomePanel* host = CCtrlHomePanel::Instance()) host->SearchByKUID(text);
}

void CWndMainTools::SetStatusText(const std::string& text) { wnd_.SetStatusText(text); }

std::string CWndMainTools::UserName() { return app_.GetUserSettings()->userName; }

// The paint tool is started in the language of the simulator installation the program found.
std::string CWndMainTools::InstallLanguage() { return app_.GetProductLanguage(); }

void CWndMainTools::MinimiseFrame(bool minimised) {
  if (minimised) wnd_.showMinimized();
  else wnd_.showNormal();
}

}  // namespace gantrel::qt
