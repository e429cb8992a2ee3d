#pragma once
// A recording stand-in for the frame, the views, the panels and the application as the frame's
// commands see them, over a main list of real asset rows.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Clipboard.h"
#include "commands/BatchLoop.h"
#include "commands/DatabaseAssetFiles.h"
#include "commands/FrameCommands.h"
#include "panels/ResultsList.h"
#include "search/KELAssetAttributes.h"

namespace gantrel_test {

class FakeAssetList : public gantrel::CommandAssetList {
 public:
  std::vector<gantrel::AssetListItem> rows;
  std::set<size_t> selected;
  std::vector<std::string>* calls = nullptr;
  // Reads of the selection: ReadSelection, SelectedItems and SelectedRows.
  int selectionReads = 0;
  // The list's selection stamp; 0 keeps none (the selection is read for each question).
  uint64_t stamp = 0;

  void Load(const std::vector<KUID>& kuids) {
    rows.clear();
    selected.clear();
    for (const KUID& kuid : kuids) {
      gantrel::AssetListItem item;
      item.kuid = kuid;
      KELGetAssetInfo(kuid, item.info);
      rows.push_back(std::move(item));
    }
  }
  void Select(std::initializer_list<size_t> which) { selected = which; }
  void SelectAll() {
    selected.clear();
    for (size_t i = 0; i < rows.size(); ++i) selected.insert(i);
  }
  // The rows in reverse order, each keeping its selection, as a sort moves them with theirs.
  void Reverse() {
    std::reverse(rows.begin(), rows.end());
    std::set<size_t> moved;
    for (size_t s : selected) moved.insert(rows.size() - 1 - s);
    selected = moved;
  }
  long Find(const KUID& kuid) const {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].kuid == kuid) return static_cast<long>(i);
    return -1;
  }

  std::vector<size_t> SelectedRows() override {
    ++selectionReads;
    return {selected.begin(), selected.end()};
  }
  gantrel::AssetListItem Item(size_t row) override { return rows.at(row); }
  void WriteItem(const gantrel::AssetListItem& item) override {
    if (const long row = Find(item.kuid); row >= 0) rows[static_cast<size_t>(row)].info = item.info;
  }
  void RemoveRow(size_t row) override {
    rows.erase(rows.begin() + static_cast<long>(row));
    std::set<size_t> moved;
    for (size_t s : selected)
      if (s != row) moved.insert(s > row ? s - 1 : s);
    selected = moved;
    Note("remove " + std::to_string(row));
  }
  void UpdateRowCount() override { Note("count"); }
  void UpdateSelectedItems() override { Note("redraw selection"); }
  size_t RowCount() override { return rows.size(); }
  uint64_t SelectionStamp() override { return stamp; }
  gantrel::SelectedAssets ReadSelection() override {
    ++selectionReads;
    gantrel::SelectedAssets selection;
    for (size_t row : selected) selection.Add(rows.at(row).kuid, rows.at(row).info);
    return selection;
  }
  std::vector<gantrel::AssetListItem> SelectedItems() override {
    ++selectionReads;
    std::vector<gantrel::AssetListItem> items;
    for (size_t row : selected) items.push_back(rows.at(row));
    return items;
  }
  void Deselect(size_t row) override { selected.erase(row); }
  void DeselectAssets(const std::vector<KUID>& kuids) override {
    for (size_t row = 0; row < rows.size(); ++row)
      if (std::find(kuids.begin(), kuids.end(), rows[row].kuid) != kuids.end()) selected.erase(row);
  }
  // The main list's side of the frame's refresh of assets: their rows read again, those of
  // assets the database no longer knows removed.
  void Refresh(const std::vector<KUID>& kuids) {
    for (size_t row = rows.size(); row-- > 0;) {
      if (std::find(kuids.begin(), kuids.end(), rows[row].kuid) == kuids.end()) continue;
      rows[row].info = KELAssetInfo();
      KELGetAssetInfo(rows[row].kuid, rows[row].info);
      if (!rows[row].info.valid) RemoveRow(row);
    }
  }

 private:
  void Note(const std::string& s) {
    if (calls) calls->push_back(s);
  }
};

class FakeProgress : public gantrel::BatchProgress {
 public:
  explicit FakeProgress(std::vector<std::string>& calls) : calls_(calls) {}
  ~FakeProgress() override { calls_.push_back("wait closed"); }
  void SetRange(int low, int high) override {
    if (steps) steps->push_back("range " + std::to_string(low) + " " + std::to_string(high));
  }
  void SetPosition(int position) override {
    if (steps) steps->push_back("at " + std::to_string(position));
  }
  void SetText(const std::string& text) override {
    if (steps) steps->push_back("text " + text);
  }
  void RunPendingEvents() override {
    if (onEvents) onEvents();
  }
  std::function<void()> onEvents;
  // Where the range, position and text changes go, when set.
  std::vector<std::string>* steps = nullptr;

 private:
  std::vector<std::string>& calls_;
};

// The database's answers, with the assets whose configurations were validated noted in order.
class NotingAssetFiles : public gantrel::DatabaseAssetFiles {
 public:
  bool ValidateConfig(const KUID& kuid) override {
    validated.push_back(kuid);
    return DatabaseAssetFiles::ValidateConfig(kuid);
  }
  std::vector<KUID> validated;
};

