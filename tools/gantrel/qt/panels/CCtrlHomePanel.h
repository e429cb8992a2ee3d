#pragma once
// The activity panel host: the left pane of the main window, a column of the six activity
// panels with a splitter bar between two open ones. Where the panels and the bars go comes
// from LayoutPanelColumn; this class owns the windows and answers the application's requests
// of the panels (HomePanelAccess). Every open panel keeps its least height: when the open
// panels do not fit the pane, the column scrolls. There is one in the process (Instance).
#include "CCtrlTaskPanel.h"
#include "panels/ActivityPanelLayout.h"
#include "panels/HomePanelAccess.h"
#include "search/SearchAccess.h"

#include <memory>
#include <string>
#include <vector>

class QScrollArea;

namespace gantrel::qt {

class CWndActivity;
class CWndActivityArchiver;
class CWndActivityAssetDetails;
class CWndActivityDownloads;
class CWndActivityPickList;
class CWndActivitySearch;
class CWndActivitySplitter;
class CWndActivityUploads;
class PanelHostServices;

class CCtrlHomePanel : public CCtrlTaskPanel, public HomePanelAccess, public SearchAccess {
 public:
  CCtrlHomePanel(PanelHostServices& services, QWidget* parent = nullptr);
  // The host owning its services.
  CCtrlHomePanel(std::unique_ptr<PanelHostServices> services, QWidget* parent = nullptr);
  // Every panel (its window first) and every splitter bar goes.
  ~CCtrlHomePanel() override;
  // The host of the running program; null when there is none.
  static CCtrlHomePanel* Instance();

  // Makes the six panels in the column's order, then their dialogs in the creation order,
  // then lays out. Runs once.
  void CreatePanels() override;
  // Appends a panel with its title and a splitter bar; the panel's index.
  int AddPanel(CWndActivity* panel, const std::string& title);
  // Places every panel and splitter bar for the present size.
  void Layout();
  void ClearUserSizes();
  // The end of a drag of that bar with its top at `barTop`; the column is laid out again.
  void ReleaseSplitter(const CWndActivitySplitter& splitter, int barTop);
  bool IsCreated() const { return created_; }

  // HomePanelAccess
  void PrepareToClose() override;
  void StopWorkers() override;
  void PauseDependencyExpanders() override;
  void ResumeDependencyExpanders() override;
  void ShowSelectionDetails() override;
  void OpenSelectionDetails() override;
  void AddSelectionToDownloads() override;
  void AddSelectionToUploads() override;
  void AddSelectionToArchiver() override;
  bool SearchPanelExists() const override { return search_ != nullptr; }
  void SetSearchPanelIcon(int iconId) override;
  void RefreshAsset(const KUID& kuid) override;
  void RefreshAssets(const std::vector<KUID>& kuids) override;
  void RefreshAssetDetails() override;
  void RefreshAssetThumbnail(const KUID& kuid) override;
  // SearchAccess: the search panel opens and its dialog searches for the KUID text.
  void SearchByKUID(const std::string& text) override;

  CWndActivityDownloads* Downloads() const { return downloads_; }
  CWndActivitySearch* Search() const { return search_; }
  CWndActivityAssetDetails* AssetDetails() const { return details_; }
  CWndActivityUploads* Uploads() const { return uploads_; }
  CWndActivityArchiver* Archiver() const { return archiver_; }
  CWndActivityPickList* PickList() const { return pickList_; }

  struct PanelRecord {
    CWndActivity* panel = nullptr;
    std::string title;
    PanelRect rect;
  };
  const std::vector<PanelRecord>& Panels() const { return panels_; }
  const std::vector<CWndActivitySplitter*>& Splitters() const { return splitters_; }
  int IndexOf(const CWndActivity* panel) const;
  PanelHostServices& Services() const { return services_; }
  PanelMetrics Metrics() const;
  // The last layout drew a frame (no panel open) around this rectangle.
  bool DrawsFrame() const { return drawFrame_; }
  // The scrolled column that holds the panels and the bars, and the area that scrolls it.
  QWidget* Column() const { return column_; }
  QScrollArea* ScrollArea() const { return scroll_; }
  // Scrolls the column so that the widget (in the column) shows, from its top when it is
  // taller than the pane.
  void BringIntoView(QWidget* widget);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Paints the column's background and frame.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MakeColumn();
  std::vector<CWndActivity*> ListPanels() const;
  std::vector<PanelSlot> Slots() const;
  void ApplySlots(const std::vector<PanelSlot>& column);
  // Layout; keepPosition (a resize of the pane): the column stays where it is scrolled to, with
  // blank room below the panels where the pane grew past its end.
  void LayOutColumn(bool keepPosition);
  // After a scroll: the column keeps no more blank room below the panels than the pane shows.
  void TrimColumn();
  // The panel's summary line (its totals) is brought up to date once the events of the moment
  // are handled, after its rows were refreshed.
  void SummaryDue(CWndActivity* panel);

  std::unique_ptr<PanelHostServices> ownedServices_;
  PanelHostServices& services_;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  CWndActivityDownloads* downloads_ = nullptr;
  CWndActivitySearch* search_ = nullptr;
  CWndActivityAssetDetails* details_ = nullptr;
  CWndActivityUploads* uploads_ = nullptr;
  CWndActivityArchiver* archiver_ = nullptr;
  CWndActivityPickList* pickList_ = nullptr;
  std::vector<PanelRecord> panels_;
  std::vector<CWndActivitySplitter*> splitters_;
  std::vector<CWndActivity*> summariesDue_;
  // The height the last layout gave the panels (the column may be taller, blank below).
  int layoutHeight_ = 0;
  bool created_ = false;
  bool drawFrame_ = false;
  PanelRect frame_;
};

}  // namespace gantrel::qt
