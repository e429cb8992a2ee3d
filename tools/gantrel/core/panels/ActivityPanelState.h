#pragma once
// The six activity panels' fixed facts (ids, titles, registry names, defaults) and the state
// each panel keeps: whether it is collapsed and whether a splitter sized it. Collapsing
// survives a restart through "Settings\Window\<state name>" `Minimized`.
#include <array>
#include <cstdint>
#include <string>

namespace gantrel {

enum class PanelKind { Downloads, Search, AssetDetails, Uploads, Archiver, PickList };

struct PanelFacts {
  PanelKind kind;
  int childId;          // window id in the panel column
  uint32_t titleId;     // string id of the caption's title
  const char* stateName;
  bool hasAction;       // the caption shows an action button
  bool defaultCollapsed;
  int dialogTemplate;   // id of the hosted dialog's template
};

// The panels in the column's order (downloads at the top).
const std::array<PanelFacts, 6>& PanelColumnOrder();
// The order in which the hosted dialogs are created.
const std::array<PanelKind, 6>& PanelDialogCreationOrder();
const PanelFacts& FactsOf(PanelKind kind);

// Title icons of a panel's caption.
inline constexpr int kPanelIconIdle = 260;
inline constexpr int kPanelIconHasRows = 258;
inline constexpr int kPanelIconSearching = 261;
inline constexpr int kPanelIconSearchDone = 256;

// Texts of a panel that does not say its own.
inline constexpr const char* kPanelBaseTitle = "Override CWndActivity::GetTitle()";
inline constexpr const char* kPanelBaseActionText =
    "You specified that you want to enable an Action, but you havn't over-ridden PerformAction()!";

class ActivityPanelState {
 public:
  ActivityPanelState() = default;
  ActivityPanelState(std::string stateName, bool defaultCollapsed);
  explicit ActivityPanelState(const PanelFacts& facts);

  // Reads `Minimized` (missing: the default); collapsed only when it is exactly 1. Clears the
  // user size. Nothing happens without a state name.
  void LoadState();
  void SaveState() const;

  // Opens a collapsed panel and collapses an open one; returns the sound event to play.
  const char* Toggle();
  // Opens the panel; returns "Open Panel" when it was collapsed, else null (nothing to play).
  const char* Expand();

  bool collapsed = false;
  bool userSized = false;
  bool defaultCollapsed = false;
  std::string stateName;
};

}  // namespace gantrel
