#pragma once
// The request an asset list answers when it paints a cell: which row and column, where the
// text goes (UTF-8, as the database keeps names, and as the views show it), and the check-box
// state image and icon index it hands back.
#include <cstdint>

namespace gantrel {

struct ListDisplayInfo {
  static constexpr uint32_t kText = 0x0001;
  static constexpr uint32_t kImage = 0x0002;
  static constexpr uint32_t kState = 0x0008;
  // The check-box part of a row's state: state image 1 unchecked, 2 checked.
  static constexpr uint32_t kStateImageMask = 0xF000;

  int row = 0;
  int subItem = 0;  // header position of the cell
  uint32_t mask = kText;
  char* text = nullptr;
  int textMax = 0;  // bytes of text, terminator included
  uint32_t state = 0;
  uint32_t stateMask = 0;
  int image = 0;

  static constexpr uint32_t StateImage(uint32_t image) { return image << 12; }
};

}  // namespace gantrel
