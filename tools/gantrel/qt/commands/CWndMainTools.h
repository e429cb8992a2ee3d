#pragma once
// The frame's side of the commands that hand assets to other programs and take content in:
// the commit question, message boxes, the application's folders and relaunch request, the
// archive table and the frame's status line. It routes the frame's launching, package and
// reskin commands, its opened files and its web requests to ToolCommands. The downloads,
// archiver and search panels are reached through the process's panel host; without one the
// links, archives and searches go nowhere.
#include "commands/ToolCommands.h"
#include "frame/QtWindowing.h"

namespace gantrel {
class CGantrelApp;
}

namespace gantrel::qt {

class CWndMain;
class CWndMainCommands;

class CWndMainTools : public ToolCommandHost {
 public:
  // Takes over the frame's tool commands, its opened files and its web requests.
  CWndMainTools(CWndMain& wnd, CWndMainCommands& commands, CGantrelApp& app);
  ~CWndMainTools() override;
  CWndMainTools(const CWndMainTools&) = delete;
  CWndMainTools& operator=(const CWndMainTools&) = delete;

  ToolCommands& Tools() { return tools_; }
  // A package installed or an archive opened, through the command router's path (see
  // ToolCommands::OpenFile).
  bool OpenFile(const std::string& path);

  FrameCommandHost& Frame() override;
  CommitAnswer AskCommitBeforeLaunch(bool& reopenTicked) override;
  void ShowMessage(const std::string& text, bool warning) override;
  bool AskYesNoWarning(const std::string& text, const std::string& caption) override;
  void SetRelaunch(const std::string& arguments) override;
  std::string ProgramFolder() override;
  std::string DataFolder() override;
  void AddFromWebRequest(const std::string& url, bool clearCart) override;
  void AddKUID(const KUID& kuid) override;
  std::string DownloadServiceHost() override;
  int AddArchive(const std::string& path) override;
  std::vector<KUID> ShowArchive(int number) override;
  void SetStatusText(const std::string& text) override;
  FileDialogs& Dialogs() override { return chooser_ ? *chooser_ : dialogs_; }
  // The choosers the commands use from now on in place of the frame's own (null: the frame's).
  void SetFileDialogs(FileDialogs* dialogs) { chooser_ = dialogs; }
  std::string UserName() override;
  void MinimiseFrame(bool minimised) override;
  std::string InstallLanguage() override;
  void SearchByKUID(const std::string& text) override;

 private:
  CWndMain& wnd_;
  CWndMainCommands& commands_;
  CGantrelApp& app_;
  QtFileDialogs dialogs_;
  FileDialogs* chooser_ = nullptr;
  ToolCommands tools_;
};

}  // namespace gantrel::qt
