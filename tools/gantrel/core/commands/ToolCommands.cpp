/*
 * Carries out the tool commands: launching the simulator, opening assets in outside editors,
 * importing and saving packages, and running the reskin tool. OnCommand picks the handler, which
 * takes the selection, does its work through the KEL calls and the host, and adds the KUIDs it may
 * have altered to `changed`. Batch handlers clear the results list, work under a wait dialog,
 * append their logs and only then decide whether to show the results window. Waiting can run the
 * window's events, so selections are copied before it starts. The last folders used in the file
 * dialogs are the state kept here between commands.
 */
#include "ToolCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "BatchLoop.h"
#include "CommandInFlight.h"
#include "CommandIds.h"
#include "app/ExternalPrograms.h"
#include "search/KELAssetAttributes.h"
#include "search/KELAssetFiles.h"
#include "packages/ContentPackage.h"
#include "packages/KELAssetPackaging.h"
#include "database/KELAssetResults.h"
#include "search/KELDependencyQueries.h"
#include "lifecycle/KELInstallAssets.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "search/KELSearchCriteria.h"
#include "database/KELDatabase.h"
#include "ReskinConfig.h"
#include "ReskinExport.h"
#include "ReskinFiles.h"
#include "app/AgreementText.h"
#include "panels/ResultsList.h"
#include "platform/Process.h"
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <filesystem>
#include "log/ResultsLog.h"
#include "app/StringTable.h"
#include "app/WebRequest.h"
#include "platform/PathScan.h"

