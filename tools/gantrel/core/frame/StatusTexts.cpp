/*
 * Composes the status bar's texts from string table entries, filling in the counts.
 */
#include "StatusTexts.h"

#include "app/StringTable.h"

#include <cstdio>

namespace gantrel {

namespace {

// Table strings may use up to two int conversions; results are cut at 255 bytes.
std::string Format(uint32_t id, int a, int b = 0) {
  char text[256];
  snprintf(text, sizeof text, LoadString(id).c_str(), a, b);
  return text;
}

}  // namespace

std::string StatusLineText(const std::string& text) { return text.empty() ? LoadString(AFX_IDS_IDLEMESSAGE) : text; }

// With 1, 5 and 9 it joins strings 188 and 190.
std::string SelectionSummary(int selected, int displayed, int total) {
  std::string first = selected <= 0 ? LoadString(187) : Format(selected == 1 ? 188 : 189, selected);
  std::string second = displayed == total ? LoadString(191) : Format(190, displayed, total);
  return first + " " + second;
}

}  // namespace gantrel
