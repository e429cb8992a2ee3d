#pragma once
// The engine's plugin registry. It reads the plugin lists (groups, plugins with the module that
// holds them, and remaps between class identifiers), keeps every constructed plugin type
// findable by class identifier and by name, and loads a module on demand when a caller asks for
// a type that only a list names.
//
// List syntax (option texts, one value per line, fields split at ':'):
//   +PluginGroup=name:groupId[:parentGroupId]
//   +Plugin=module:name:classId[:groupId]
//   +PluginRemap=sourceId:targetId
#include <cstdint>
#include <vector>

#include "brov/base/PString.h"
#include "brov/base/ReferenceCount.h"
#include "brov/base/Result.h"
#include "brov/hub/PluginGroup.h"
#include "brov/hub/PluginLibrary.h"
#include "brov/hub/PluginType.h"
#include "brov/hub/UId.h"

namespace Brov {

class Compress;
class Options;

// One accepted group or plugin line.
struct PluginListEntry {
  PString name;
  UId id;                            // group identifier or class identifier
  PluginListEntry* parent = nullptr;  // parent group, or the plugin's group
  PluginLibrary* module = nullptr;    // a plugin's module; null for groups
  std::vector<PluginListEntry*> children;
  bool group = false;
  bool tried = false;  // loading the module did not produce the class
};

struct PluginRemapEntry {
  UId source;
  UId target;
};

// The group of compressors; "LZSS" is the built-in one.
extern const UId kCompressGroupId;
// The group of resource factories, named by file-name extension.
extern const UId kResourceFactoryGroupId;

// The registry's built-in plugin list.
extern const char* const kBuiltInPluginList;

class PluginSystem : public ReferenceCount {
 public:
  enum Results : uint32_t {
    RES_OK = 0,
    RES_PLUGINIDNOTFOUND = 1,
    RES_PLUGINGROUPIDNOTFOUND = 2,
    RES_PLUGINNAMENOTFOUND = 3,
    RES_PLUGINLIBRARYNOTFOUND = 4,
  };
  static const ResultEntry kResults[];
  using Result = ResultClass<kResults, Results>;

  // 0 with the type in out and one use of its module taken; 3 when no type or list entry of
  // that name is in the group (or the entry's module failed before or is loaded already); 4
  // when the type has no module or the entry's module fails to load.
  static Result CreateInstance(PluginType** out, const UId& groupId, const PString& name);
  // By class identifier: 0 with one use taken; 4 for a registered type without module; 1
  // otherwise.
  static Result CreateInstanceById(PluginType** out, const UId& classId);
  // A new compressor of the named type of group Compress, or null (also when it is unusable).
  static Compress* CreateInstanceOf(const PString& name);

  // Installs the host's built-in plugin table: a function that constructs the host's own
  // types. It runs each time the registry is created, after the lists, and when module "*" is
  // loaded while it holds no types. Null removes it.
  static void SetStaticPluginList(void (*list)());
  // Functions that engine modules add as they start, each constructing the module's own
  // types: they run whenever module "*" loads, after the kernel's types and the host's table.
  // A module that goes away removes its function.
  static void AddModulePlugins(void (*function)());
  static void RemoveModulePlugins(void (*function)());
  // Whether a type of that name is registered in the group now (no module is loaded to find
  // one).
  static bool IsRegistered(const UId& groupId, const PString& name);

  // The folder the registry treats as the program's own: plugin lists and modules are read
  // from it only. Empty (the default) means the folder of the program file; a host whose
  // plug-ins lie elsewhere, and tests, set another.
  static void SetProgramFolder(const char* folder);
  static PString GetProgramFolder();

  // The options whose "AutoPlugin" switch enables the module scan; null turns it off.
  static void SetOptions(const Options* options);

  // The registry, or null when none exists now (no type and no search in progress).
  static PluginSystem* Get();
  // The registry lock; CreateInstance, type destruction and the module use counts enter it.
  static void Lock();
  static void Unlock();

  // 0 with a group (an existing one with one more use, or a new one from its list entry); 1
  // when neither exists.
  Result FindGroup(PluginGroup** out, const UId& groupId);
  void RegisterType(PluginType* type);
  void UnregisterType(PluginType* type);
  // Reads the lists into the registry's tables.
  void LoadPluginLists();

  // List entries: by identifier (the first listed), by name within a group (the last listed).
  const PluginListEntry* FindEntry(const UId& id) const;
  const PluginListEntry* FindEntry(const PString& name, const UId& groupId) const;
  const std::vector<PluginRemapEntry>& GetRemaps() const;
  const std::vector<PluginListEntry*>& GetEntries() const;  // in list order
  // Registered types of a class identifier (the first registered first).
  PluginType* FindRegistered(const UId& classId) const;

 private:
  PluginSystem();
  ~PluginSystem() override;

  struct Tables;
  static PluginSystem* Acquire();  // the registry with one more reference, made when missing
  void ReadLists(Options& options);
  Result FindType(PluginType** out, const UId& groupId, const PString& name);
  Result FindTypeById(PluginType** out, const UId& classId, bool remap);
  const UId& Remap(const UId& id) const;
  PluginLibrary* FindModule(const PString& name);
  void RunStaticPluginList();

  Tables* tables_;

  friend class PluginType;
  friend class PluginLibrary;
};

// Holds one plugin type found by group and name.
class PluginTypeHandle {
 public:
  PluginTypeHandle(const UId& groupId, const PString& name);
  ~PluginTypeHandle();
  PluginTypeHandle(const PluginTypeHandle&) = delete;
  PluginTypeHandle& operator=(const PluginTypeHandle&) = delete;

  PluginType* Get() const { return type_; }
  int GetResult() const { return result_; }

 private:
  PluginType* type_ = nullptr;
  int result_ = 0;
};

}  // namespace Brov
