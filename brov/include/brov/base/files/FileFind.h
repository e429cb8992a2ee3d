#pragma once
// Brov::File::Find: lists the names that match a wildcard pattern, in one folder of the disk
// or in every folder and archive bound to a substitution name, each name reported once.
#include <set>
#include <string>

#include "brov/base/files/FilePath.h"
#include "brov/base/files/FileSub.h"

namespace Brov {

class File::Find : public File::Entry {
 public:
  Find();
  ~Find();
  Find(const Find&) = delete;
  Find& operator=(const Find&) = delete;

  // Starts a search (closing any earlier one); true when a first match is in the Entry fields.
  bool Open(const char* path);
  // Starts a search of a path relative to the named substitution; throws Brov::FileEx
  // "Open() Subst not found" when the name is not bound.
  bool Open(const char* path, const PString& subst);
  bool Next();
  void Close();
  // The folder joined with the current name; relative to the substitution for a search
  // through one.
  Path GetNameAndPath() const;

 private:
  struct Listing;
  bool Start(const char* path);
  bool Step();
  bool StartFolder(const char* folder);
  bool NextListed();
  void EndCurrent();

  int32_t handle_ = -1;  // folder listing open (0) or the archive cursor; -1 when none
  Path folder_;
  Path pattern_;
  FileSubCollection bindings_;  // still to be searched, newest first; each holds a user
  size_t nextBinding_ = 0;
  std::set<std::string> reported_;
  FileSub* current_ = nullptr;  // the archive being searched, holding a user
  Listing* listing_ = nullptr;
};

}  // namespace Brov
