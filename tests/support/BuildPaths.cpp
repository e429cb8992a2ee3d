#include "BuildPaths.h"

#include <map>
#include <mutex>
#include <string>

namespace brov_test {
namespace {

// Joined paths are kept for the process, so the callers can hold plain texts (argument vectors,
// static tables) as they did with string literals.
const char* Joined(const char* top, const char* relative) {
  static std::mutex lock;
  static std::map<std::string, std::string> joined;
  std::string path(top);
  if (relative && *relative) path.append("/").append(relative);
  std::lock_guard<std::mutex> hold(lock);
  auto it = joined.find(path);
  if (it == joined.end()) it = joined.emplace(path, path).first;
  return it->second.c_str();
}

}  // namespace

const char* BuildPath(const char* relative) { return Joined(BROV_BUILD_TREE, relative); }

const char* SourcePath(const char* relative) { return Joined(BROV_SOURCE_TREE, relative); }

}  // namespace brov_test
