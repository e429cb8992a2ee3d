/*
 * Holds the process-wide database root and turns caller paths into file targets below it.
 * KELPrune, KELRename and KELMd pass through KELTargetPath before they change anything, and it
 * refuses every target until KELSetRootPath has stored a root. That check compares normalised text
 * and does not consult the disk. KELExists skips it and asks Brov::File directly, while
 * CreateTemporaryFilePath uses KELMd and KELExists to pick a name not yet in use.
 */
#include "files/RootPath.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "brov/base/Rand.h"
#include "log/FerroxLog.h"
#include "log/KernelAssert.h"
#include "text/SafeName.h"
#include "platform/PathScan.h"

char gKELRootPath[260] = {};

namespace {

// Forward slashes, no empty or "." components, ".." resolved. False when a ".." would climb
// above the start of the path.
bool NormalisePath(const char* path, std::string& out) {
  // "/a/./b//../c" becomes "/a/c", while "a/../.." fails because the second ".." finds no
  // component left to remove.
  std::vector<std::string> parts;
  const bool absolute = *path == '/' || *path == '\\';
  const std::string_view text(path);
  for (size_t start = 0;;) {
    const size_t end = platform::FindSeparator(text, start);
    const std::string_view part = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return true;
}

// The normalised root, without a trailing separator; empty when no root is set.
std::string Root() {
  std::string root;
  // A root of "/" also counts as none, so KELTargetPath refuses every path under it.
  if (!gKELRootPath[0] || !NormalisePath(gKELRootPath, root) || root == "/") return std::string();
  return root;
}

}  // namespace

// With a folder, the path is joined to root and folder before ".." is resolved, so it may leave
// the folder but not the root. For root "/data/db" and folder "tex", "../snd/a" gives
// "/data/db/snd/a", while "../../x" gives "/data/x" and is refused. Without a folder the path must
// be absolute and still lie below the root.
bool KELTargetPath(const char* function, const char* folderName, const char* path, Brov::File::Path& target) {
  if (!path) return false;
  const std::string root = Root();
  std::string joined;
  if (folderName && *folderName) {
    joined = std::string(gKELRootPath) + "/" + folderName + "/" + path;
  } else {
    if (!IsAbsolutePath(path)) {
      FerroxLog("%s> path not absolute: '%s'", function, path);
      return false;
    }
    joined = path;
  }
  std::string normal;
  // The separator is part of the comparison, so root "/data/db" does not admit "/data/db2/x"; the
  // length test refuses the root itself.
  if (root.empty() || !NormalisePath(joined.c_str(), normal) || normal.size() <= root.size() + 1 ||
      normal.compare(0, root.size() + 1, root + "/") != 0) {
    FerroxLog("%s> invalid filepath: '%s'", function, path);
    return false;
  }
  target = normal.c_str();
  return !target.IsEmpty();
}

namespace {

// Gives each CreateTemporaryFilePath call its own number, so concurrent calls with the same prefix
// build different random names.
std::atomic<uint32_t> gTempCounter{0};

// One generator, seeded on first use, serves all threads under the lock. Values 0 to 9 become
// digits, 10 becomes 'a' and 35 becomes 'z'.
char RandomNameChar() {
  static std::mutex lock;
  static Brov::Rand* generator = nullptr;
  std::lock_guard<std::mutex> guard(lock);
  if (!generator) {
    generator = new Brov::Rand;
    generator->Randomise();
  }
  const int v = generator->NextInt(0, 35);
  return static_cast<char>(v < 10 ? '0' + v : 'a' + (v - 10));
}

}  // namespace

// Null clears the root. Text beyond 259 bytes is cut, and the last byte is set by hand because
// strncpy adds no terminator then.
void KELSetRootPath(const char* path) {
  std::strncpy(gKELRootPath, path ? path : "", sizeof gKELRootPath - 1);
  gKELRootPath[sizeof gKELRootPath - 1] = 0;
}

const char* KELGetRootPath() {
  FERROX_ASSERT(gKELRootPath[0], "KELGetRootPath> KEL database not open");
  return gKELRootPath;
}

// For callers that test for an empty root themselves, hence no assertion.
const char* KELRootPathIfOpen() { return gKELRootPath; }

bool KELJoinRoot(Brov::File::Path& out, const char* relative) {
  out = "";
  if (!gKELRootPath[0] || !Brov::File::Path::JoinUnder(out, gKELRootPath, relative)) {
    out = "";
    return false;
  }
  return true;
}

// A drive prefix such as "C:/" does not count as absolute.
bool IsAbsolutePath(const char* path) { return path && (path[0] == '/' || path[0] == '\\'); }

bool KELPrune(const char* folderName, const char* path) {
  // An empty path with a folder would resolve to the folder itself and pass KELTargetPath.
  if (!path || !*path) {
    FerroxLog("KELPrune> empty filepath");
    return false;
  }
  Brov::File::Path target;
  if (!KELTargetPath("KELPrune", folderName, path, target)) return false;
  if (Brov::File::Prune(target)) return true;
  return Brov::File::Unlink(target);
}

bool KELExists(const char* substName, const char* path) {
  if (!path) return false;
  if (!substName || !*substName) {
    if (!IsAbsolutePath(path)) {
      // Answers true for a relative path, which CreateTemporaryFilePath takes as a name already in
      // use.
      FERROX_ASSERT(IsAbsolutePath(path), "KELExists> path not absolute: '%s'", path);
      return true;
    }
    return !Brov::File::Exists(path).Failed();
  }
  Brov::PString name(substName);
  return !Brov::File::Exists(name, path).Failed();
}

bool KELRename(const char* folderName, const char* from, const char* to) {
  if (!from || !to || !*from || !*to) return false;
  Brov::File::Path fromTarget, toTarget;
  if (!KELTargetPath("KELRename", folderName, from, fromTarget) ||
      !KELTargetPath("KELRename", folderName, to, toTarget))
    return false;
  return Brov::File::Rename(fromTarget, toTarget);
}

bool KELMd(const char* folderName, const char* path) {
  if (!path || !*path) return false;
  Brov::File::Path target;
  if (!KELTargetPath("KELMd", folderName, path, target)) return false;
  return Brov::File::Md(target);
}

bool CreateTemporaryFilePath(const char* folderName, const char* base, const char* prefix, const char* extension,
                             Brov::File::Path& out, const char* preferredName) {
  if (!base) base = "";
  if (!prefix) prefix = "";
  // Taken once per call, so all random attempts below share the number.
  const uint32_t counter = ++gTempCounter;
  KELMd(folderName, base);
  const bool hasExtension = extension && *extension;
  if (preferredName && *preferredName) {
    // The result is relative to the folder, not a full path. The preferred name gets one try
    // before random ones.
    out = base;
    out.AddPath(MakeSafeName(preferredName));
    if (hasExtension) {
      out.Add(".");
      out.Add(extension);
    }
    if (!out.IsEmpty() && !KELExists(folderName, out)) return true;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Prefix "t", random "k3x9a0bq", counter 7 and extension "tmp" give "tk3x9a0bq7.tmp".
    std::string name = prefix;
    for (int i = 0; i < 8; ++i) name += RandomNameChar();
    name += std::to_string(counter);
    if (hasExtension) {
      name += '.';
      name += extension;
    }
    out = base;
    out.AddPath(name.c_str());
    if (!out.IsEmpty() && !KELExists(folderName, out)) return true;
  }
  FerroxLog("CreateTemporaryFilePath> unable to form valid temp path in 100 tries, at path '%s' with prefix '%s'", base,
            prefix);
  // The last name tried is still in out, so callers must go by the result.
  return false;
}
