#pragma once
// The main frame's commands on the program's frame window: the frame's side of the commands'
// host (its bars, the activity-panel column, the results window, the dialogs it runs) over the
// application object and the views it knows, and the router that the frame's menus, tool bar,
// keys and rating controls go through; what a command changed reaches the main list and every
// panel through the router's one refresh once the command returns. A view that does not exist leaves its commands doing
// nothing: no rows to act on, nothing shown.
#include "commands/ApplicationCommands.h"
#include "commands/CommandRouter.h"
#include "commands/FrameCommands.h"

#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace gantrel {
class CGantrelApp;
}

namespace gantrel::qt {

class CWndMain;
class CommandActions;
class CWndMainTools;

class CWndMainCommands : public AppCommandHost {
 public:
  // Hands the router to the frame's update pass, its command messages and its keys.
  CWndMainCommands(CWndMain& wnd, CGantrelApp& app);
  ~CWndMainCommands() override;
  CWndMainCommands(const CWndMainCommands&) = delete;
  CWndMainCommands& operator=(const CWndMainCommands&) = delete;

  CommandRouter& Router() { return router_; }
  // The side of the launching, package and reskin commands, opened files and web requests.
  CWndMainTools* Tools() { return tools_.get(); }
  FrameCommands& Commands() { return commands_; }
  // Where the launching, package and reskin commands go (nothing until set), with the assets a
  // key took for its command (null: the command takes them itself).
  using ToolCommandHandler =
      std::function<void(int id, const std::vector<AssetListItem>* taken, ChangedAssets& changed)>;
  void SetToolCommandHandler(ToolCommandHandler handler) {
    toolCommand_ = std::move(handler);
  }

  // FrameCommandHost
  CommandAssetList& AssetList() override;
  ResultsList& Results() override;
  Clipboard& GetClipboard() override;
  bool IsReportView() override;
  void SetTextView() override;
  void SetThumbnailView() override;
  void RefreshAssets(const std::vector<KUID>& kuids) override;
  void RebuildFilterTabs(bool apply) override;
  bool IsBarVisible(FrameBar bar) override;
  void ShowBar(FrameBar bar, bool show) override;
  int ActivityColumnWidth() override;
  void SetActivityColumnWidth(int width) override;
  void PaintNow() override;
  void CloseFrame() override;
  void AddSelectionToDownloads() override;
  void AddSelectionToUploads() override;
  void ShowSelectionDetails() override;
  void AddSelectionToArchiver() override;
  void ApplySearch() override;
  bool RunSettingsDialog() override;
  void RunKeywordsDialog() override;
  void ShowDependencies(const std::vector<AssetListItem>& items) override;
  void RunConfigViewer(const std::string& text) override;
  void ShowInfoMessage(const std::string& text, const std::string& caption) override;
  bool AskYesNo(const std::string& text) override;
  void ShowResultsWindow(int titleId) override;
  std::unique_ptr<BatchProgress> OpenWaitDialog(int textId, bool& cancel) override;
  void RunToolCommand(int id, ChangedAssets& changed) override;
  void RunToolCommandOn(int id, const std::vector<AssetListItem>& taken, ChangedAssets& changed) override;
  // Work from the commands' readers goes to the frame window's thread; the answers it brings
  // update the menus shown.
  bool PostsToWindow() override { return true; }
  void PostToWindow(std::function<void()> work) override;
  void CommandStatesChanged(const std::vector<int>& ids) override;

 private:
  // The main view's link of the chain, asked anew each time (the view may come later).
  class ViewLink : public CommandTarget {
   public:
    explicit ViewLink(CGantrelApp& app) : app_(app) {}
    bool Handles(int id) const override;
    void OnUpdate(int id, CommandUI& ui) override;
    void OnCommand(int id, ChangedAssets& changed) override;
    bool MayRunNow(int id) override;

   private:
    CommandTarget* Target() const;
    CGantrelApp& app_;
  };

  QWidget* Bar(FrameBar bar) const;

  CWndMain& wnd_;
  ViewLink view_;
  FrameCommands commands_;
  ApplicationCommands application_;
  CommandRouter router_;
  std::unique_ptr<CommandActions> keys_;
  ToolCommandHandler toolCommand_;
  std::unique_ptr<CWndMainTools> tools_;
  // Asks ahead, while the program is idle, what the rules will ask of the selection's files.
  std::unique_ptr<QTimer> askAhead_;
};

}  // namespace gantrel::qt
