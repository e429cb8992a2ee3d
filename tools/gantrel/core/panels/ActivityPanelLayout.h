#pragma once
// The arithmetic of the activity panel column: where each panel and each splitter bar goes,
// and what a splitter drag does to the two panels beside it. The panel windows and the bars
// only apply what these functions give.
#include <vector>

namespace gantrel {

struct PanelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Height() const { return bottom - top; }
  bool operator==(const PanelRect&) const = default;
};

// One panel of the column as the layout sees it.
struct PanelSlot {
  bool collapsed = false;
  bool userSized = false;  // sized by a splitter drag: keeps its stored rectangle
  PanelRect rect;          // stored rectangle, as last laid out or dragged
  // The least height of the panel while open: its caption, its dialog's least height (its
  // buttons and a few rows of its list) and its border. 0 for a panel without a least.
  int leastHeight = 0;
};

// The splitter bar at a panel's index: shown between the nearest open panel above and it.
struct SplitterSlot {
  bool shown = false;
  int upper = -1;
  int lower = -1;
  PanelRect rect;
};

struct PanelMetrics {
  int captionHeight = 20;  // the program's caption height
  int edgeHeight = 2;      // one 3-D edge
};

struct PanelColumnLayout {
  std::vector<SplitterSlot> splitters;  // one per panel, same index
  bool drawFrame = false;               // no panel open: frame the space above the caption bars
  PanelRect frame;
};

// The least height an open panel gets, whatever its own least.
inline constexpr int kMinimumOpenPanelHeight = 24;

// The height the column needs to show every open panel at its least height, the bars between
// them and every collapsed panel's caption bar. A host shorter than this scrolls a column of
// this height.
int PanelColumnHeight(const PanelMetrics& metrics, const std::vector<PanelSlot>& panels);

// Lays out the panels inside `client`, storing each panel's new rectangle in `panels`. The open
// panels share the room above the collapsed panels' caption bars evenly, except that none gets
// less than its least height; the others share what those leave. A client shorter than
// PanelColumnHeight leaves the last open panel reaching below it.
PanelColumnLayout LayoutPanelColumn(const PanelRect& client, const PanelMetrics& metrics,
                                    std::vector<PanelSlot>& panels);

// Where a splitter bar dragged to `wantedTop` stops: not above the upper panel's top plus its
// least height, not below the lower panel's bottom less two edges and the lower panel's least
// height.
int LimitSplitterTop(int wantedTop, const PanelRect& upper, int upperMinimum, const PanelRect& lower,
                     int lowerMinimum, const PanelMetrics& metrics);

// The end of a drag with the bar's top at `barTop`: both panels become user-sized and take
// the space on their side of the bar; a panel left without space collapses, and then every
// panel's user size is cleared. The caller lays the column out afterwards.
void ReleaseSplitter(std::vector<PanelSlot>& panels, int upper, int lower, int barTop,
                     const PanelMetrics& metrics);

void ClearUserSizes(std::vector<PanelSlot>& panels);

}  // namespace gantrel