class RecordingHost : public gantrel::FrameCommandHost {
 public:
  FakeAssetList list;
  NotingAssetFiles files;
  gantrel::ResultsList results;
  gantrel::MemoryClipboard clipboard;
  std::vector<std::string> calls;
  // The assets a key's command was handed (RunToolCommandOn), last.
  std::vector<KUID> toolTaken;
  // The wait dialogs' range, position and text changes, in order.
  std::vector<std::string> progressSteps;
  int userId = 1234;
  bool noUpdate = false;
  bool reportView = true;
  bool toolBar = true, statusBar = true, networkSpeed = false;
  int column = 200;
  bool settingsOk = true;
  bool answerYes = true;
  int questions = 0;
  std::vector<std::string> shownResults;  // rows' texts each time the window was shown
  std::vector<gantrel::AssetListItem> dependencies;
  bool dependenciesShown = false;
  std::string configText;
  bool configShown = false;
  std::string messageText, messageCaption;
  std::function<void()> duringBatch;  // runs between rows of a batch
  bool* cancelFlag = nullptr;         // the Cancel of the wait dialog open last
  // Runs while a question is open, before it is answered (the window's events run under it).
  std::function<void()> duringQuestion;

  RecordingHost() { list.calls = &calls; }

  gantrel::CommandAssetList& AssetList() override { return list; }
  gantrel::AssetFileQueries& Files() override { return files; }
  gantrel::ResultsList& Results() override { return results; }
  gantrel::Clipboard& GetClipboard() override { return clipboard; }
  int GetUserId() override { return userId; }
  void AutoLogIn() override { calls.push_back("AutoLogIn"); }
  void ReleasePanelWorkers() override { calls.push_back("ReleasePanelWorkers"); }
  bool NoUpdate() override { return noUpdate; }
  void RequestAssetUpdate() override { calls.push_back("RequestAssetUpdate"); }
  bool IsReportView() override { return reportView; }
  void SetTextView() override { calls.push_back("SetTextView"); }
  void SetThumbnailView() override { calls.push_back("SetThumbnailView"); }
  // Noted as one call, "refresh" and the assets' KUIDs; the main list follows.
  void RefreshAssets(const std::vector<KUID>& kuids) override {
    std::string call = "refresh";
    for (const KUID& kuid : kuids) call += " " + std::string(kuid.GetString().Text());
    calls.push_back(call);
    list.Refresh(kuids);
  }
  void RebuildFilterTabs(bool apply) override { calls.push_back(apply ? "tabs apply" : "tabs"); }
  bool IsBarVisible(gantrel::FrameBar bar) override { return Bar(bar); }
  void ShowBar(gantrel::FrameBar bar, bool show) override { Bar(bar) = show; }
  int ActivityColumnWidth() override { return column; }
  void SetActivityColumnWidth(int width) override { column = std::max(width, 0); }
  void PaintNow() override {}
  void CloseFrame() override { calls.push_back("close"); }
  void AddSelectionToDownloads() override { calls.push_back("downloads"); }
  void AddSelectionToUploads() override { calls.push_back("uploads"); }
  void ShowSelectionDetails() override { calls.push_back("details"); }
  void AddSelectionToArchiver() override { calls.push_back("archiver"); }
  void ApplySearch() override { calls.push_back("ApplySearch"); }
  bool RunSettingsDialog() override { return settingsOk; }
  void RunKeywordsDialog() override { calls.push_back("keywords"); }
  void ShowDependencies(const std::vector<gantrel::AssetListItem>& items) override {
    dependencies = items;
    dependenciesShown = true;
  }
  void RunConfigViewer(const std::string& text) override {
    configText = text;
    configShown = true;
  }
  void ShowInfoMessage(const std::string& text, const std::string& caption) override {
    messageText = text;
    messageCaption = caption;
  }
  bool AskYesNo(const std::string& text) override {
    ++questions;
    calls.push_back("ask " + text);
    if (duringQuestion) duringQuestion();
    return answerYes;
  }
  void ShowResultsWindow(int titleId) override {
    std::string rows;
    for (const gantrel::ResultRow& row : results.Rows()) rows += row.text + "|";
    shownResults.push_back(std::to_string(titleId) + ":" + rows);
  }
  std::unique_ptr<gantrel::BatchProgress> OpenWaitDialog(int textId, bool& cancel) override {
    calls.push_back("wait " + std::to_string(textId));
    cancelFlag = &cancel;
    auto progress = std::make_unique<FakeProgress>(calls);
    progress->onEvents = duringBatch;
    progress->steps = &progressSteps;
    return progress;
  }
  void RunToolCommand(int id, gantrel::ChangedAssets&) override { calls.push_back("tool " + std::to_string(id)); }
  // Noted as the command itself, with the assets it was handed.
  void RunToolCommandOn(int id, const std::vector<gantrel::AssetListItem>& taken, gantrel::ChangedAssets&) override {
    calls.push_back("tool " + std::to_string(id));
    toolTaken.clear();
    for (const gantrel::AssetListItem& item : taken) toolTaken.push_back(item.kuid);
  }

 private:
  bool& Bar(gantrel::FrameBar bar) {
    return bar == gantrel::FrameBar::ToolBar ? toolBar : bar == gantrel::FrameBar::StatusBar ? statusBar : networkSpeed;
  }
};

}  // namespace gantrel_test
