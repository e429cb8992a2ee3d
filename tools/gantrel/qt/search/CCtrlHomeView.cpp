// The engine's and the database's headers come before Qt's, whose keyword macros they would
// trip over.
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "brov/base/Bitmap.h"
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"
#include "commands/HomeViewCommands.h"
#include "database/KELDatabase.h"
#include "frame/CriticalMessageThread.h"
#include "lists/AssetListLock.h"
#include "lists/ColumnLayout.h"
#include "packages/KELDataFolders.h"
#include "panels/HomePanelAccess.h"
#include "platform/FileSystem.h"
#include "search/HomeViewRules.h"
#include "search/KELAssetFiles.h"
#include "search/KELDependencyQueries.h"
#include "search/KELVocabulary.h"
#include "search/SearchDialogAccess.h"
#include "search/ThreadSearchWorker.h"
#include "service/KELHaulmark.h"

#include "CCtrlHomeView.h"
#include "CSearchFilterTabCtrl.h"
#include "commands/CWndMainCommands.h"
#include "commands/CommandActions.h"
#include "frame/CWndMain.h"
#include "frame/QtWindowing.h"
#include "lists/CCtrlStatusIcons.h"
#include "lists/CListCtrlAssets.h"
#include "platform/PathScan.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QTableView>
#include <algorithm>

