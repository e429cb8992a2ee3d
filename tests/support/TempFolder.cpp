/*
 * Makes test folders with mkdtemp below a checked base and takes them down through RemoveAll,
 * which ignores the errors of single steps and judges by what is left. The run-time folder is a
 * function-local static TempFolder, so it lasts until the process exits.
 */
#include "TempFolder.h"
#include "BuildPaths.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace testsupport {

std::string TempBase() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  struct stat st;
  if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) base = "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = TempBase() + "/" + prefix + "-XXXXXX";
  // mkdtemp writes the final name over the X's in place, so the pattern is kept only on success;
  // otherwise path_ stays empty and the destructor removes nothing.
  if (::mkdtemp(pattern.data())) {
    path_ = pattern;
    owner_ = ::getpid();
  }
}

TempFolder::~TempFolder() {
  if (!path_.empty() && owner_ == ::getpid()) RemoveAll(path_);
}

bool RemoveAll(const std::string& path) {
  std::error_code ignored;
  // Folders made read-only by a test are opened up first, so that their files can go.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored))) {
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      // Links are skipped because permissions() follows them and would change a folder outside the
      // tree. Each real folder is opened up before the increment that descends into it.
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path, ignored);
  // symlink_status does not follow links, so a dangling link still counts as left over.
  return !std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

bool UsePrivateRuntimeFolder() {
  const char* given = std::getenv("XDG_RUNTIME_DIR");
  if (given && *given) return true;
  static TempFolder folder("runtime");
  if (!folder.Valid()) return false;
  return ::setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1) == 0;
}

std::string PictureFolder() {
  const std::string folder = std::string(brov_test::BuildPath("test-pictures"));
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

}  // namespace testsupport
