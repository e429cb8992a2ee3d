#pragma once
// Test helpers: capture every failed check through the exception handler's hook.
#include <string>
#include <vector>

#include "brov/base/ExceptionHandler.h"

struct CapturedCheck {
  std::string file;  // file name of the reporting source, without its folder
  int line;
  std::string expression;
  std::string message;
};

// While alive, every failed check is recorded and answered with `answer`; the hook before it
// (the test program's, which fails the test) comes back when it goes.
class CheckCapture {
 public:
  explicit CheckCapture(bool answer = false) : answer(answer) {
    outer = Current();
    Current() = this;
    previousHook = Brov::ExceptionHandler::SetAssertHook(&Hook);
  }
  ~CheckCapture() {
    Brov::ExceptionHandler::SetAssertHook(previousHook);
    Current() = outer;
  }
  CheckCapture(const CheckCapture&) = delete;
  CheckCapture& operator=(const CheckCapture&) = delete;

  std::vector<CapturedCheck> checks;

 private:
  static CheckCapture*& Current() {
    static CheckCapture* current = nullptr;
    return current;
  }
  static bool Hook(const char* file, int line, const char* expression, const char* message) {
    std::string path = file ? file : "";
    size_t slash = path.find_last_of("/\\");
    CheckCapture* self = Current();
    self->checks.push_back({slash == std::string::npos ? path : path.substr(slash + 1), line,
                            expression ? expression : "", message ? message : ""});
    return self->answer;
  }
  bool answer;
  CheckCapture* outer;
  Brov::ExceptionHandler::AssertHook previousHook;
};
