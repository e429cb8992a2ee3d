#pragma once
// The frame's commands that hand assets to other programs: launching the simulator (after
// committing what is open for edit), the View in commands, New, the Edit in commands and View
// Help; and the links of the program's URL protocol. What they need of the frame, the views and
// the application beyond FrameCommandHost comes through ToolCommandHost, which tests fake.
#include <string>
#include <vector>

#include "FrameCommands.h"
#include "LaunchDecisions.h"
#include "app/FileDialogs.h"
#include "database/AssetRef.h"

namespace gantrel {

class ToolCommandHost {
 public:
  virtual ~ToolCommandHost() = default;
  virtual FrameCommandHost& Frame() = 0;
  // The commit question over the frame (text 322, buttons 319-321, the box "Reopen Assets"
  // ticked at first); `reopenTicked` tells the box's state when the question ended.
  virtual CommitAnswer AskCommitBeforeLaunch(bool& reopenTicked) = 0;
  // A message box over the frame: exclamation icon when `warning`, else information.
  virtual void ShowMessage(const std::string& text, bool warning) = 0;
  // Yes/No with the exclamation icon; true for Yes.
  virtual bool AskYesNoWarning(const std::string& text, const std::string& caption) = 0;
  // The application object: the relaunch request, and the program's and data folders.
  virtual void SetRelaunch(const std::string& arguments) = 0;
  virtual std::string ProgramFolder() = 0;
  virtual std::string DataFolder() = 0;
  // The downloads panel.
  virtual void AddFromWebRequest(const std::string& url, bool clearCart) = 0;
  virtual void AddKUID(const KUID& kuid) = 0;
  // The download service's host ("host[:port]").
  virtual std::string DownloadServiceHost() = 0;
  // The application's archive table (CGantrelApp::AddArchive: its number, -1 when refused),
  // and the archiver panel opened on an archive, which offers to install all of it: the assets
  // it installed.
  virtual int AddArchive(const std::string& path) = 0;
  virtual std::vector<KUID> ShowArchive(int number) = 0;
  // The frame's status text.
  virtual void SetStatusText(const std::string& text) = 0;
  // The file and folder choosers over the frame.
  virtual FileDialogs& Dialogs() = 0;
  // The user name of the user settings (may be empty).
  virtual std::string UserName() = 0;

  // The reskin runs: the frame minimised while the paint tool runs, one pause between looks at
  // whether it has ended, the simulator installation's two-letter language (empty: none), and
  // the search panel searching for a KUID text.
  virtual void MinimiseFrame(bool /*minimised*/) {}
  virtual void ReskinWaitStep();
  virtual std::string InstallLanguage() { return {}; }
  virtual void SearchByKUID(const std::string& /*text*/) {}
};

class ToolCommands {
 public:
  explicit ToolCommands(ToolCommandHost& host) : host_(host) {}

  // One of the launching commands (Launch, View in, New, Edit in, View Help); false for an id
  // that is not one of them. Every asset the command changes goes into `changed` as the command
  // takes it: committed before a launch, created, opened for edit, installed, reskinned.
  // `taken`: the assets a key took for an Edit in command before a wait (see OnEditIn).
  bool OnCommand(int id, ChangedAssets& changed, const std::vector<AssetListItem>* taken = nullptr);

  void CommitBeforeLaunch(ChangedAssets& changed);
  void RelaunchSimulator(const std::string& arguments);
  // Starts the content-creator tool on the folder's configuration; with an item, a folder
  // without one adds error row 223 for it.
  void StartContentCreator(const std::string& folder, const AssetListItem* item);
  void OnNew(ChangedAssets& changed);
  // Edit in Explorer, Edit Script, Edit in Content Creator: the selected assets, taken before
  // the question that many of them ask, are opened for edit and handed on one at a time through
  // the batch loop (its progress and Cancel). With `taken`, the command's assets are those, taken
  // by its key before what the key waited for; else the selection now.
  void OnEditIn(int id, ChangedAssets& changed, const std::vector<AssetListItem>* taken = nullptr);
  void OnViewHelp();
  // Always 1.
  int HandleWebRequest(const std::string& request);

  // A package (".cdp", ".cdp2", any case) is installed, a user archive (".zala") shown in the
  // archiver (whose install of it, when the user asks for one, happens there); true when
  // something was installed or an archive opened. The log reaches the results in every case.
  // The assets installed, from the package or from the archive, go into `changed`: the rows the
  // lists have of them are read again; an asset no list showed gets no row.
  bool OpenFile(const std::string& path, ChangedAssets& changed);
  // Installs the files in order, one progress step each, then shows the results and searches
  // again (which brings rows of assets the main list did not show). The wait dialog offers no
  // cancel; a close asked for meanwhile ends it after the package it is on.
  void InstallPackages(const std::vector<std::string>& paths, ChangedAssets& changed);
  // Imports every asset folder below folder, then searches again as InstallPackages does. The
  // folder tree is walked on a thread of its own while the window keeps answering, the wait
  // dialog showing the folder the walk is in; its Cancel ends the walk at whatever depth it has
  // reached, and what was imported before stays, reported as changed and in the results.
  void ImportFolder(const std::string& folder, ChangedAssets& changed) { ImportFolders({folder}, changed); }
  // Imports several folders (dropped together) as one import: one wait dialog walks them in
  // order, and the results hold what each of them brought in; one search follows.
  void ImportFolders(const std::vector<std::string>& folders, ChangedAssets& changed);

  // Import CDPs: the chosen packages are installed in the dialog's order. Import Content: the
  // chosen folder is imported. Save to CDP: the selected assets packed into one package file;
  // a built-in asset or a packing error writes nothing and shows the results. Each chooser
  // starts in the folder last chosen in it during this run. A close asked for while Save to CDP
  // packs ends it without a question and without a package file.
  void OnImportCDPs(ChangedAssets& changed);
  void OnImportContent(ChangedAssets& changed);
  void OnSaveToCDP();

  // New reskin: the first selected asset is the template; the paint tool makes a new asset from
  // its masks and its skin's images, which is committed when the tool wrote "skin.dat" and
  // removed otherwise; the search then shows the new asset's row. Edit reskin: the first
  // selected reskin is opened for edit, handed to the tool with its template's and skin's files,
  // and committed afterwards; its rows are read again.
  void OnNewReskin(ChangedAssets& changed);
  void OnEditReskin(ChangedAssets& changed);

  // The native folder of the asset a handle works on; empty when it has none.
  static std::string AssetFolder(const AssetRef& handle);

 private:
  ToolCommandHost& host_;
  std::string importFolder_, contentFolder_, saveFolder_;
};

}  // namespace gantrel
