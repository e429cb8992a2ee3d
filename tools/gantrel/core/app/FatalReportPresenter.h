#pragma once
// The fatal-error report as a window. The engine may ask for it inside a signal handler on
// any thread, so no widget is touched here: with async-signal-safe calls only, a small report
// program beside the executable is started, given the lines on its standard input, and its exit
// code gives the answer (3: continue, 4: end). When it cannot show its window (no display, no
// program), the lines and a note go to standard error and the answer is to end. The program's
// own presenter ends the process on that answer, there and then, with the report program's
// "end" code: the engine has closed its log with the report, and a program that ran on would run
// without the thread that failed.
#include "brov/base/ExceptionHandler.h"

#include <string>

namespace gantrel {

class FatalReportPresenter : public Brov::ExceptionReportPresenter {
 public:
  // Exit codes of the report program.
  static constexpr int kExitContinue = 3;
  static constexpr int kExitEnd = 4;

  // Whether the answer to end ends the process (with kExitEnd) or is handed back to the engine.
  enum EndChoice { kAnswersEnd, kEndsProgram };

  // The report program's full path; copied now, as Show must not allocate.
  explicit FatalReportPresenter(const std::string& reportProgram, EndChoice end = kAnswersEnd);
  int Show(const char* const* lines, size_t count) override;

 private:
  int Answer(const char* const* lines, size_t count);

  char program_[4096];
  EndChoice end_;
};

}  // namespace gantrel
