#pragma once
// The program's document icons, drawn by the project as SVG: 420 for packages (".cdp2"),
// 421 for archives (".zala").
#include <cstdint>

namespace gantrel {

inline constexpr uint32_t IDI_PACKAGE = 420;
inline constexpr uint32_t IDI_ARCHIVE = 421;

// The icon's SVG text, or null for another id.
const char* ProgramIconSvg(uint32_t id);

}  // namespace gantrel
