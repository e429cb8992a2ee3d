/*
 * Turns the state of a list row into a strip of status icons and the tooltip for each.
 * StripFlagsOf gathers the row's state into plain flags, which both StatusStripIcons and
 * StripTooltipStringId read. StripTooltipPosition turns an offset in the strip into a position
 * counted from 1, so position n speaks for array slot n - 1; the two must keep the same order.
 */
#include "AssetStatusStrip.h"

#include "CContentLabelItem.h"

namespace gantrel {

std::array<StripIcon, kStripIcons> StatusStripIcons(const StripFlags& f, const StripSwitches& s) {
  // A slot whose switch is off keeps this empty value, and the later icons keep their index.
  std::array<StripIcon, kStripIcons> icons{};
  const char* location = "unknown";
  if (!f.enabled)
    location = "uninstalled";
  else if (f.installed)
    location = f.builtIn ? "local" : "localcustom";
  else if (f.onDownloadService)
    location = "haulmark";
  icons[0] = {location, true};
  icons[1] = {"archived", f.archived};
  if (s.modified) icons[2] = {"modified", f.modified};
  if (s.update) {
    // Up to date wins over obsolete, which only picks the name once the row is out of date.
    if (f.upToDate)
      icons[3] = {"update", false};
    else
      icons[3] = {f.obsolete ? "obsolete" : "update", true};
  }
  if (s.openForEdit) icons[4] = {"openforedit", f.openForEdit};
  if (s.clone) {
    if (f.cloned)
      icons[5] = {"cloned", true};
    else if (f.reskin)
      icons[5] = {"tintry", true};
    else
      icons[5] = {"cloned", false};
  }
  if (s.fault) {
    // Only the first fault that holds is shown, in the order the tooltip for position 7 tests
    // them.
    if (f.missingDependencies)
      icons[6] = {"missingdependencies", true};
    else if (f.faulty)
      icons[6] = {"broken", true};
    else if (f.faultyDependencies)
      icons[6] = {"brokendependency", true};
    else
      icons[6] = {"broken", false};
  }
  return icons;
}

int StripTooltipPosition(int offset, int iconSize) {
  if (iconSize <= 0 || offset < 0) return 0;
  // Allows about 2 units of gap per icon: with size 16, offset 17 gives 15 / 16 + 1 = 1, and
  // offset 18 gives 16 / 16 + 1 = 2.
  return (offset - 2 * (offset / iconSize)) / iconSize + 1;
}

uint32_t StripTooltipStringId(int position, const StripFlags& f) {
  switch (position) {
    case 1:
      if (!f.enabled) return 361;
      if (f.installed) return f.builtIn ? 356 : 268;
      return f.onDownloadService ? 363 : 364;
    case 2:
      return f.archived ? 225 : 226;
    case 3:
      return f.modified ? 210 : 211;
    case 4:
      return f.upToDate ? 212 : 213;
    case 5:
      return f.openForEdit ? 214 : 215;
    case 6:
      if (f.cloned) return 216;
      return f.reskin ? 379 : 217;
    case 7:
      if (f.missingDependencies) return 218;
      if (f.faulty) return 220;
      return f.faultyDependencies ? 221 : 219;
    default:
      return 0;
  }
}

StripFlags StripFlagsOf(const CContentLabelItem& item, bool missingDependencies, bool faulty,
                        bool faultyDependencies) {
  StripFlags f;
  f.enabled = item.IsEnabled();
  f.installed = item.IsInstalled();
  f.builtIn = item.IsBuiltIn();
  f.onDownloadService = item.IsOnDownloadService();
  f.archived = item.IsArchived();
  f.modified = item.IsModified();
  f.upToDate = item.IsUpToDate();
  f.obsolete = item.IsObsolete();
  f.openForEdit = item.IsOpenForEdit();
  f.cloned = item.IsCloned();
  f.reskin = item.IsReskin();
  f.missingDependencies = missingDependencies;
  f.faulty = faulty;
  f.faultyDependencies = faultyDependencies;
  return f;
}

}  // namespace gantrel
