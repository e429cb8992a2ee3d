#include "AssetListPanel.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "app/AppProfile.h"
#include "lists/AssetListLock.h"
#include "app/CGantrelApp.h"
#include "DependencyExpander.h"
#include "app/StringTable.h"
#include "platform/Debug.h"
#include "commands/CommandInFlight.h"

namespace gantrel {

namespace {

std::mutex& MakerLock() {
  static std::mutex lock;
  return lock;
}

DependencyExpander::Maker& TheMaker() {
  static DependencyExpander::Maker maker;
  return maker;
}

const char* NameOf(const CContentLabelItem& item) {
  const char* name = item.info.name.Text();
  return name ? name : "";
}

// The table text of id with the asset's name in place of its "%s".
std::string WithName(uint32_t id, const CContentLabelItem& item) {
  const std::string format = LoadString(id);
  const int size = std::snprintf(nullptr, 0, format.c_str(), NameOf(item));
  if (size <= 0) return format;
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format.c_str(), NameOf(item));
  text.resize(static_cast<size_t>(size));
  return text;
}

bool HasAddress(const CContentLabelItem& item) {
  const URI* uri = item.GetDownloadURI();
  return uri && (uri->scheme[0] || uri->host[0] || uri->path[0] || uri->query[0]);
}

}  // namespace

// ---- the worker's maker ----

void DependencyExpander::SetMaker(Maker maker) {
  std::lock_guard<std::mutex> guard(MakerLock());
  TheMaker() = std::move(maker);
}

DependencyExpander* DependencyExpander::Make(AssetListPanel& list) {
  Maker maker;
  {
    std::lock_guard<std::mutex> guard(MakerLock());
    maker = TheMaker();
  }
  return maker ? maker(list) : nullptr;
}

// ---- services a window leaves to the program ----

int PanelListServices::UserId() const { return CGantrelApp::GetUserId(); }

// A panel's question or message is a command of its own: a close that comes while it is open
// answers it (No) and is taken once it has gone.
bool PanelListServices::AskYesNo(const std::string& text, const std::string& caption) {
  CommandInFlight::Scope question;
  return platform::ShowMessageBox(text.c_str(), caption.c_str(), platform::mb::YesNo | platform::mb::IconQuestion) ==
         platform::mb::IdYes;
}

void PanelListServices::ShowMessage(const std::string& text, const std::string& caption) {
  CommandInFlight::Scope question;
  platform::ShowMessageBox(text.c_str(), caption.c_str(), platform::mb::Ok);
}

void PanelListServices::PlaySound(const char* name) {
  if (CGantrelApp* app = CGantrelApp::Current()) app->PlaySoundEvent(name);
}

namespace {

std::mutex& HooksLock() {
  static std::mutex lock;
  return lock;
}

PanelListServices::MainWindowHooks& TheHooks() {
  static PanelListServices::MainWindowHooks hooks;
  return hooks;
}

PanelListServices::MainWindowHooks Hooks() {
  std::lock_guard<std::mutex> guard(HooksLock());
  return TheHooks();
}

}  // namespace

void PanelListServices::SetMainWindowHooks(MainWindowHooks hooks) {
  std::lock_guard<std::mutex> guard(HooksLock());
  TheHooks() = std::move(hooks);
}

void PanelListServices::SetUserNotify(const std::string& text) {
  if (auto hook = Hooks().setUserNotify) hook(text);
}

void PanelListServices::SetUserNotifyColours(const std::string& text, Colour top, Colour bottom, Colour textColour) {
  if (auto hook = Hooks().setUserNotifyColours) hook(text, top, bottom, textColour);
}

void PanelListServices::InstallPackages(const std::vector<std::string>& paths) {
  if (auto hook = Hooks().installPackages) hook(paths);
}

void PanelListServices::ImportFolders(const std::vector<std::string>& folders) {
  if (auto hook = Hooks().importFolders) hook(folders);
}

