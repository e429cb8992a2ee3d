#include "brov/base/Result.h"

#include <atomic>
#include <cstdio>

#include "platform/Debug.h"

namespace Brov {

#ifdef BROV_CHECKING

namespace {
std::atomic<Result::ReportHook> gReportHook{nullptr};

// The entry of a code in a table that ends with a null name; null when the code lies outside it.
const ResultEntry* EntryOf(const ResultEntry* table, uint32_t code) {
  if (!table || code == 0) return nullptr;
  for (uint32_t i = 0; table[i].name; ++i)
    if (i == code - 1) return &table[i];
  return nullptr;
}
}  // namespace

Result::Result(uint32_t code, const ResultEntry* table) : code(code), name(""), text(""), tested(false) {
  if (const ResultEntry* entry = EntryOf(table, code)) {
    name = entry->name;
    text = entry->text ? entry->text : "";
  }
}

Result::Result(const Result& other)
    : code(other.code), name(other.name), text(other.text), tested(other.tested) {
  other.tested = true;
}

Result& Result::operator=(const Result& other) {
  if (this == &other) return *this;
  // The value being replaced is lost: report it if it still held an untested failure.
  if (!tested && code != 0) Report(*this);
  code = other.code;
  name = other.name;
  text = other.text;
  tested = other.tested;
  other.tested = true;
  return *this;
}

Result::~Result() {
  if (!tested && code != 0) Report(*this);
}

void Result::Report(const Result& result) {
  if (ReportHook hook = gReportHook.load()) {
    hook(result.code, result.name, result.text);
    return;
  }
  char line[512];
  std::snprintf(line, sizeof line, "Unchecked result %u (%s): %s\n", result.code, result.name, result.text);
  platform::DebugOutput(line);
}

void Result::SetReportHook(ReportHook hook) { gReportHook.store(hook); }

#endif

}  // namespace Brov
