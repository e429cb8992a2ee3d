/*
 * Keeps the fixed table of panels and the open or collapsed state of one panel. A state built from
 * a table row takes its name and default from there. LoadState and SaveState carry the collapsed
 * flag through the profile, while Toggle and Expand change it in memory only and name the sound
 * for the caller to play.
 */
#include "ActivityPanelState.h"

#include "app/AppProfile.h"

namespace gantrel {

namespace {

constexpr std::array<PanelFacts, 6> kPanels = {{
    {PanelKind::Downloads, 140, 181, "PanelDownloads", false, false, 140},
    {PanelKind::Search, 139, 182, "PanelSearch", true, false, 139},
    {PanelKind::AssetDetails, 141, 183, "PanelAssetDetails", false, true, 141},
    {PanelKind::Uploads, 142, 184, "PanelUploads", false, true, 142},
    {PanelKind::Archiver, 143, 185, "PanelArchiver", true, true, 143},
    {PanelKind::PickList, 422, 5, "PanelPickList", false, true, 422},
}};

constexpr std::array<PanelKind, 6> kDialogOrder = {PanelKind::Search,   PanelKind::Downloads,
                                                   PanelKind::AssetDetails, PanelKind::Uploads,
                                                   PanelKind::Archiver, PanelKind::PickList};

constexpr const char* kOpenPanel = "Open Panel";
constexpr const char* kClosePanel = "Close Panel";

std::string Section(const std::string& name) { return "Settings\\Window\\" + name; }

}  // namespace

const std::array<PanelFacts, 6>& PanelColumnOrder() { return kPanels; }
const std::array<PanelKind, 6>& PanelDialogCreationOrder() { return kDialogOrder; }

const PanelFacts& FactsOf(PanelKind kind) {
  for (const PanelFacts& facts : kPanels)
    if (facts.kind == kind) return facts;
  // A kind without a row gets the Downloads facts, so the reference is valid for any argument.
  return kPanels[0];
}

ActivityPanelState::ActivityPanelState(std::string name, bool collapsedByDefault)
    : collapsed(collapsedByDefault), defaultCollapsed(collapsedByDefault), stateName(std::move(name)) {}

ActivityPanelState::ActivityPanelState(const PanelFacts& facts)
    : ActivityPanelState(facts.stateName, facts.defaultCollapsed) {}

void ActivityPanelState::LoadState() {
  if (stateName.empty()) return;
  const int value = AppProfile::GetInt(Section(stateName).c_str(), "Minimized", defaultCollapsed ? 1 : 0);
  // A stored 0 or 2 opens the panel, even one that is collapsed by default.
  collapsed = value == 1;
  userSized = false;
}

void ActivityPanelState::SaveState() const {
  if (stateName.empty()) return;
  AppProfile::WriteInt(Section(stateName).c_str(), "Minimized", collapsed ? 1 : 0);
}

const char* ActivityPanelState::Toggle() {
  collapsed = !collapsed;
  // The flag is already flipped here, so it tells the new state, not the old one.
  return collapsed ? kClosePanel : kOpenPanel;
}

const char* ActivityPanelState::Expand() {
  // Read before the flag is cleared, or the result would always be null.
  const char* sound = collapsed ? kOpenPanel : nullptr;
  collapsed = false;
  userSized = false;
  return sound;
}

}  // namespace gantrel