bool PanelListServices::OpenArchive(const std::string& path) {
  auto hook = Hooks().openArchive;
  return hook && hook(path);
}

void PanelListServices::SetMainStatusText(const std::string& text) {
  if (auto hook = Hooks().setStatusText) hook(text);
}

void PanelListServices::RedrawMainSelection() {
  if (auto hook = Hooks().redrawMainSelection) hook();
}

// ---- the panel list ----

AssetListPanel::AssetListPanel(AssetListControl& list, PanelListServices& services)
    : list_(list), services_(services) {}

AssetListPanel::~AssetListPanel() { StopWorkers(); }

CContentLabelItem* AssetListPanel::ItemAt(int index) const { return list_.GetItem(index); }

void AssetListPanel::CreateExpander() {
  if (expander_) return;
  DependencyExpander* made = DependencyExpander::Make(*this);
  if (made && !made->Start()) {
    delete made;
    made = nullptr;
  }
  expander_ = made;
}

void AssetListPanel::AdoptExpander(DependencyExpander* expander) {
  StopWorkers();
  expander_ = expander;
}

void AssetListPanel::StopWorkers() {
  DependencyExpander* expander = expander_;
  if (!expander) return;
  expander_ = nullptr;
  // A stopping worker takes no request: waiting for its queue to empty would never end.
  expander->StopAndDelete();
}

void AssetListPanel::SendToExpander(const std::string& text, int value) {
  if (expander_) expander_->SendToExpander(text, value);
}

void AssetListPanel::PauseExpander() {
  if (expander_) expander_->Held = true;
}

void AssetListPanel::ResumeExpander() {
  if (!expander_) return;
  expander_->Held = false;
  expander_->Wake();
}

void AssetListPanel::WakeExpander() {
  if (expander_) expander_->Wake();
}

// ---- admission ----

void AssetListPanel::CheckNewItems() {
  std::vector<AssetLine> refused;
  std::vector<AssetLine> question;
  // Refused rows leave together at the end, each with the rows below it: one pass over the
  // list however many go. The rows below a refused row go with it unchecked.
  std::vector<const CContentLabelItem*> leaving;
  const int userId = ownAssetsOnly ? services_.UserId() : 0;
  {
    // The rows hold still while they are read: the worker adds rows only under the lock.
    AssetListGuard lock;
    std::vector<char> going(static_cast<size_t>(list_.GetCount()), 0);  // refused, or below one
    auto refuse = [&](int index, const CContentLabelItem* item, uint32_t textId) {
      refused.push_back({WithName(textId, *item), item->kuid});
      leaving.push_back(item);
      going[static_cast<size_t>(index)] = 1;
    };
    for (int index = 0; CContentLabelItem* item = ItemAt(index); ++index) {
      // A parent stands before its rows, so a row below a refused row finds its parent marked.
      if (item->ParentItem) {
        const int parent = list_.PositionOf(item->ParentItem);
        if (parent >= 0 && going[static_cast<size_t>(parent)]) {
          going[static_cast<size_t>(index)] = 1;
          continue;
        }
      }
      const bool builtIn = item->IsBuiltIn();
      if (ownAssetsOnly && item->kuid.userid != userId) {
        refuse(index, item, 8);
        continue;
      }
      if (noFaultyAssets && item->IsFaulty()) {
        refuse(index, item, 9);
        continue;
      }
      if (!installedOnly || (!builtIn && (item->IsInstalled() || item->IsArchived()))) {
        if (item->PendingCheck && !HasAddress(*item)) {
          item->UseExtensions = true;
          item->PendingCheck = false;
          if (dependencyLookup) {
            if (askAboutDependencies) {
              question.push_back({NameOf(*item), item->kuid});
            } else {
              item->NeedsDependantLookup = !builtIn;
              if (!builtIn) list_.LookupWanted(item);
            }
          }
          list_.RedrawItem(list_.ItemIndexToRow(index));
        }
        continue;
      }
      refuse(index, item, builtIn ? 166 : 169);
    }
  }
  if (!leaving.empty()) {
    list_.RemoveRows(leaving, true);
    list_.UpdateItemCount();
    services_.NotifyPanel(WM_PANEL_LIST_CHANGED, -1);
  }
  if (!refused.empty()) services_.ShowRefusals(refused);
  if (!question.empty()) services_.AskDependencies(question);
  WakeExpander();  // rows admitted here, or marked before the check, wait for their look-up
}

