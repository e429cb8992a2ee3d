#pragma once
// Result codes of engine operations. Code 0 is success; every other code names an entry of the
// result table of the class that returns it (entry code - 1). The release form is the bare code.
// The checking form also remembers whether the caller looked at it: a failing result that is
// dropped without a test is reported once when it is destroyed.
#include <cstdint>

namespace Brov {

// One entry of a result table: the code's name and its text. A table ends with {nullptr, nullptr}.
struct ResultEntry {
  const char* name;
  const char* text;
};

// The common part of every result value.
class Result {
 public:
  // Reading the code is looking at it.
  uint32_t Code() const {
    MarkTested();
    return code;
  }

#ifdef BROV_CHECKING
  // Reports a failing result that nobody tested.
  static void Report(const Result& result);
  // Lets a test see every report. Null restores the default (debug output).
  using ReportHook = void (*)(uint32_t code, const char* name, const char* text);
  static void SetReportHook(ReportHook hook);

  const char* Name() const { return name; }
  const char* Text() const { return text; }
#endif

 protected:
#ifdef BROV_CHECKING
  Result(uint32_t code, const ResultEntry* table);
  // A copy takes over the duty to be tested: the source no longer reports.
  Result(const Result& other);
  Result& operator=(const Result& other);
  ~Result();
  void MarkTested() const { tested = true; }
#else
  explicit Result(uint32_t code) : code(code) {}
  void MarkTested() const {}
#endif

  uint32_t code;
#ifdef BROV_CHECKING
  const char* name;
  const char* text;
  mutable bool tested;
#endif
};

// The result value of one class, over its table and its enumeration of codes.
template <const ResultEntry* Table, typename Enum>
class ResultClass : public Result {
 public:
#ifdef BROV_CHECKING
  ResultClass(Enum value = Enum(0)) : Result(static_cast<uint32_t>(value), Table) {}
#else
  ResultClass(Enum value = Enum(0)) : Result(static_cast<uint32_t>(value)) {}
#endif

  // True when the code is not success; counts as a test.
  bool Failed() const {
    MarkTested();
    return code != 0;
  }
  // True when the code differs from the given one; counts as a test.
  bool operator!=(Enum value) const {
    MarkTested();
    return code != static_cast<uint32_t>(value);
  }
};

}  // namespace Brov
