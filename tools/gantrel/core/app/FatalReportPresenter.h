#pragma once
// The fatal-error report as a window. The engine may ask for it inside a signal handler on
// any thread, so no widget is touched here: with async-signal-safe calls only, a small report
// program beside the executable is started, given the lines on its standard input, and its exit
// code gives the answer (3: continue, 4: end). When it cannot show its window (no display, no
// program), the lines and a note go to standard error and the answer is to end. The program's
// own presenter ends the process on that answer, there and then, with the report program's
// "end" code: the engine has closed its log with the report, and a program that ran on would run
// without the thread that failed.
//
// The report program is started with posix_spawn, which runs none of the fork handlers: those of
// the platform take its locks, which the faulting thread may hold, and a fork would wait for
// them for ever.
#include "brov/base/ExceptionHandler.h"

#include <spawn.h>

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
  ~FatalReportPresenter() override;
  FatalReportPresenter(const FatalReportPresenter&) = delete;
  FatalReportPresenter& operator=(const FatalReportPresenter&) = delete;
  int Show(const char* const* lines, size_t count) override;

 private:
  int Answer(const char* const* lines, size_t count);

  char program_[4096];
  EndChoice end_;
  // What the start needs is made now: the descriptor number that the report program's end of
  // the socket is put under for the start (parked on /dev/null, parking_, the rest of the time,
  // so that no other open takes the number), and the start's attributes and file actions.
  int slot_ = -1;
  int parking_ = -1;
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool ready_ = false;
};

}  // namespace gantrel