void AssetListPanel::OnDependencyAnswer(const std::vector<KUID>& ticked) {
  {
    AssetListGuard lock;
    for (const KUID& kuid : ticked) {
      // By KUID: the row may have left the list while the question was open.
      CContentLabelItem* item = list_.FindAnyVersion(kuid);
      if (!item) continue;
      item->NeedsDependantLookup = true;
      item->NoChildren = false;
      item->PerformLocalDependantLookup = localLookup;
      list_.LookupWanted(item);
    }
  }
  list_.UpdateItemCount();
  services_.NotifyPanel(WM_PANEL_LIST_CHANGED, -1);
  WakeExpander();
}

// ---- row operations ----

void AssetListPanel::MarkDownloaded(int index) {
  KUID kuid;
  {
    AssetListGuard lock;
    const CContentLabelItem* item = ItemAt(index);
    if (!item) return;
    kuid = item->kuid;
  }
  // Brought up to date and marked in the same hold of the lock; the row keeps its tick.
  list_.RefreshVersion(kuid, [](CContentLabelItem& row) {
    row.DisplayCheckbox = false;
    row.ExtraOptions = kRowDone;
    row.PctDoneAmount = -1.0f;
  });
  services_.PlaySound("Download Success");
}

void AssetListPanel::MarkDownloading(int index) {
  CContentLabelItem* item;
  CContentLabelItem* parent;
  {
    AssetListGuard lock;
    item = ItemAt(index);
    if (!item) return;
    item->DisplayCheckbox = false;
    item->ExtraOptions = kRowDownloading;
    item->PctDoneAmount = 0.0f;
    parent = item->ParentItem;
    if (parent) parent->Expanded = true;
  }
  if (parent) {
    list_.UpdateItemCount();
    services_.NotifyPanel(WM_PANEL_LIST_CHANGED, -1);
  }
  list_.RedrawRow(item);
}

void AssetListPanel::MarkFailed(int index) {
  AssetListGuard lock;
  CContentLabelItem* item = ItemAt(index);
  if (!item) return;
  item->DisplayCheckbox = true;
  item->ExtraOptions = kRowFailed;
  item->PctDoneAmount = -1.0f;
  list_.RedrawItem(list_.ItemIndexToRow(index));
}

bool AssetListPanel::SetProgress(int index, float fraction) {
  AssetListGuard lock;
  CContentLabelItem* item = ItemAt(index);
  if (!item) return false;
  item->PctDoneAmount = fraction;
  list_.RedrawLabel(list_.ItemIndexToRow(index));
  return fraction >= 1.0f;
}

float AssetListPanel::GetProgress(int index) const {
  AssetListGuard lock;
  const CContentLabelItem* item = ItemAt(index);
  return item ? item->PctDoneAmount : -1.0f;
}

int AssetListPanel::CountChildren(const CContentLabelItem* item) const { return list_.CountChildren(item); }

