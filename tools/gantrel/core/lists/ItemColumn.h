#pragma once
// The single "Item" column of the program's small list dialogs: its title and how wide it is
// made, so that it fills the list without a horizontal scroll bar.
#include <string>

namespace gantrel {

class SystemMetrics;

struct ItemColumn {
  // Frames taken off the list's width: the results and yes/no lists leave two dialog frames,
  // the keyword list four.
  static constexpr int kListFrames = 2;
  static constexpr int kKeywordFrames = 4;

  // The column title (string 256).
  static std::string Title();
  // `listWidth` less `frames` dialog frame widths; never below 0, so a list shrunk smaller than
  // its frames gets an empty column instead of a negative width.
  static int Width(int listWidth, int frames, SystemMetrics& system);
};

}  // namespace gantrel
