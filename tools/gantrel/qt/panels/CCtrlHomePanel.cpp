#include "CCtrlHomePanel.h"

#include "CWndActivityArchiver.h"
#include "CWndActivityAssetDetails.h"
#include "CWndActivityPickList.h"
#include "CWndActivitySplitter.h"
#include "CWndActivityUploads.h"
#include "HostedPanelDialog.h"
#include "PanelHostServices.h"
#include "app/StringTable.h"
#include "downloads/CWndActivityDownloads.h"
#include "lists/AssetListControl.h"
#include "search/CWndActivitySearch.h"

#include <QPaintEvent>
#include <QPainter>

namespace gantrel::qt {

namespace {

CCtrlHomePanel* gInstance = nullptr;

QRect ToQRect(const PanelRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

CCtrlHomePanel::CCtrlHomePanel(PanelHostServices& services, QWidget* parent)
    : CCtrlTaskPanel(parent), services_(services) {
  if (!gInstance) gInstance = this;
}

CCtrlHomePanel::CCtrlHomePanel(std::unique_ptr<PanelHostServices> services, QWidget* parent)
    : CCtrlTaskPanel(parent), ownedServices_(std::move(services)), services_(*ownedServices_) {
  if (!gInstance) gInstance = this;
}

CCtrlHomePanel::~CCtrlHomePanel() {
  if (gInstance == this) gInstance = nullptr;
  created_ = false;
  downloads_ = nullptr;
  search_ = nullptr;
  details_ = nullptr;
  uploads_ = nullptr;
  archiver_ = nullptr;
  pickList_ = nullptr;
  for (PanelRecord& record : panels_) delete record.panel;
  panels_.clear();
  for (CWndActivitySplitter* splitter : splitters_) delete splitter;
  splitters_.clear();
}

CCtrlHomePanel* CCtrlHomePanel::Instance() { return gInstance; }

PanelMetrics CCtrlHomePanel::Metrics() const {
  PanelMetrics metrics;
  metrics.captionHeight = services_.CaptionHeight();
  metrics.edgeHeight = 2;
  return metrics;
}

int CCtrlHomePanel::AddPanel(CWndActivity* panel, const std::string& title) {
  panels_.push_back(PanelRecord{panel, title, PanelRect{}});
  auto* splitter = new CWndActivitySplitter(*this, this);
  splitter->setGeometry(0, 0, 0, 0);
  splitter->show();
  splitters_.push_back(splitter);
  return static_cast<int>(panels_.size()) - 1;
}

void CCtrlHomePanel::CreatePanels() {
  if (!panels_.empty()) return;
  auto add = [this](auto* panel) {
    panel->show();
    AddPanel(panel, LoadString(panel->Facts().titleId));
    return panel;
  };
  downloads_ = add(new CWndActivityDownloads(*this, this));
  search_ = add(new CWndActivitySearch(*this, this));
  details_ = add(new CWndActivityAssetDetails(*this, this));
  uploads_ = add(new CWndActivityUploads(*this, this));
  archiver_ = add(new CWndActivityArchiver(*this, this));
  pickList_ = add(new CWndActivityPickList(*this, this));

  for (PanelKind kind : PanelDialogCreationOrder())
    for (const PanelRecord& record : panels_)
      if (record.panel->Facts().kind == kind) record.panel->CreatePanelDialog();
  created_ = true;
  Layout();
}

int CCtrlHomePanel::IndexOf(const CWndActivity* panel) const {
  for (size_t i = 0; i < panels_.size(); ++i)
    if (panels_[i].panel == panel) return static_cast<int>(i);
  return -1;
}

std::vector<PanelSlot> CCtrlHomePanel::Slots() const {
  std::vector<PanelSlot> column;
  for (const PanelRecord& record : panels_)
    column.push_back(PanelSlot{record.panel->IsCollapsed(), record.panel->IsUserSized(), record.panel->StoredRect()});
  return column;
}

void CCtrlHomePanel::ApplySlots(const std::vector<PanelSlot>& column) {
  for (size_t i = 0; i < panels_.size() && i < column.size(); ++i) {
    panels_[i].panel->SetCollapsed(column[i].collapsed);
    panels_[i].panel->SetUserSized(column[i].userSized);
    panels_[i].panel->SetStoredRect(column[i].rect);
  }
}

void CCtrlHomePanel::Layout() {
  if (panels_.empty()) return;
  std::vector<PanelSlot> column = Slots();
  const PanelColumnLayout layout = LayoutPanelColumn(PanelRect{0, 0, width(), height()}, Metrics(), column);
  ApplySlots(column);
  for (size_t i = 0; i < panels_.size(); ++i) {
    panels_[i].rect = column[i].rect;
    panels_[i].panel->setGeometry(ToQRect(column[i].rect));
    panels_[i].panel->PlaceDialog();
    panels_[i].panel->update();
  }
  for (size_t i = 0; i < splitters_.size() && i < layout.splitters.size(); ++i) {
    const SplitterSlot& bar = layout.splitters[i];
    CWndActivitySplitter* splitter = splitters_[i];
    if (!bar.shown) {
      splitter->hide();
      continue;
    }
    splitter->Attach(panels_[bar.upper].panel, panels_[bar.lower].panel);
    splitter->setGeometry(ToQRect(bar.rect));
    splitter->show();
    splitter->raise();
  }
  drawFrame_ = layout.drawFrame;
  frame_ = layout.frame;
  update();
}

void CCtrlHomePanel::ClearUserSizes() {
  for (PanelRecord& record : panels_) record.panel->SetUserSized(false);
}

void CCtrlHomePanel::ReleaseSplitter(const CWndActivitySplitter& splitter, int barTop) {
  const int upper = IndexOf(splitter.Upper());
  const int lower = IndexOf(splitter.Lower());
  if (upper < 0 || lower < 0) return;
  std::vector<PanelSlot> column = Slots();
  gantrel::ReleaseSplitter(column, upper, lower, barTop, Metrics());
  ApplySlots(column);
  Layout();
}

void CCtrlHomePanel::resizeEvent(QResizeEvent* event) {
  CCtrlTaskPanel::resizeEvent(event);
  if (created_) Layout();
}

void CCtrlHomePanel::paintEvent(QPaintEvent*) {
  if (!created_) return;
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Dark));
  if (drawFrame_) {
    p.setPen(palette().color(QPalette::Shadow));
    p.drawRect(ToQRect(frame_).adjusted(0, 0, -1, -1));
  }
}

std::vector<CWndActivity*> CCtrlHomePanel::ListPanels() const {
  return {downloads_, pickList_, uploads_, archiver_, details_};
}

void CCtrlHomePanel::PrepareToClose() {
  for (CWndActivity* panel : std::initializer_list<CWndActivity*>{downloads_, search_, details_, uploads_, archiver_, pickList_})
    if (panel) panel->PrepareToClose();
}

void CCtrlHomePanel::PauseDependencyExpanders() {
  for (CWndActivity* panel : ListPanels())
    if (panel && panel->Dialog() && panel->Dialog()->HasExpander()) panel->Dialog()->PauseExpander();
}

void CCtrlHomePanel::ResumeDependencyExpanders() {
  for (CWndActivity* panel : ListPanels())
    if (panel && panel->Dialog() && panel->Dialog()->HasExpander()) panel->Dialog()->ResumeExpander();
  services_.ClearUserNotify();
}

void CCtrlHomePanel::ShowSelectionDetails() {
  if (details_) details_->UpdateFromSelection();
}

// The panel's Expand brings it up to date with the selection before it opens.
void CCtrlHomePanel::OpenSelectionDetails() {
  if (details_) details_->Expand();
}

void CCtrlHomePanel::AddSelectionToDownloads() {
  if (!downloads_) return;
  downloads_->AddSelectedItems();
  downloads_->Expand();
}

void CCtrlHomePanel::AddSelectionToUploads() {
  if (!uploads_) return;
  uploads_->AddSelectedItems();
  uploads_->Expand();
}

void CCtrlHomePanel::AddSelectionToArchiver() {
  if (!archiver_) return;
  archiver_->AddSelectedItems();
  archiver_->Expand();
}

void CCtrlHomePanel::SetSearchPanelIcon(int iconId) {
  if (search_) search_->SetTitleIcon(iconId);
}

void CCtrlHomePanel::RefreshAsset(const KUID& kuid) {
  for (CWndActivity* panel : {static_cast<CWndActivity*>(downloads_), static_cast<CWndActivity*>(uploads_),
                              static_cast<CWndActivity*>(archiver_), static_cast<CWndActivity*>(pickList_),
                              static_cast<CWndActivity*>(details_)}) {
    // The row's data only: the user's tick stays, and the panel's workers read the row under
    // the list lock while it changes.
    if (AssetListControl* list = panel && panel->Dialog() ? panel->Dialog()->PanelList() : nullptr)
      list->RefreshAsset(kuid);
  }
  if (details_ && details_->DetailsDialog()) details_->DetailsDialog()->RefreshAsset(kuid);
}

void CCtrlHomePanel::RefreshAssetDetails() {
  if (details_ && details_->DetailsDialog()) details_->DetailsDialog()->RefreshDescription();
}

void CCtrlHomePanel::RefreshAssetThumbnail(const KUID& kuid) {
  if (details_ && details_->DetailsDialog()) details_->DetailsDialog()->RefreshThumbnail(kuid);
}

void CCtrlHomePanel::SearchByKUID(const std::string& text) {
  if (!search_) return;
  search_->Expand();
  if (SearchPanelDialog* dialog = search_->SearchDialog()) dialog->SearchByKUID(text);
}

}  // namespace gantrel::qt