int AssetListPanel::NextDownloadable(int start, const CContentLabelItem** row) {
  // The rows are read, marked and redrawn under one hold of the list lock (the dependency worker
  // writes their flags under it, and puts rows in before them); the user is told once it is let
  // go.
  struct Untold {
    std::string text;
    bool obsolete;
  };
  std::vector<Untold> untold;
  int next = -1;
  {
    AssetListGuard lock;
    for (int index = std::max(start, 0); CContentLabelItem* item = ItemAt(index); ++index) {
      if (!item->Checked || item->NeedsDependantLookup || item->ExtraOptions == kRowDone || item->IsInstalled())
        continue;
      const URI* uri = item->GetDownloadURI();
      const bool hasFile = uri && !(uri->GetFileName().Length() == 0);
      const bool archived = item->IsArchived();
      if (archived || (hasFile && (!archived || item->ArchiveDisabled) && item->DontDownloadError == 0)) {
        next = index;
        if (row) *row = item;
        break;
      }
      // Passed over: a row whose address names a file carries its own error; one without a
      // usable address is told once.
      if (hasFile || item->ExtraOptions == kRowNoAddress) continue;
      item->ExtraOptions = kRowNoAddress;
      const bool obsolete = uri && std::string(uri->host) == "obsolete";
      untold.push_back({WithName(obsolete ? 387 : 367, *item), obsolete});
      list_.RedrawItem(list_.ItemIndexToRow(index));
    }
  }
  for (const Untold& told : untold) {
    if (told.obsolete)
      services_.SetUserNotifyColours(told.text, Colour{0, 255, 240}, Colour{0, 168, 158}, Colour{255, 255, 255});
    else
      services_.SetUserNotify(told.text);
  }
  return next;
}

void AssetListPanel::RemoveItemWithChildren(int index) {
  {
    AssetListGuard lock;  // the index names the row of this hold only
    if (!ItemAt(index)) return;
    list_.RemoveItemAt(index, true);
  }
  list_.UpdateItemCount();
  services_.NotifyPanel(WM_PANEL_LIST_CHANGED, -1);
}

void AssetListPanel::DeleteSelected() { RemoveHeld(TakeSelection()); }

RowHold AssetListPanel::TakeSelection() {
  // The rows are taken under the lock they were chosen under, as the rows themselves: a row
  // number would name another row once the worker puts one in above it.
  AssetListGuard lock;
  std::vector<const CContentLabelItem*> chosen;
  for (int row : services_.SelectedRows())
    if (const CContentLabelItem* item = list_.GetRowItem(row)) chosen.push_back(item);
  return RowHold(list_, chosen);
}

void AssetListPanel::RemoveHeld(const RowHold& rows) {
  {
    // The rows are removed under the hold they are read in: a worker removing one of them
    // meanwhile would leave a pointer to a freed row (or to another row made in its place).
    AssetListGuard lock;
    const std::vector<const CContentLabelItem*> chosen = rows.Rows();
    for (const CContentLabelItem* held : chosen)
      if (CContentLabelItem* item = ItemAt(list_.PositionOf(held))) item->Checked = false;
    // All at once: a chosen row below another chosen row goes with it, and is not looked for.
    list_.RemoveRows(chosen, true);
  }
  services_.ClearSelection();
  list_.UpdateItemCount();
  services_.NotifyPanel(WM_PANEL_LIST_CHANGED, -1);
}

// ---- mouse and keys ----

bool AssetListPanel::ConfirmDelete() {
  if (AppProfile::GetInt("Settings\\Misc", "ConfirmDeletes", 1) != 1) return true;
  // Rows leave the panel's list; "delete" would read as deleting the assets themselves.
  return services_.AskYesNo(LoadString(IDS_CONFIRM_REMOVE_ROWS), LoadString(IDS_APP_TITLE));
}

CContentLabelItem* AssetListPanel::ShownRowItem(int shownRow) const { return list_.ShownItem(shownRow); }

std::vector<KUID> AssetListPanel::SelectedAssets() const {
  AssetListGuard lock;
  std::vector<KUID> assets;
  for (int row : services_.SelectedRows())
    if (const CContentLabelItem* item = list_.GetRowItem(row)) assets.push_back(item->kuid);
  return assets;
}

