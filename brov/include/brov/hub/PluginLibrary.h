#pragma once
// One plugin module named by the plugin lists: "*" for the host program, else a file beside
// the program. Loaded on demand; unloaded, with every type it registered, when the last use of
// its types is given back.
#include <cstdint>
#include <vector>

#include "brov/base/PString.h"
#include "brov/base/Result.h"

namespace Brov {

class PluginType;

class PluginLibrary {
 public:
  enum Results : uint32_t { RES_OK = 0, RES_LIBRARYNOTFOUND = 1, RES_ENTRYPOINTNOTFOUND = 2, RES_NOTSUPPORTED = 3 };
  static const ResultEntry kResults[];
  using Result = ResultClass<kResults, Results>;

  explicit PluginLibrary(const PString& name) : name_(name) {}
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;
  // Does not unload the module.
  virtual ~PluginLibrary() = default;

  // Loads the module and calls its entry: 0; 1 when the file cannot be loaded (or the module
  // failed before); 2 when it has no entry. Both failures are final.
  Result Load();
  // Destroys the module's types and releases the module.
  virtual void Unload();

  // Where a module name leads. The program's own folder is the only place modules come from.
  enum class Kind { Host, File, Refused };
  // Host for "*" and for names of programs (".exe"); File with the absolute path of the module
  // below the program's folder ("Foo" and "Foo.dll" are "Foo_7s.so"); Refused for absolute
  // names and names that climb out of that folder.
  static Kind ResolveName(const char* name, const char* programFolder, PString& path);

  const PString& GetName() const { return name_; }
  bool IsLoaded() const { return handle_ != nullptr; }
  bool IsFailed() const { return failed_; }
  int GetUseCount() const { return useCount_; }
  const std::vector<PluginType*>& GetTypes() const { return types_; }

 private:
  PString name_;
  int useCount_ = 0;
  std::vector<PluginType*> types_;
  void* handle_ = nullptr;
  bool failed_ = false;

  friend class PluginSystem;
  friend class PluginType;
};

}  // namespace Brov
