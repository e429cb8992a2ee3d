// A fresh folder for one test (or one test program) below the temporary folder ($TMPDIR, or
// /tmp when it is not set), removed with everything in it when the object goes. Only the
// process that made the folder removes it, so a forked child that exits normally leaves the
// parent's files alone.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

class TempFolder {
 public:
  // The folder is named "<prefix>-XXXXXX" below TempBase().
  explicit TempFolder(const std::string& prefix = "zal-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // False when the folder could not be made (Path() is then empty).
  bool Valid() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // The path of a name inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string operator/(const std::string& name) const { return File(name); }

 private:
  std::string path_;
  pid_t owner_ = 0;
};

// $TMPDIR when it names a folder, else /tmp; without a trailing '/'.
std::string TempBase();

// Removes a file or a folder with everything in it; true when nothing is left.
bool RemoveAll(const std::string& path);

// Gives the test program a run-time folder of its own ($XDG_RUNTIME_DIR, where named objects
// and local sockets live) for its whole run, unless one is set already; removed at exit. Call
// it before the first named object is made (for example from a static initialiser).
bool UsePrivateRuntimeFolder();

// The one folder of the build tree where tests leave pictures for people to look at
// (<build>/test-pictures), made when missing.
std::string PictureFolder();

}  // namespace testsupport