bool AssetListPanel::OnClick(int shownRow, ClickPart part) {
  switch (part) {
    case ClickPart::CheckBox:
      return ToggleTick(shownRow);
    case ClickPart::StateColumn:
      return RemoveWaitingRow(shownRow);
    case ClickPart::NameLabel:
      {
        AssetListGuard lock;
        CContentLabelItem* item = ShownRowItem(shownRow);
        if (!item || !item->UseExtensions) return false;
        item->Expanded = !item->Expanded;
      }
      list_.UpdateItemCount();
      services_.NotifyPanel(WM_PANEL_LIST_CHANGED, -1);
      return true;
    case ClickPart::Other:
      break;
  }
  return false;
}

bool AssetListPanel::ToggleTick(int shownRow) {
  {
    // The clicked row, the selection and the ticks are read and set in one hold of the list
    // lock: a row the worker put in between two holds would move the numbers onto other rows.
    AssetListGuard lock;
    CContentLabelItem* clicked = ShownRowItem(shownRow);
    if (!clicked) return false;
    std::vector<CContentLabelItem*> selected;
    for (int r : services_.SelectedRows())
      if (CContentLabelItem* item = list_.GetRowItem(r)) selected.push_back(item);
    const bool value = !clicked->Checked;
    clicked->Checked = value;
    list_.RedrawRow(clicked, RowPart::Check);
    // A tick in a selected row ticks every selected row.
    if (std::find(selected.begin(), selected.end(), clicked) != selected.end())
      for (CContentLabelItem* item : selected) {
        item->Checked = value;
        list_.RedrawRow(item, RowPart::Check);
      }
  }
  services_.NotifyPanel(WM_PANEL_SUMMARY, 0);
  return true;
}

bool AssetListPanel::RemoveWaitingRow(int shownRow) {
  RowHold clicked;
  {
    AssetListGuard lock;
    const CContentLabelItem* item = ShownRowItem(shownRow);
    if (!item || !item->UseExtensions || item->ExtraOptions != kRowWaiting || item->NeedsDependantLookup) return false;
    clicked = RowHold(list_, {item});
  }
  // The question runs the window's events while the worker goes on putting rows in: the row is
  // held across it, and let go should it leave the list meanwhile.
  if (!ConfirmDelete()) return true;
  {
    AssetListGuard lock;
    const std::vector<const CContentLabelItem*> rows = clicked.Rows();
    if (rows.empty()) return true;  // it left the list meanwhile
    list_.RemoveRows(rows, true);
  }
  list_.UpdateItemCount();
  services_.NotifyPanel(WM_PANEL_LIST_CHANGED, -1);
  return true;
}

void AssetListPanel::OnDoubleClick(int shownRow) {
  int error;
  {
    AssetListGuard lock;
    const CContentLabelItem* item = ShownRowItem(shownRow);
    if (!item) return;
    error = item->DontDownloadError;
  }
  if (error == 2)
    services_.ShowMessage(LoadString(150), LoadString(151));
  else if (error == 1)
    services_.ShowMessage(LoadString(152), LoadString(151));
}

void AssetListPanel::OnDeleteKey() {
  // The rows go as they were chosen when the key came: the question runs the window's events,
  // and rows put in or chosen meanwhile are not what the user asked to remove.
  const RowHold chosen = TakeSelection();
  if (chosen.Empty()) return;
  if (ConfirmDelete()) RemoveHeld(chosen);
}

// ---- drawing ----

uint32_t AssetListPanel::TreeIconId(const CContentLabelItem& item, bool hasChildren) {
  if (item.NeedsDependantLookup) return item.LookupFailed ? kIconLookupFailed : 266;
  if (item.ParentItem) return 267;
  if (hasChildren) return item.Expanded ? 402 : 403;
  return 0;
}

uint32_t AssetListPanel::StateIconId(const CContentLabelItem& item) {
  if (!item.UseExtensions) return 0;
  switch (item.ExtraOptions) {
    case kRowWaiting:
      return item.NeedsDependantLookup ? 0 : 263;
    case kRowDownloading:
      return 264;
    case kRowFailed:
      return 265;
    case kRowDone:
      return 268;
    case kRowNoAddress:
      return 407;
    default:
      return 0;
  }
}

}  // namespace gantrel
