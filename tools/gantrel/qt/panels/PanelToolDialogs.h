#pragma once
// The program's uploads, archiver and pick list panel dialogs and its dependencies window and
// settings dialog, made available to the windows that open them: the panels' factories, the
// main view's dependencies source and the frame's settings command.
#include <cstdint>
#include <vector>

class QFont;
class QLabel;
class QWidget;
class ResultsLog;

namespace gantrel {
class CGantrelApp;
class ResultsList;
struct PanelAdmission;
}

namespace gantrel::qt {

class CListCtrlAssetsPanel;

// Fills the panel factories of the three dialogs and the main view's dependencies source.
void InstallPanelToolDialogs(CGantrelApp& app);

// The common set-up of a panel dialog's list: the four columns (name at nameWidth, status,
// size, panel state), full-row select and the admission options.
void SetUpPanelList(CListCtrlAssetsPanel& list, int nameWidth, const PanelAdmission& admission);

// The rows a list panel dialog's list shows whole at the dialog's least height.
inline constexpr int kLeastListRows = 3;
// A list panel dialog's least height: its initial height, at which its list is `listHeight`
// high, grown so that the list shows its headings and kLeastListRows rows.
int LeastListDialogHeight(const CListCtrlAssetsPanel& list, int initialHeight, int listHeight);

// Whether selected rows may be removed: asks string 272 (Yes/No) when "Settings\Misc"
// "ConfirmDeletes" is on (the default).
bool ConfirmRemoval();

// Ties a dialog's list to its panel: the list's own changes (a removal, its dependency worker's
// answers) are posted to the panel's dispatcher id, which the dialog keeps for ClearPanelList.
void LinkListToPanel(CListCtrlAssetsPanel& list, uint32_t& keptPanelWindow, uint32_t panelWindow);

// Empties the list and runs the panel's list update for all rows at once (WM_PANEL_UPDATE_LIST,
// row -1, sent), so that its summary and buttons follow the empty list.
void ClearPanelList(CListCtrlAssetsPanel& list, uint32_t panelWindow);

// The logs into the main window's results (emptied first when asked), and the results window
// opened titled "Results" when it holds rows. Nothing without the main window.
void ShowInMainResults(QWidget* from, const std::vector<ResultsLog>& logs, bool clear);
// The same with rows made already (UTF-8 texts, put in as they are).
void ShowInMainResults(QWidget* from, const ResultsList& rows, bool clear);

}  // namespace gantrel::qt
