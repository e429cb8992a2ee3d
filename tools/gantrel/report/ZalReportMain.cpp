// The program that shows the fatal-error report window for zal: it reads the report's lines
// from standard input and exits with 3 (continue) or 4 (end). Without a display it exits with 1
// at once, and zal writes the report to standard error itself. A platform that shows nothing
// (offscreen, minimal: a run without a display, as the tests and `./dev run` make) counts as no
// display: a window there would wait for an answer no one can give.
#include "app/CFatalReportDlg.h"
#include "app/FatalReportPresenter.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Reports are short; a runaway input is cut rather than read without end.
constexpr size_t kMaxLines = 4096;
constexpr size_t kMaxLineBytes = 4096;

std::vector<std::string> ReadLines() {
  std::vector<std::string> lines;
  std::string line;
  int c;
  while ((c = std::getchar()) != EOF) {
    if (c == '\n') {
      if (lines.size() == kMaxLines) break;
      lines.push_back(line);
      line.clear();
    } else if (c != '\r' && line.size() < kMaxLineBytes) {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty() && lines.size() < kMaxLines) lines.push_back(line);
  return lines;
}

bool HasDisplay() {
  if (const char* platform = std::getenv("QT_QPA_PLATFORM")) {
    const std::string name = std::string(platform).substr(0, std::string(platform).find(':'));
    if (name == "offscreen" || name == "minimal") return false;
    if (!name.empty()) return true;
  }
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> lines = ReadLines();
  if (!HasDisplay()) return 1;
  QApplication app(argc, argv);
  gantrel::qt::CFatalReportDlg window(lines);
  return window.Run() == gantrel::qt::CFatalReportDlg::kContinue ? gantrel::FatalReportPresenter::kExitContinue
                                                                 : gantrel::FatalReportPresenter::kExitEnd;
}
