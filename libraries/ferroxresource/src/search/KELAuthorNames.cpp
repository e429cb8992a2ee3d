/*
 * Answers author look-ups both ways, id to name and text to id, by passing them to one directory
 * shared by the whole process. Until a directory is set, only a text such as "#42" yields an id.
 */
#include "search/KELAuthorNames.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

std::atomic<KELAuthorDirectory*> gDirectory{nullptr};

// "#" followed by a decimal number; 0 for anything else.
int32_t NumberAfterHash(const char* text) {
  if (!text || text[0] != '#') return 0;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text + 1, &end, 10);
  if (end == text + 1 || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace

KELAuthorDirectory::~KELAuthorDirectory() = default;

// Stores the bare pointer and never deletes it: the caller keeps the directory alive until it is
// replaced and no look-up still uses it.
void KELSetAuthorDirectory(KELAuthorDirectory* directory) { gDirectory.store(directory); }

KELAuthorDirectory* KELGetAuthorDirectory() { return gDirectory.load(); }

bool KELGetAuthorName(int32_t userId, Brov::PString& name) {
  KELAuthorDirectory* directory = gDirectory.load();
  name = directory ? directory->GetAuthorName(userId) : Brov::PString("");
  return name.Text() && name.Text()[0];
}

bool KELGetAuthorID(const Brov::PString& name, int32_t& id) {
  id = NumberAfterHash(name.Text());
  // "#0" and "#abc" also give 0, and are then looked up as names.
  if (id == 0) {
    KELAuthorDirectory* directory = gDirectory.load();
    id = directory && name.Text() && name.Text()[0] ? directory->GetUserID(name.Text()) : 0;
  }
  return id != 0;
}
