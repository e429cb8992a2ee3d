#pragma once
// The texts of the frame's status bar: the status line (pane 269) and the selection summary
// (pane 111).
#include <string>

namespace gantrel {

// The status bar's panes and the frame's status bar id.
inline constexpr int ID_STATUS_PROGRESS = 269;
inline constexpr int ID_STATUS_SELECTION = 111;
inline constexpr int AFX_IDW_STATUS_BAR = 0xE801;
inline constexpr int AFX_IDS_IDLEMESSAGE = 57345;

// The status line: the text, or "Ready" for an empty one.
std::string StatusLineText(const std::string& text);

// "<n> items selected. <d> of <t> items displayed.", with the singular for one row, "No items
// selected." for none and "All items displayed." when the list shows the whole index.
std::string SelectionSummary(int selected, int displayed, int total);

}  // namespace gantrel
