#pragma once
// One collapsible section of the activity panel column: a caption bar (title icon, title, an
// optional action button, the open/close button) over the dialog the panel hosts. The six
// panels derive from it and give their title, their dialog (from their factory) and their
// reactions to the list and summary messages. Collapsing survives a restart (ActivityPanelState).
#include "frame/Dispatcher.h"
#include "panels/ActivityPanelLayout.h"
#include "panels/ActivityPanelState.h"
#include "panels/PanelSummaries.h"

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace gantrel::qt {

class CCtrlHomePanel;
class HostedPanelDialog;
class PanelHostServices;

// Messages a panel takes: its list changed (last parameter the row, -1 for all) and its
// summary line is due.
inline constexpr uint32_t WM_PANEL_UPDATE_LIST = WM_USER + 0x7C;
inline constexpr uint32_t WM_PANEL_SUMMARY = WM_USER + 0x7D;

// Caption icons.
inline constexpr int kIconPanelOpen = 137;
inline constexpr int kIconPanelCollapsed = 138;
inline constexpr int kIconPanelOpenHover = 277;
inline constexpr int kIconPanelCollapsedHover = 278;
inline constexpr int kIconAction = 156;
inline constexpr int kIconActionHover = 279;

class CWndActivity : public QWidget, public MessageTarget {
 public:
  CWndActivity(const PanelFacts& facts, CCtrlHomePanel& host, QWidget* parent);
  // Saves the state, then the dialog goes.
  ~CWndActivity() override;

  // ---- the panel's operations ----
  // Makes the panel's dialog through its factory (nothing without one), gives it the panel,
  // shows it, loads the state and hides the dialog while collapsed; then the panel's extra step.
  virtual void CreatePanelDialog() {}
  virtual void PrepareToClose();
  // WM_PANEL_UPDATE_LIST: nothing here.
  virtual void UpdateList(int row) { (void)row; }
  // WM_PANEL_SUMMARY: nothing here.
  virtual void UpdateSummary() {}
  void SaveState();
  void LoadState();
  virtual std::string GetTitle() const;
  virtual void PerformAction();
  void SetTitleIcon(int iconId);
  int TitleIcon() const { return titleIcon_; }
  // Opens the panel ("Open Panel" when it was collapsed); the column is laid out again and
  // scrolled to show the panel.
  virtual void Expand();
  // Opens a collapsed panel or collapses an open one, with its sound; the column is laid out,
  // and scrolled to show the panel when it opened.
  void Toggle();

  // ---- what the column keeps of the panel ----
  bool IsCollapsed() const { return state_.collapsed; }
  void SetCollapsed(bool collapsed) { state_.collapsed = collapsed; }
  bool IsUserSized() const { return state_.userSized; }
  void SetUserSized(bool userSized) { state_.userSized = userSized; }
  const PanelRect& StoredRect() const { return stored_; }
  void SetStoredRect(const PanelRect& r) { stored_ = r; }
  const PanelFacts& Facts() const { return facts_; }
  HostedPanelDialog* Dialog() const { return dialog_; }
  // The dialog's least height (0 without a dialog).
  int DialogMinimumHeight() const;
  // The panel's least height while open: the caption, the dialog's least height and the border
  // below it; 0 when the dialog asks for no least (or there is none).
  int LeastHeight() const;
  uint32_t WindowId() const { return windowId_; }
  bool HasAction() const { return facts_.hasAction; }

  // Where the caption's buttons are (empty when not shown).
  QRect OpenCloseButtonRect() const;
  QRect ActionButtonRect() const;
  int CaptionHeight() const;
  // The dialog fills the panel below the caption band, hidden while the panel is collapsed.
  void PlaceDialog();

  intptr_t HandleMessage(const Message& m) override;

  // Runs a panel's popup menu at a screen point and answers the chosen id (0 for none).
  // Tests replace it to read the menu and choose.
  using MenuRunner = std::function<int(QMenu& menu, QPoint at)>;
  static MenuRunner& PopupRunner();
  // Fills `menu` with `names` (ids from 1, `current` checked, -1 none), or with the greyed
  // text `emptyTextId` (id 0) when there are none.
  static void BuildNameMenu(QMenu& menu, const std::vector<std::string>& names, int current, uint32_t emptyTextId);

 protected:
  // The common part of CreatePanelDialog for a dialog the factory made (null: nothing).
  void InstallDialog(HostedPanelDialog* dialog);
  CCtrlHomePanel& Host() const { return host_; }
  PanelHostServices& Services() const;
  // The dialog's list repainted whole.
  void RepaintList();
  // The rows of the dialog's list as the summaries see them.
  std::vector<PanelRow> SummaryRows() const;
  // BuildNameMenu below the action button, run; the chosen id, 0 for none.
  int RunNameMenu(const std::vector<std::string>& names, int current, uint32_t emptyTextId);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int SmallIcon() const;

  HostedPanelDialog* dialog_ = nullptr;
  PanelFacts facts_;
  ActivityPanelState state_;
  int titleIcon_ = kPanelIconIdle;
  CCtrlHomePanel& host_;
  PanelRect stored_;
  bool overOpenClose_ = false;
  bool overAction_ = false;
  uint32_t windowId_ = 0;
};

}  // namespace gantrel::qt