namespace gantrel::qt {

namespace {

constexpr const char* kMiscSection = "Settings\\Misc";

// The columns in the order the view adds them, with their widths (-2 fits the title).
struct ColumnStart {
  int id;
  int width;
};
// The order matters beyond the first display: a stored column order names columns by header
// position, so moving an entry here changes which column a stored number means.
constexpr ColumnStart kStartColumns[] = {
    {kColumnType, 50},         {kColumnStatus, 240},     {kColumnName, -2},   {kColumnAuthor, -2},
    {kColumnKUID, -2},         {kColumnInstallTime, -2}, {kColumnModifyTime, -2}, {kColumnRegion, -2},
    {kColumnEra, -2},          {kColumnSize, -2},        {kColumnRating, -2},
};

// Set as the last step of OnCreate and nulled by the destructor, so Current() does not give out a
// view that is still being set up.
CCtrlHomeView*& TheView() {
  static CCtrlHomeView* view = nullptr;
  return view;
}

}  // namespace

CCtrlHomeView* CCtrlHomeView::Current() { return TheView(); }

// Handed out by reference for the program to fill. While it is empty, DependenciesDialog() returns
// null.
std::function<DependenciesDialogAccess*(QWidget* parent)>& CCtrlHomeView::DependenciesDialogSource() {
  static std::function<DependenciesDialogAccess*(QWidget*)> source;
  return source;
}

// One hook for the whole process, while the flag that it has run belongs to each view.
std::function<void(CCtrlHomeView& view)>& CCtrlHomeView::FirstResultHook() {
  static std::function<void(CCtrlHomeView&)> hook;
  return hook;
}

CCtrlHomeView::CCtrlHomeView(QWidget* parent) : CListViewAssets(parent) {
  setObjectName("HomeView");
  initialIconSize_ = IconSizeFromSetting(AppProfile::GetInt(kMiscSection, "IconSize", 0));
  startInThumbnails_ = StartsInThumbnailView(AppProfile::GetInt(kMiscSection, "DefaultView", 0));
  // The id is registered here, before OnCreate makes steps_, so HandleMessage has to cope with a
  // message that comes in between.
  windowId_ = QtWindowing::Instance().NewWindowId();
  QtWindowing::Instance().GetDispatcher().Register(windowId_, this);
}

// The order matters: the view first stops being reachable through Current() and the dispatcher,
// then its asset thread is stopped, and only then do the objects which those used go.
CCtrlHomeView::~CCtrlHomeView() {
  if (TheView() == this) TheView() = nullptr;
  QtWindowing::Instance().GetDispatcher().Unregister(windowId_);
  if (steps_) steps_->StopAssetThread();
  if (CGantrelApp* app = CGantrelApp::Current()) {
    // Only a registration that is still this view's is withdrawn; another view may have taken the
    // place since.
    if (app->GetHomeView() == this) app->SetHomeView(nullptr);
    app->SetFilterTabs(nullptr);
  }
  // The drawer captured this view, so it must not outlive it.
  CCtrlStatusIcons::Drawer() = nullptr;
  actions_.reset();
  // The commands hold references to *steps_ and must go before it.
  commands_.reset();
  steps_.reset();
}

int CCtrlHomeView::OnCreate() {
  if (CListViewAssets::OnCreate() != 0) return -1;
  CListCtrlAssets* list = List();
  for (const ColumnStart& c : kStartColumns) list->AddColumn(c.id, c.width);

  LoadStatusImages(initialIconSize_);
  AddDrawnThumbnailFrames(frameImages_, noPreviewImages_);
  AddDrawnRatingImages(ratingImages_);

  // The view serves its steps in two roles, as host (program services) and as window (list
  // display), and passes itself once for each.
  MainViewHost& host = *this;
  MainViewWindow& window = *this;
  steps_ = std::make_unique<MainAssetView>(*list, host, window, initialIconSize_, !startInThumbnails_);
  // The shared hook is looked up when the first result comes, not now, so it may be filled after
  // the view is created. The flag is set before the call, so that a hook which leads back here
  // does not run twice.
  steps_->SetFirstResultHook([this] {
    if (firstHookRun_) return;
    firstHookRun_ = true;
    if (FirstResultHook()) FirstResultHook()(*this);
  });
  // Made after steps_, to which it keeps a reference. The tab callbacks look the application up at
  // each call instead of holding it.
  commands_ = std::make_unique<HomeViewCommands>(
      *steps_, *list,
      HomeViewCommands::Tabs{[](const std::string& name) {
                               if (CGantrelApp* app = CGantrelApp::Current()) app->DeleteFilterByName(name);
                             },
                             [this](bool apply) { RebuildFilterTabs(apply); }});
  if (startInThumbnails_) steps_->SetThumbnailView();
  else steps_->SetTextView();
  // Needs the columns added above: the layout is applied to them, and they are then moved and
  // sorted.
  LoadColumnLayout();

  // A selection change, while notification is on, refreshes the details panel and lets the
  // search dialog remember it.
  list->SetSelectionListener([this] {
    if (SearchDialogAccess* search = SearchDialog()) search->RememberSelection();
    ShowSelectionDetails();
  });
  // The details panel's strip is of an asset: its row is found as it is painted.
  CCtrlStatusIcons::Drawer() = [this](QPainter& painter, const KUID& asset, QColor dim) {
    // An asset without a row in the list gets no strip.
    const int row = List() ? List()->RowOfAsset(asset) : -1;
    if (row >= 0) List()->DrawRowStatusStrip(painter, row, dim);
  };
  if (CGantrelApp* app = CGantrelApp::Current()) {
    app->SetHomeView(this);
    app->SetFilterTabs(Tabs());
  }
  TheView() = this;
  return 0;
}

// Builds the new set completely before it replaces the old one, so the view has a usable set
// throughout. Called by OnCreate at the starting size and by RebuildStatusImages for another size.
void CCtrlHomeView::LoadStatusImages(int size) {
  auto images = std::make_unique<CKeywordImageList>(size);
  int loaded = 0;
  if (CGantrelApp* app = CGantrelApp::Current())
    if (!app->GetDataFolder().empty())
      for (const char* folder : {"zaldata/categories", "zaldata/status"})
        loaded += images->AddFolder(app->GetDataFolder() + folder);
  // Without the program's bitmap folders the drawn images stand in.
  if (loaded == 0) AddDrawnStatusImages(*images, size);
  // Asked before the swap, because the assignment below destroys the old set. A list that pointed
  // at it must be given the new one at once; a list without images is left for InstallImageLists.
  const bool listHadOld = List() && statusImages_ && List()->StatusImages() == statusImages_.get();
  statusImages_ = std::move(images);
  if (listHadOld) List()->SetImageLists(statusImages_.get(), &ratingImages_, &frameImages_, &noPreviewImages_);
}

void CCtrlHomeView::LoadColumnLayout() {
  const ColumnLayout layout = ColumnLayout::Load();
  ApplyColumnLayout(layout, *List());
  QHeaderView* header = List()->ReportView()->horizontalHeader();
  // The stored order names a header position for each display place.
  for (size_t visual = 0; visual < layout.order.size(); ++visual) {
    // Places are settled from the left, so with distinct entries a later move does not disturb an
    // earlier one. For a stored order 2, 0, 1 over an unmoved header, position 2 moves to place 0,
    // which already leaves 0 and 1 at places 1 and 2. A position the header does not have gives -1
    // and is passed over.
    const int from = header->visualIndex(layout.order[visual]);
    if (from >= 0 && from != static_cast<int>(visual)) header->moveSection(from, static_cast<int>(visual));
  }
  if (layout.order.empty()) {
    // With no order stored, the name is shown right after the kind: the status icons take most
    // of the list's width in the window's default size, and the names must be read whole.
    // Only the display order changes: the header positions stay as the settings count them.
    const int name = header->visualIndex(List()->GetColumnIndex(kColumnName));
    const int type = header->visualIndex(List()->GetColumnIndex(kColumnType));
    // With the starting columns, Type, Status and Name stand at places 0, 1 and 2, so Name moves
    // to 1 and Status slides to 2. Nothing moves when either column is absent (-1) or Name already
    // stands before or right after Type.
    if (name >= 0 && type >= 0 && name > type + 1) header->moveSection(name, type + 1);
  }
  if (List()->GetColumnCount() > 0) List()->Sort();
}

void CCtrlHomeView::CollectSearchResults() {
  // The counter tells whether the call collected anything; if not, the database lock is not taken
  // for a new count.
  const int before = steps_->Collections();
  steps_->CollectSearchResults();
  if (steps_->Collections() != before) CountIndexAssets();
}

// The number is a snapshot under the database lock. It does not follow the index by itself, so a
// step that changes the index has to come through here again.
void CCtrlHomeView::CountIndexAssets() {
  KELDatabaseLock lock;
  indexCount_ = static_cast<int>(KELGetAssetIndex().GetRecordCount());
}

// Null when the top-level window is not the program's frame, so callers test the result before
// using it.
CWndMain* CCtrlHomeView::Frame() const { return dynamic_cast<CWndMain*>(window()); }

// ---- rows and selection

CContentLabelItem* CCtrlHomeView::GetFirstSelectedItem() const {
  if (!List()) return nullptr;
  const std::vector<CContentLabelItem*> items = List()->GetSelectedItems();
  return items.empty() ? nullptr : items.front();
}

int CCtrlHomeView::SelectedCount() const {
  return List() ? List()->GetSelectedCount() : 0;
}

int CCtrlHomeView::ListRowCount() const { return List() ? List()->GetVisibleCount() : 0; }

std::vector<size_t> CCtrlHomeView::SelectedRows() {
  // The rows' own selection, as the rows stand now: Qt's row numbers may name rows that a sort
  // or a removal has moved since.
  std::vector<size_t> rows;
  if (!List()) return rows;
  for (int row : List()->GetSelectedRows()) rows.push_back(static_cast<size_t>(row));
  return rows;
}

SelectedAssets CCtrlHomeView::ReadSelection() {
  SelectedAssets selection;
  if (!List()) return selection;
  // The items are read under the hold that found them: a worker may move or replace rows. The
  // count first, so that a long selection is stored without growing.
  AssetListGuard lock;
  selection.assets.reserve(static_cast<size_t>(List()->GetSelectedCount()));
  List()->VisitSelectedItems([&](const CContentLabelItem& item) { selection.Add(item.kuid, item.info); });
  return selection;
}

// Lets a caller tell whether the list's state has changed since it last read the selection.
uint64_t CCtrlHomeView::SelectionStamp() { return List() ? List()->StateChanges() : 0; }

std::vector<AssetListItem> CCtrlHomeView::SelectedItems() {
  std::vector<AssetListItem> items;
  if (!List()) return items;
  // One hold over the whole walk, so the items show a single state of the list.
  AssetListGuard lock;
  items.reserve(static_cast<size_t>(List()->GetSelectedCount()));
  List()->VisitSelectedItems([&](const CContentLabelItem& item) { items.push_back({item.kuid, item.info}); });
  return items;
}

void CCtrlHomeView::Deselect(size_t row) {
  List()->DeselectRowSoon(static_cast<int>(row));
}

void CCtrlHomeView::DeselectAssets(const std::vector<KUID>& kuids) { List()->DeselectAssetsSoon(kuids); }

void CCtrlHomeView::RefreshAssets(const std::vector<KUID>& kuids) {
  steps_->RefreshAssets(kuids);
  // Rows leave after a delete: the index they were counted against changed with them.
  CountIndexAssets();
}

AssetListItem CCtrlHomeView::Item(size_t row) {
  // A copy read under the list lock; the view keeps none, so no copy taken before a change can
  // be written back over it later.
  AssetListItem copy;
  AssetListGuard lock;
  if (const CContentLabelItem* item = List()->GetRowItem(static_cast<int>(row))) {
    copy.kuid = item->kuid;
    copy.info = item->info;
  }
  // A row without an item gives a default-made item, not an error.
  return copy;
}

void CCtrlHomeView::WriteItem(const AssetListItem& item) {
  // Found by its version, changed and redrawn in one hold: workers read the rows under the lock.
  AssetListGuard lock;
  CContentLabelItem* row = List()->FindVersion(item.kuid);
  // The asset may have left the list since the caller read its item; the write is then dropped.
  if (!row) return;
  row->info = item.info;
  List()->RowsRefreshed();
  List()->RedrawRow(row);
}

void CCtrlHomeView::RemoveRow(size_t row) {
  // A row is a display place, which sorting changes, so it is translated to the item's own index
  // before the removal.
  List()->RemoveItemAt(List()->RowToItemIndex(static_cast<int>(row)), true);
}

void CCtrlHomeView::UpdateRowCount() {
  List()->UpdateItemCount();
  // Rows leave after a delete: the index they were counted against changed with them.
  CountIndexAssets();
}

void CCtrlHomeView::UpdateSelectedItems() {
  for (size_t row : SelectedRows()) List()->RedrawItem(static_cast<int>(row));
}

void CCtrlHomeView::EnableSelectionNotify(bool enable) { List()->EnableSelectionNotify(enable); }

void CCtrlHomeView::ClearSelection() { SelectNoRows(); }

void CCtrlHomeView::SetListBusy(bool busy) { List()->SetBusy(busy); }

bool CCtrlHomeView::IsListBusy() const { return List() && List()->IsBusy(); }

void CCtrlHomeView::EmptyList() {
  List()->RemoveAll();
  List()->UpdateItemCount();
}

// Waits for the list's sort only; the asset thread is stopped separately, in the destructor.
void CCtrlHomeView::StopWorkers() {
  if (List()) List()->WaitForBackgroundSort();
}

void CCtrlHomeView::FocusList() { List()->CurrentView()->setFocus(); }

// Null until OnCreate has made the commands. The view keeps ownership.
CommandTarget* CCtrlHomeView::GetCommandTarget() { return commands_.get(); }

intptr_t CCtrlHomeView::HandleMessage(const Message& m) {
  // Other messages are ignored, as is this one while steps_ does not exist; the answer is 0 either
  // way.
  if (m.message == WM_SELECTION_DONE && steps_) steps_->OnSelectionDone();
  return 0;
}

// ---- columns as the frame saves them

bool CCtrlHomeView::IsColumnVisible(int columnId) const { return List()->GetColumnIndex(columnId) >= 0; }

int CCtrlHomeView::GetColumnWidth(int columnId) const { return List()->GetColumnWidth(columnId); }

bool CCtrlHomeView::IsSortEnabled() const {
  bool enabled = false, ascending = true;
  int position = 0;
  List()->GetSortState(enabled, position, ascending);
  return enabled;
}

int CCtrlHomeView::GetSortColumn() const {
  bool enabled = false, ascending = true;
  int position = 0;
  List()->GetSortState(enabled, position, ascending);
  // The list counts its columns from 0 and this answer counts from 1, so position 2 is returned as
  // 3.
  return position + 1;
}

bool CCtrlHomeView::IsSortAscending() const {
  bool enabled = false, ascending = true;
  int position = 0;
  List()->GetSortState(enabled, position, ascending);
  return ascending;
}

// The counterpart of LoadColumnLayout: entry i is the header position shown at place i. With Name
// moved next to Type in the starting layout it begins 0, 2, 1, 3.
std::vector<int> CCtrlHomeView::GetColumnOrder() const {
  std::vector<int> order;
  const QHeaderView* header = List()->ReportView()->horizontalHeader();
  for (int visual = 0; visual < header->count(); ++visual) order.push_back(header->logicalIndex(visual));
  return order;
}

// ---- menus

void CCtrlHomeView::OnViewModeCommand(int command) {
  // Goes through the frame's router rather than straight to this view's commands, and does nothing
  // without a frame.
  if (CWndMain* frame = Frame())
    if (CWndMainCommands* commands = frame->Commands()) commands->Router().Execute(command);
}

// Finds out what was clicked, lets ChooseViewMenu pick a menu from that place and the number of
// selected rows, then follows one of two paths. The asset menu is opened and left to the frame's
// actions; the others are tracked here, and the chosen command is run once the popup has closed.
void CCtrlHomeView::OnContextMenu(QWidget* source, QPoint local, QPoint global) {
  ViewMenuPlace place = ViewMenuPlace::Rows;
  int tab = -1;
  if (source == List()->ReportView()->horizontalHeader()) {
    place = ViewMenuPlace::Header;
  } else if (source == Tabs()) {
    tab = Tabs()->HitTest(local);
    // A click on the tab strip beside the tabs hits none (-1) and counts as Nothing, not as a
    // click on the rows.
    place = tab >= 0 ? ViewMenuPlace::FilterTab : ViewMenuPlace::Nothing;
  }
  const ViewMenuChoice choice = ChooseViewMenu(place, SelectedCount());
  if (choice.menu == 0) return;
  CWndMain* frame = Frame();
  CommandRouter* router = frame && frame->Commands() ? &frame->Commands()->Router() : nullptr;
  if (choice.menu == kAssetContextMenu) {
    // The asset menu of the frame's commands, its entries' states set as it opens.
    if (!router) return;
    // The actions are bound to one router, so they are kept between openings and made anew only
    // when the frame's router is a different one.
    if (!actions_ || actionsRouter_ != router) {
      actions_ = std::make_unique<CommandActions>(*router);
      actionsRouter_ = router;
    }
    // popup() returns while the menu is still open, which is why the actions live in a member and
    // not in a local.
    if (QMenu* menu = actions_->ContextMenu(this)) menu->popup(global);
    return;
  }
  const int leaveOut = choice.leaveOut;
  std::function<bool(int)> keep;
  // Without an entry to leave out, keep stays an empty function.
  if (leaveOut) keep = [leaveOut](int id) { return id != leaveOut; };
  // The header's and the tabs' entries are the view's own commands, shown by its rules (the
  // columns on are checked, Type and Name greyed).
  CommandRouter own;
  own.SetChain({commands_.get()});
  const int command = TrackProgramPopup(choice.menu, choice.popup, global, this, keep, &own);
  // Zero means that the popup closed without a choice.
  if (!command) return;
  if (choice.menu == kListPopupMenu) {
    // A tab command acts on the tab under the click, which need not be the current one, so its
    // name goes along.
    commands_->OnTabMenuCommand(command, Tabs()->GetItemText(tab));
  } else if (commands_->Handles(command)) {
    commands_->OnCommand(command);
  }
}

// ---- MainViewHost

void CCtrlHomeView::ShowCriticalMessage(int id, const std::string& text) { CriticalMessageThread::Show(id, text); }

void CCtrlHomeView::HideCriticalMessage(int id) { CriticalMessageThread::Hide(id); }

void CCtrlHomeView::DetectProduct() {
  if (CGantrelApp* app = CGantrelApp::Current()) app->DetectProduct();
}

std::string CCtrlHomeView::DataFolder() {
  CGantrelApp* app = CGantrelApp::Current();
  std::string folder = app ? app->GetProductPath() : std::string();
  // Callers can append a name directly: "C:/Data" becomes "C:/Data/". An empty path stays empty,
  // since a lone "/" would name the root.
  if (!folder.empty() && !platform::EndsWithSeparator(folder)) folder += '/';
  return folder;
}

void CCtrlHomeView::ChangeCurrentFolder(const std::string& folder) {
  if (!folder.empty()) platform::ChangeDirectory(folder.c_str());
}

void CCtrlHomeView::CreateDataFolders(const std::string& root) { KELCreateDataFolders(Brov::File::Path(root.c_str())); }

void CCtrlHomeView::InitLanguageTags() { KELInitLanguageTags(); }

void CCtrlHomeView::OpenDatabase(const KELDatabaseParams& params) { KELOpenDatabase(params); }

bool CCtrlHomeView::NoUpdateSwitch() {
  const CGantrelApp* app = CGantrelApp::Current();
  return app && app->IsNoUpdate();
}

bool CCtrlHomeView::DontAutoUpdate() { return AppProfile::GetInt(kMiscSection, "DontAutoUpdate", 0) != 0; }

void CCtrlHomeView::AutoLogIn() {
  if (CGantrelApp* app = CGantrelApp::Current()) app->AutoLogIn();
}

void CCtrlHomeView::RequestAssetUpdate() { KELHaulmark::RequestAssetUpdate(); }

std::unique_ptr<AssetSearchWorker> CCtrlHomeView::MakeSearchWorker() {
  CWndMain* frame = Frame();
  // Without a frame the worker gets no dispatcher and a frame id of 0. The keywords are lent from
  // the view's current status images and are null before any are loaded.
  return std::make_unique<ThreadSearchWorker>(frame ? &QtWindowing::Instance().GetDispatcher() : nullptr,
                                              frame ? frame->WindowId() : 0, windowId_,
                                              statusImages_ ? &statusImages_->Keywords() : nullptr);
}

void CCtrlHomeView::BuildSearchCriteria(KELSearchCriteria& criteria) {
  if (CGantrelApp* app = CGantrelApp::Current()) app->BuildSearchCriteria(criteria);
}

void CCtrlHomeView::SetStatusText(const std::string& text) {
  if (CWndMain* frame = Frame()) frame->SetStatusText(text);
}

void CCtrlHomeView::PlaySound(const char* event) {
  if (CGantrelApp* app = CGantrelApp::Current()) app->PlaySoundEvent(event);
}

void CCtrlHomeView::ShowSelectionDetails() {
  if (CGantrelApp* app = CGantrelApp::Current()) app->ShowSelectionDetails();
}

void CCtrlHomeView::ShowMainWindow() {
  if (CWndMain* frame = Frame()) frame->Frame().ShowAtFirstResult();
}

HomePanelAccess* CCtrlHomeView::Panels() {
  CGantrelApp* app = CGantrelApp::Current();
  return app ? app->GetHomePanel() : nullptr;
}

SearchDialogAccess* CCtrlHomeView::SearchDialog() {
  CGantrelApp* app = CGantrelApp::Current();
  return app ? app->GetSearchDialog() : nullptr;
}

std::vector<KUID>& CCtrlHomeView::PendingThumbnails() {
  static std::vector<KUID> none;
  CGantrelApp* app = CGantrelApp::Current();
  if (!app) {
    none.clear();
    return none;
  }
  return app->GetPendingPreviews().Entries();
}

int CCtrlHomeView::LoadAssetPreview(const KUID& asset) {
  CGantrelApp* app = CGantrelApp::Current();
  if (!app) return 0;
  // The bitmap goes away on return; the caller gets only the number.
  Brov::Bitmap bitmap;
  return app->LoadAssetPreview(asset, bitmap);
}

bool CCtrlHomeView::GetAssetDependencies(const KUID& kuid, KUIDList& list) { return KELGetAssetDependencies(kuid, list); }

void CCtrlHomeView::ResolveObsoleteKUIDs(KUIDList& list) { KELResolveObsoleteKUIDs(list); }

DependenciesDialogAccess* CCtrlHomeView::DependenciesDialog() {
  // The source is asked until it gives a dialog, which is then kept. One installed after the view
  // was created is therefore still found.
  if (!dependencies_ && DependenciesDialogSource()) dependencies_ = DependenciesDialogSource()(window());
  return dependencies_;
}

// ---- MainViewWindow

void CCtrlHomeView::SelectAllRows() { List()->ChooseAllRows(true); }

void CCtrlHomeView::SelectNoRows() { List()->ChooseAllRows(false); }

void CCtrlHomeView::InvertSelection() {
  {
    AssetListGuard lock;
    // The selected rows are noted before everything is selected, as they could not be told apart
    // afterwards. With rows 0 to 4 and 1 and 3 selected, all five are selected and 1 and 3 taken
    // out again, leaving 0, 2 and 4.
    const std::vector<int> selected = List()->GetSelectedRows();
    List()->SelectAllRows(true);
    for (int row : selected) List()->SelectRow(row, false);
  }
  // Called after the inner block has let the list lock go, so the display is not updated under
  // that hold.
  List()->ShowRowsState(true);
}

void CCtrlHomeView::ScrollToTop() { List()->CurrentView()->scrollToTop(); }

// The list then no longer points at the view's status images, so LoadStatusImages will not pass it
// a new set; InstallImageLists has to follow.
void CCtrlHomeView::ClearImageLists() { List()->SetImageLists(nullptr, nullptr, nullptr, nullptr); }

void CCtrlHomeView::SetReportStyle(bool report) {
  List()->SetView(report ? CListCtrlAssets::View::Report : CListCtrlAssets::View::Icon);
  InstallImageLists();
}

// Nothing is installed: the header is only asked to paint itself again.
void CCtrlHomeView::InstallHeaderArrows() { List()->ReportView()->horizontalHeader()->viewport()->update(); }

void CCtrlHomeView::RepaintCaption() { update(CaptionRect()); }

const KeywordIndex* CCtrlHomeView::RebuildStatusImages(int size) {
  LoadStatusImages(size);
  // The index belongs to the current image set, so the pointer is good only until the images are
  // next rebuilt.
  return &statusImages_->Keywords();
}

void CCtrlHomeView::InstallImageLists() {
  List()->SetImageLists(statusImages_.get(), &ratingImages_, &frameImages_, &noPreviewImages_);
  // Report rows as high as a status icon needs.
  const int size = steps_ ? steps_->GetIconSize() : initialIconSize_;
  // The icon plus 4 pixels, but at least 20: size 16 gives 20, size 32 gives 36.
  List()->ReportView()->verticalHeader()->setDefaultSectionSize(std::max(20, size + 4));
  RepaintList();
}

void CCtrlHomeView::RepaintList() {
  // A Qt item view paints its rows on its viewport, so updating the outer widget alone would not
  // redraw them.
  List()->CurrentView()->viewport()->update();
  List()->update();
}

}  // namespace gantrel::qt
