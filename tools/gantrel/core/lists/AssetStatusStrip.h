#pragma once
// The status strip of an asset row: seven small icons naming where the asset is and what state
// it is in, and the tooltip texts that explain them. Pure decisions over a row's flags, so that
// the list, the details panel and the rating controls draw the same strip.
#include <array>
#include <cstdint>

namespace gantrel {

class CContentLabelItem;

struct StripFlags {
  bool enabled = false;
  bool installed = false;
  bool builtIn = false;
  bool onDownloadService = false;
  bool archived = false;
  bool modified = false;
  bool upToDate = false;
  bool obsolete = false;
  bool openForEdit = false;
  bool cloned = false;
  bool reskin = false;
  bool missingDependencies = false;
  bool faulty = false;
  bool faultyDependencies = false;
};

// The five switches that show or leave out icons 3 to 7.
struct StripSwitches {
  bool modified = true;
  bool update = true;
  bool openForEdit = true;
  bool clone = true;
  bool fault = true;
};

struct StripIcon {
  const char* keyword = nullptr;  // null: the slot stays empty
  bool full = false;              // false: drawn dim
};

constexpr int kStripIcons = 7;

std::array<StripIcon, kStripIcons> StatusStripIcons(const StripFlags& flags, const StripSwitches& switches = {});

// The strip slot under the mouse, counted from 1, for an offset from the strip's start and an
// icon size.
int StripTooltipPosition(int offset, int iconSize);
// The string id of a slot's tooltip (positions 1 to 7); 0 for any other position.
uint32_t StripTooltipStringId(int position, const StripFlags& flags);

// The flags of a row, the dependency and fault answers given by the caller (they ask the
// database).
StripFlags StripFlagsOf(const CContentLabelItem& item, bool missingDependencies, bool faulty,
                        bool faultyDependencies);

}  // namespace gantrel