namespace gantrel {

namespace {

const char* Name(const AssetListItem& item) { return item.info.name.Text() ? item.info.name.Text() : ""; }

// Gives KELOpenAsset the parameter order and log reference that OpenAssetForEdit expects of its
// opener.
AssetRef OpenForWrite(const KUID& kuid, bool write, ResultsLog& log) { return KELOpenAsset(kuid, write, &log); }

// "/a/b.cdp" gives "/a"; a name without a slash gives an empty folder.
std::string ParentFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The count is passed twice so that the text may use it in two places; printf ignores an argument
// the format does not use. Anything beyond 511 characters is cut off.
std::string WithCount(int textId, size_t count) {
  char text[512];
  std::snprintf(text, sizeof text, LoadString(static_cast<uint32_t>(textId)).c_str(), static_cast<int>(count),
                static_cast<int>(count));
  return text;
}

}  // namespace

// Empty stands for an unbound handle or an asset without a folder, so callers test only the
// string. Trailing slashes are removed, which lets them append "/name" directly; a lone "/" is
// kept.
std::string ToolCommands::AssetFolder(const AssetRef& handle) {
  Brov::PString archive;
  Brov::File::Path folder;
  if (!handle.IsValid() || !handle.GetAssetPath(archive, folder) || !folder.Text()) return {};
  std::string path = folder.Text();
  platform::ForwardSlashes(path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The result tells whether the id belongs to this class, not whether the command succeeded: a
// command the user backs out of still gives true. `taken` matters to the three edit commands
// alone.
bool ToolCommands::OnCommand(int id, ChangedAssets& changed, const std::vector<AssetListItem>* taken) {
  switch (id) {
    case cmd::LaunchFerrox:
      // The commit has to come first, since the relaunch closes the frame whose results list and
      // wait dialog it uses.
      CommitBeforeLaunch(changed);
      RelaunchSimulator("-zal");
      return true;
    case cmd::ViewInPlotwright:
    case cmd::ViewInDriver:
    case cmd::ViewInStockmere: {
      // The asset is taken before the commit, which may run the window's events.
      const SelectedAssets selection = host_.Frame().AssetList().ReadSelection();
      CommitBeforeLaunch(changed);
      // With nothing selected the commit has still been made, but the frame stays open and no
      // relaunch is set.
      if (!selection.Empty()) RelaunchSimulator(ViewInArguments(id, selection.first.kuid));
      return true;
    }
    case cmd::New: OnNew(changed); return true;
    case cmd::EditInExplorer:
    case cmd::EditScript:
    case cmd::EditInContentCreator: OnEditIn(id, changed, taken); return true;
    case cmd::ViewHelp: OnViewHelp(); return true;
    case cmd::ImportCDPs: OnImportCDPs(changed); return true;
    case cmd::ImportContent: OnImportContent(changed); return true;
    case cmd::SaveToCDP: OnSaveToCDP(); return true;
    case cmd::NewReskin: OnNewReskin(changed); return true;
    case cmd::EditReskin: OnEditReskin(changed); return true;
    default: return false;
  }
}

void ToolCommands::CommitBeforeLaunch(ChangedAssets& changed) {
  KELSearchCriteria criteria;
  criteria.openForEdit = 0;
  KUIDList found;
  KELSearchAssets(&criteria, &found);
  std::vector<KUID> kuids;
  for (auto it = found.Begin(); it != found.End(); ++it) kuids.push_back(*it);
  // Leaving before the option is read means the user is not asked about a commit when there is
  // nothing to commit.
  if (kuids.empty()) return;
  CommitPlan plan = PlanCommitBeforeLaunch(LaunchFerroxOption());
  if (plan.ask) {
    // The box starts ticked; the host changes this variable when the user clears it.
    bool reopen = true;
    const CommitAnswer answer = host_.AskCommitBeforeLaunch(reopen);
    plan = PlanFromAnswer(answer, reopen);
  }
  // Covers both an option that commits nothing and any answer other than Commit.
  if (!plan.commit) return;
  FrameCommandHost& frame = host_.Frame();
  ResultsList& results = frame.Results();
  results.Clear();
  size_t count = 0;
  // Declared before the dialog so that it outlives it; RunBatch gets the same flag.
  bool cancel = false;
  std::unique_ptr<BatchProgress> wait = frame.OpenWaitDialog(329, cancel);
  RunBatch(kuids.size(), cancel, *wait, [&](size_t index) {
    AssetListItem item;
    item.kuid = kuids[index];
    // Noted before the open is tried, so an asset counts as changed even if opening or committing
    // it then fails.
    changed.Add(item.kuid);
    KELGetAssetInfo(item.kuid, item.info);
    AssetRef handle = OpenAssetForEdit(results, item, 223, 0, OpenForWrite);
    if (handle.IsValid()) {
      ResultsLog log;
      bool pruneFailed = false;
      // The success row only follows a commit that worked.
      if (KELCommitAssetEdits(handle, plan.keepOpen ? 1 : 0, log, pruneFailed)) {
        ++count;
        results.AddMessageLine(FormatWithName(LoadString(298), Name(item)), item.kuid);
      }
      // Appended whether or not the commit worked, so the reasons for a failure reach the results
      // list.
      results.AppendLog(log);
      log.SetChecked();
    }
  });
  // Closes the wait dialog before the results window can appear.
  wait.reset();
  if (results.ShouldShow(count)) frame.ShowResultsWindow(static_cast<int>(IDS_RESULTS_TITLE));
}

void ToolCommands::RelaunchSimulator(const std::string& arguments) {
  // The arguments must be stored before the frame closes; nothing is started at this point.
  host_.SetRelaunch(arguments);
  host_.Frame().CloseFrame();
}

void ToolCommands::StartContentCreator(const std::string& folder, const AssetListItem* item) {
  const std::string config = ContentCreatorConfig(folder);
  if (config.empty()) {
    // OnNew passes no item, so a new asset without a configuration adds no row; an edited one gets
    // text 223 with its name.
    if (item) host_.Frame().Results().AddLine(FormatWithName(LoadString(223), Name(*item)), item->kuid);
    return;
  }
  // Tested only once there is a configuration to open, so an asset without one does not raise the
  // framework message.
  if (!FrameworkInstalled()) {
    host_.ShowMessage(LoadString(323), true);
    return;
  }
  StartContentCreatorTool(host_.ProgramFolder(), config);
}

void ToolCommands::OnNew(ChangedAssets& changed) {
  const int user = host_.Frame().GetUserId();
  // Both values stop the command before an asset is created, so there is nothing to undo.
  if (user == 0 || user == -1) {
    host_.ShowMessage(LoadString(378), true);
    return;
  }
  // The new asset stays open for edit.
  const AssetRef handle = KELCreateNewAsset(KUID(), true);
  if (handle.IsValid()) changed.Add(handle.GetKUID());
  const std::string folder = AssetFolder(handle);
  // An asset that could not be created also gives an empty folder, so this one test covers that
  // failure as well.
  if (!folder.empty()) StartContentCreator(folder, nullptr);
}

void ToolCommands::OnEditIn(int id, ChangedAssets& changed, const std::vector<AssetListItem>* taken) {
  FrameCommandHost& frame = host_.Frame();
  CommandAssetList& list = frame.AssetList();
  // The chosen assets are carried by their KUIDs (with what the list read of them): the question
  // and the messages below run the window's events, which may bring a search's rows or put a
  // sort's order in place.
  const std::vector<AssetListItem> items = taken ? *taken : list.SelectedItems();
  // Ten assets open without a question, eleven ask first. Declining leaves the earlier results in
  // place, as the list is cleared further down.
  if (EditNeedsQuestion(items.size()) &&
      !host_.AskYesNoWarning(WithCount(EditQuestionText(id), items.size()), LoadString(358)))
    return;
  ResultsList& results = frame.Results();
  results.Clear();
  frame.PaintNow();
  size_t count = 0;
  {
    bool cancel = false;
    std::unique_ptr<BatchProgress> wait = frame.OpenWaitDialog(330, cancel);
    RunBatch(items.size(), cancel, *wait, [&](size_t index) {
      const AssetListItem& item = items[index];
      changed.Add(item.kuid);
      AssetRef handle = OpenAssetForEdit(results, item, 223, 284, OpenForWrite);
      if (!handle.IsValid()) return;
      // Counts assets opened for edit, not editors started: one whose script is missing is
      // included.
      ++count;
      const std::string folder = AssetFolder(handle);
      if (id == cmd::EditInExplorer) {
        OpenWithOpener(folder);
      } else if (id == cmd::EditScript) {
        Brov::File::Path script;
        Brov::PString scriptClass;
        const bool found = KELGetAssetScript(item.kuid, script, scriptClass);
        // The script text is looked at only when the lookup succeeded, and a null text becomes an
        // empty path, which PlanScriptEdit answers with NotFound.
        const ScriptEdit edit = PlanScriptEdit(folder, found, found && script.Text() ? script.Text() : "");
        switch (edit.kind) {
          case ScriptEdit::Edit: StartScriptEditor(edit.file); break;
          case ScriptEdit::Encrypted: host_.ShowMessage(FormatWithName(LoadString(299), Name(item)), false); break;
          case ScriptEdit::Missing: host_.ShowMessage(FormatWithName(LoadString(309), Name(item)), false); break;
          // Uses the same text as Missing, but as a row in the results rather than a message the
          // user has to close.
          case ScriptEdit::NotFound: results.AddLine(FormatWithName(LoadString(309), Name(item)), item.kuid); break;
        }
      } else {
        StartContentCreator(folder, &item);
      }
    });
  }
  if (results.ShouldShow(count)) frame.ShowResultsWindow(static_cast<int>(IDS_RESULTS_TITLE));
}

void ToolCommands::OnViewHelp() {
  const std::string help = FindHelpFile(host_.ProgramFolder(), host_.DataFolder());
  // The command always answers: without a help file the user is told so.
  if (help.empty()) {
    host_.ShowMessage("The help file Help_ZAL.chm could not be found.", true);
    return;
  }
  OpenWithOpener(help);
}

// Actions run in the order in which the request lists them. The result is 1 even for a request
// that yields no action.
int ToolCommands::HandleWebRequest(const std::string& request) {
  for (const WebRequestAction& action : ParseWebRequest(request, host_.DownloadServiceHost())) {
    if (action.isLink)
      host_.AddFromWebRequest(action.url, action.clearCart);
    else
      host_.AddKUID(action.kuid);
  }
  return 1;
}

bool ToolCommands::OpenFile(const std::string& path, ChangedAssets& changed) {
  // Five characters are enough for the longest ending tested. "x/b.CDP" leaves "b.cdp", whose last
  // four characters match ".cdp"; a path shorter than five characters is taken whole.
  std::string ext = path.substr(path.size() > 5 ? path.size() - 5 : 0);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  FrameCommandHost& frame = host_.Frame();
  ResultsLog log;
  bool result = false;
  const bool package = ext == ".cdp2" || (ext.size() >= 4 && ext.compare(ext.size() - 4, 4, ".cdp") == 0);
  if (package) {
    bool pruneFailed = false;
    std::vector<KUID> installed;
    result = KELInstallPackageFile(path.c_str(), log, 1, pruneFailed, &installed) > 0;
    // Added even when the result is false, so whatever the call did list as installed is not lost.
    changed.Add(installed);
  } else if (ext == ".zala") {
    const int number = host_.AddArchive(path);
    if (number < 0) {
      // An archive the table refused opens nothing.
      KELReportPathKey(&log, ResultsLog::kError, "$kel_archive_unreadable", path.c_str());
    } else {
      // The archiver asks whether to install all of it; what it installed is this command's.
      changed.Add(host_.ShowArchive(number));
      // Means that the archive was opened; ShowArchive may have installed nothing.
      result = true;
    }
  }
  frame.Results().AppendLog(log);
  log.SetChecked();
  return result;
}

void ToolCommands::InstallPackages(const std::vector<std::string>& paths, ChangedAssets& changed) {
  FrameCommandHost& frame = host_.Frame();
  frame.Results().Clear();
  frame.PaintNow();
  bool noCancel = false;
  {
    std::unique_ptr<BatchProgress> wait = frame.OpenWaitDialog(0, noCancel);
    wait->SetRange(0, static_cast<int>(paths.size()));
    for (size_t i = 0; i < paths.size(); ++i) {
      // A close asked for among the events ends the command after the package it was on.
      if (CommandInFlight::CancelRequested()) break;
      if (paths[i].empty()) continue;
      wait->SetText(paths[i]);
      // The result is ignored, so a package that fails does not hold up the others; its reasons
      // are in the results list.
      OpenFile(paths[i], changed);
      wait->SetPosition(static_cast<int>(i));
      // Lets a close request come in, which the test at the top of the loop then sees before the
      // next package starts.
      wait->RunPendingEvents();
    }
  }
  if (frame.Results().ShouldShow(0)) frame.ShowResultsWindow(static_cast<int>(IDS_RESULTS_TITLE));
  // Runs the search again so that the list can take in the newly installed assets.
  frame.ApplySearch();
}

void ToolCommands::ImportFolders(const std::vector<std::string>& folders, ChangedAssets& changed) {
  FrameCommandHost& frame = host_.Frame();
  ResultsList& results = frame.Results();
  results.Clear();
  host_.SetStatusText(LoadString(209));
  frame.PaintNow();
  ResultsLog log;
  std::vector<KUID> imported;
  bool cancel = false;
  {
    std::unique_ptr<BatchProgress> wait = frame.OpenWaitDialog(0, cancel);
    // The walk's length is not known before it ends: the bar runs without a range, and the
    // dialog names the folder the walk is in.
    wait->SetRange(0, 0);
    // `current` is shared by the walk and the window thread and is touched only under this lock.
    // `shown` belongs to the window thread alone. `log` and `imported` need no lock, because the
    // window thread leaves them alone until RunOffWindowThread returns.
    std::mutex lock;
    std::string current, shown;
    RunOffWindowThread(
        cancel, *wait,
        [&](const std::atomic<bool>& stop) {
          bool pruneFailed = false;
          // Every folder's lines go into the one log: a drop of several folders reports them all.
          for (const std::string& folder : folders) {
            // Stops between folders; the same flag is handed to the walk so that it can also stop
            // inside one.
            if (stop.load()) break;
            KELImportFolderTree(folder.c_str(), log, pruneFailed, &stop, &imported, [&](const std::string& entered) {
              std::lock_guard<std::mutex> hold(lock);
              current = entered;
            });
          }
        },
        [&] {
          std::string now;
          {
            std::lock_guard<std::mutex> hold(lock);
            // Copied under the lock and shown after it is released, so the walk does not wait
            // while the dialog updates.
            now = current;
          }
          // Sets the text only when the folder has changed since the last look, and remembers it
          // in the same step.
          if (now != shown) wait->SetText(shown = now);
        });
  }
  // The walk has ended: its log and its assets are this thread's again.
  changed.Add(imported);
  results.AppendLog(log);
  // Text 383 stands in for an otherwise empty report. It is added only when the walk was not
  // cancelled and logged no warning, error or message at all.
  if (!cancel && !CommandInFlight::CancelRequested() && log.WarningCount() == 0 && log.ErrorCount() == 0 && log.MessageCount() == 0)
    results.AddLine(LoadString(383), KUID());
  log.SetChecked();
  frame.ApplySearch();
  host_.SetStatusText(LoadString(57345));
  if (results.ShouldShow(0)) frame.ShowResultsWindow(static_cast<int>(IDS_RESULTS_TITLE));
}

void ToolCommands::OnImportCDPs(ChangedAssets& changed) {
  FileDialogRequest request;
  request.folder = importFolder_;
  request.fileName = "*.cdp,.cdp2";
  request.filters = {"CDP file|*.cdp;*.cdp2"};
  request.multiple = true;
  std::vector<std::string> chosen;
  if (!host_.Dialogs().OpenFiles(request, chosen) || chosen.empty()) return;
  // Each pass overwrites the last, so the next dialog starts in the folder of the last chosen
  // file.
  for (const std::string& path : chosen) importFolder_ = ParentFolder(path);
  InstallPackages(chosen, changed);
}

void ToolCommands::OnImportContent(ChangedAssets& changed) {
  FileDialogRequest request;
  request.title = LoadString(318);
  request.folder = contentFolder_;
  std::string folder;
  if (!host_.Dialogs().PickFolder(request, folder) || folder.empty()) return;
  // The engine's paths hold 259 characters; a longer start folder is not kept.
  contentFolder_ = folder.size() <= 259 ? folder : std::string();
  ImportFolder(folder, changed);
}

void ToolCommands::OnSaveToCDP() {
  FrameCommandHost& frame = host_.Frame();
  CommandAssetList& list = frame.AssetList();
  // Carried by their KUIDs (with what the list read of them): the wait dialog runs the window's
  // events between two assets, which may bring a search's rows or put a sort's order in place.
  const std::vector<AssetListItem> items = list.SelectedItems();
  if (items.empty()) return;
  ResultsList& results = frame.Results();
  ContentPackage package;
  results.Clear();
  frame.PaintNow();
  size_t skipped = 0;
  int32_t errors = 0;
  {
    bool cancel = false;
    std::unique_ptr<BatchProgress> wait = frame.OpenWaitDialog(0, cancel);
    RunBatch(items.size(), cancel, *wait, [&](size_t i) {
      const AssetListItem& item = items[i];
      char text[512];
      std::snprintf(text, sizeof text, LoadString(1).c_str(), Name(item));
      wait->SetText(text);
      if ((item.info.status & KELAssetInfo::STATUS_BUILT_IN) != 0) {
        std::snprintf(text, sizeof text, LoadString(166).c_str(), Name(item));
        results.AddLine(text, item.kuid);
        // A built-in asset is not packed, and counting it here keeps the package file from being
        // written further down.
        ++skipped;
      } else {
        // Each row's entries reach the results once: a log of its own, appended whole.
        ResultsLog log;
        // Packs the newest version of the asset, which need not be the one selected in the list.
        const PackageAsset packed = KELCreateAssetPackage(KELGetNewestKUID(item.kuid), log);
        AddAssetToPackage(package, packed);
        errors += log.ErrorCount();
        results.AppendLog(log);
        log.SetChecked();
      }
    });
    const std::string user = host_.UserName();
    package.SetString("username", user.empty() ? "unknown" : user.c_str());
  }
  // The program is closing: nothing is asked, and no package file is written.
  if (CommandInFlight::CancelRequested()) return;
  // One failed or skipped asset is enough to end the command without a file, even if the others
  // were packed; the user sees the rows that explain it.
  if (errors > 0 || skipped > 0) {
    frame.ShowResultsWindow(static_cast<int>(IDS_RESULTS_TITLE));
    return;
  }
  FileDialogRequest request;
  request.folder = saveFolder_;
  request.fileName = "*.cdp2";
  request.filters = {"CDP file|*.cdp2"};
  request.defaultSuffix = "cdp2";
  std::string path;
  if (!host_.Dialogs().SaveFile(request, path) || path.empty()) return;
  // Remembered before the write, so the next dialog starts there even if writing fails.
  saveFolder_ = ParentFolder(path);
  const Brov::PString error = WritePackageFile(package, path.c_str());
  // WritePackageFile reports by text: a null or empty text means the file was written.
  if (error.Text() && *error.Text()) {
    // A write that failed is reported, not passed over.
    results.AddLine(error.Text(), KUID());
    frame.ShowResultsWindow(static_cast<int>(IDS_RESULTS_TITLE));
  }
}

// The pause between two looks at the running tool: WaitForTool checks about five times a second
// instead of spinning.
void ToolCommandHost::ReskinWaitStep() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

namespace {

// Waits, the frame minimised, until the tool has ended; idle work runs between looks when asked.
void WaitForTool(ToolCommandHost& host, int pid, bool idle) {
  // A negative pid means no tool is running; returning here leaves the frame as it was, and the
  // caller goes on as if the tool had ended.
  if (pid < 0) return;
  host.MinimiseFrame(true);
  while (platform::ChildRunning(pid)) {
    if (idle) KELIdle();
    host.ReskinWaitStep();
  }
  host.MinimiseFrame(false);
}

KUID KUIDFromText(const std::string& text) {
  // An empty text becomes the null KUID without being parsed, so callers can test IsNull() for a
  // text that was not found.
  return text.empty() ? KUID() : KUID(text.c_str());
}

}  // namespace

// Makes a new asset from the selected template and lets the paint tool fill it. Masks and skin
// images go into a work folder, the tool runs to its end, and a "skin.dat" in the asset's folder
// decides between commit and removal. Every way out after the work folder is made removes it
// again.
void ToolCommands::OnNewReskin(ChangedAssets& changed) {
  FrameCommandHost& frame = host_.Frame();
  const int user = frame.GetUserId();
  if (user == 0 || user == -1) {
    host_.ShowMessage(LoadString(378), true);
    return;
  }
  const SelectedAssets selection = frame.AssetList().ReadSelection();
  if (selection.Empty()) return;
  const KUID templateKUID = selection.first.kuid;
  const std::string work = MakeWorkFolder();
  if (work.empty()) return;
  ExportReskinMasks(KELOpenAsset(templateKUID, false, nullptr), work);
  AssetRef created = KELCreateNewAsset(KUID(), true);
  if (created.IsValid()) changed.Add(created.GetKUID());
  const std::string folder = AssetFolder(created);
  if (!created.IsValid() || folder.empty()) {
    // Without the new asset's folder the tool would have nowhere to write: the run ends here.
    if (created.IsValid()) KELRevertAssetEdits(created);
    RemoveFolderTree(work);
    return;
  }
  // Read before the tool starts, because the tool may write a configuration with a "kuid" of its
  // own; this value is put back afterwards.
  const KUID kuid = ReadConfigKUID("", folder);
  const KUID skin = KELGetAssetConfig(templateKUID).GetAsKUID("tintry-skin", KUID());
  // The images go to the work folder, while the "train" tree goes straight into the new asset's
  // folder.
  if (!skin.IsNull()) ExportReskinImages(KELOpenAsset(skin, false, nullptr), work, folder);
  const std::string language = AgreementLanguage(host_.InstallLanguage().c_str());
  WaitForTool(host_, StartReskinTool(host_.ProgramFolder(), NewReskinArguments(language, work, folder)), true);
  std::error_code error;
  // The tool's exit status is not looked at; this file is the only sign that a reskin was
  // produced.
  if (std::filesystem::is_regular_file(folder + "/skin.dat", error)) {
    // Both tag changes write into the folder that is open for edit, so they must be finished
    // before the commit.
    SetConfigKUIDAndAlias("", folder, kuid);
    SetReskinSourceTags("", folder, templateKUID, skin);
    ResultsLog log;
    bool pruneFailed = false;
    KELCommitAssetEdits(created, 0, log, pruneFailed);
    RemoveFolderTree(work);
    // The refresh reads again only the rows a list has: the search brings the new asset's row.
    host_.SearchByKUID(kuid.GetString().Text());
  } else {
    // The edit is reverted first and the asset deleted next, so an abandoned run leaves no empty
    // asset behind.
    KELRevertAssetEdits(created);
    KELDeleteAsset(kuid, true);
    RemoveFolderTree(work);
  }
}

// Runs the paint tool again on an existing reskin. The template and skin are taken from its tags
// or, failing those, from "skin.dat"; their files and the reskin's own state go to the work
// folder, and the asset is committed once the tool has ended.
void ToolCommands::OnEditReskin(ChangedAssets& changed) {
  FrameCommandHost& frame = host_.Frame();
  const SelectedAssets selection = frame.AssetList().ReadSelection();
  if (selection.Empty()) return;
  const KUID reskin = selection.first.kuid;
  const std::string work = MakeWorkFolder();
  if (work.empty()) return;
  const TagContainer config = KELGetAssetConfig(reskin);
  KUID templateKUID = config.GetAsKUID("tintry-template-used", KUID());
  KUID skin = config.GetAsKUID("tintry-skin-used", KUID());
  // Falls back to "skin.dat" only when both tags are absent; a single tag is used as it stands,
  // with the other left null.
  if (templateKUID.IsNull() && skin.IsNull()) {
    ExportReskinFile(KELOpenAsset(reskin, false, nullptr), work, "skin.dat");
    const SkinDatKUIDs texts = ReadSkinDat(work + "/skin.dat");
    templateKUID = KUIDFromText(texts.templateText);
    // Old numbers are moved on here: a skin text "<KUID:-10:195>" leads to the images of
    // "<KUID:-13:149000>". The template text is used unchanged.
    skin = KUIDFromText(ReplaceSkinKUIDText(texts.skinText));
  }
  if (!templateKUID.IsNull()) ExportReskinMasks(KELOpenAsset(templateKUID, false, nullptr), work);
  if (!skin.IsNull()) ExportReskinImages(KELOpenAsset(skin, false, nullptr), work, "");
  changed.Add(reskin);
  AssetRef handle = KELOpenAsset(reskin, true, nullptr);
  const std::string folder = AssetFolder(handle);
  if (!handle.IsValid() || folder.empty()) {
    // Not open for edit: there is nothing for the tool to write to.
    RemoveFolderTree(work);
    return;
  }
  // Storing the tags spares the next edit the "skin.dat" lookup. It comes before the state export
  // so that the copied "config.txt" already holds them.
  SetReskinSourceTags("", folder, templateKUID, skin);
  ExportReskinState(handle, work);
  const Brov::PString name = config.GetString("username");
  const std::string language = AgreementLanguage(host_.InstallLanguage().c_str());
  WaitForTool(host_,
              StartReskinTool(host_.ProgramFolder(),
                              EditReskinArguments(language, work, name.Text() ? name.Text() : "", folder)),
              false);
  ResultsLog log;
  bool pruneFailed = false;
  // Unlike a new reskin, the edit is committed without checking for a result file, so an unchanged
  // asset is committed as well.
  KELCommitAssetEdits(handle, 0, log, pruneFailed);
  RemoveFolderTree(work);
}

}  // namespace gantrel
