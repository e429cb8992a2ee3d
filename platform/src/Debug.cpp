/*
 * Writes debug text to standard error, answers message boxes and tells whether a tracer is
 * attached to the process. A message box first runs the installed check, then goes to the
 * installed presenter, whose return value is the answer. Without a presenter it is printed as one
 * text and answered with its default button. Both hooks are atomics, so they can be exchanged
 * while other threads show boxes.
 */
#include "platform/Debug.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace detail {
// External linkage: one presenter for every copy of this library in the process.
std::atomic<MessageBoxPresenter> gPresenter{nullptr};
std::atomic<MessageBoxCheck> gCheck{nullptr};
}  // namespace detail
using detail::gCheck;
using detail::gPresenter;

namespace {

void WriteAll(const char* text, size_t n) {
  // A write may take only part of the text, so the loop goes on from there; an error drops the
  // rest.
  while (n > 0) {
    ssize_t w = ::write(2, text, n);
    if (w <= 0) break;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

const char* IconName(uint32_t style) {
  switch (style & 0xF0) {
    case mb::IconStop: return "Error";
    case mb::IconQuestion: return "Question";
    case mb::IconExclamation: return "Warning";
    case mb::IconInformation: return "Information";
  }
  return nullptr;
}

int DefaultAnswer(uint32_t style) {
  static const int kButtons[][3] = {
      {mb::IdOk, 0, 0},           {mb::IdOk, mb::IdCancel, 0}, {mb::IdAbort, mb::IdRetry, mb::IdIgnore},
      {mb::IdYes, mb::IdNo, mb::IdCancel}, {mb::IdYes, mb::IdNo, 0},    {mb::IdRetry, mb::IdCancel, 0},
  };
  // The low four bits choose the row and bits 8 to 11 the default button: 0x104 gives row 4 and
  // index 1, thus IdNo. An index that hits a 0 filler falls back to the first button.
  uint32_t set = style & 0xF;
  if (set > 5) set = 0;
  uint32_t index = (style >> 8) & 0xF;
  if (index > 2 || kButtons[set][index] == 0) index = 0;
  return kButtons[set][index];
}

}  // namespace

void DebugOutput(const char* text) {
  if (!text) return;
  WriteAll(text, std::strlen(text));
}

bool DebuggerPresent() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  bool present = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      present = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(f);
  return present;
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter) { gPresenter.store(presenter); }

void SetMessageBoxCheck(MessageBoxCheck check) { gCheck.store(check); }

int ShowMessageBox(const char* text, const char* caption, uint32_t style) {
  if (MessageBoxCheck check = gCheck.load()) check();
  if (MessageBoxPresenter p = gPresenter.load()) return p(text ? text : "", caption ? caption : "", style);
  const char* icon = IconName(style);
  char head[160];
  int n = std::snprintf(head, sizeof head, "[%s%s%s] ", caption && *caption ? caption : "Message", icon ? " - " : "",
                        icon ? icon : "");
  // snprintf returns the length the full text would have had, so a cut heading is written as the
  // 159 bytes that fit.
  if (n > 0) WriteAll(head, static_cast<size_t>(n) < sizeof head ? static_cast<size_t>(n) : sizeof head - 1);
  if (text) WriteAll(text, std::strlen(text));
  WriteAll("\n", 1);
  return DefaultAnswer(style);
}

}  // namespace platform
