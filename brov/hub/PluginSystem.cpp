/*
 * Finds plugin types by group and name or by class id, and loads the module that provides them on
 * demand. Text lists declare groups, types and their modules. CreateInstance searches the
 * registered types, then the listed entries, loads the entry's module, whose entry point
 * constructs types that register themselves, and searches again. Each type holds a reference on
 * the one registry, so the registry goes with its last type and last caller, and the next call
 * builds a new one from the lists. Uses are counted per module; at zero its types are destroyed
 * and its code is freed.
 */
#include "brov/hub/PluginSystem.h"

#include "brov/base/OS.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include "brov/base/files/File.h"
#include "brov/base/Options.h"
#include "brov/base/String.h"
#include "brov/base/SyncObject.h"
#include "brov/hub/Compress.h"
#include "brov/hub/DynamicLibrary.h"
#include "platform/Module.h"
#include "platform/PathScan.h"

namespace Brov {

const ResultEntry PluginSystem::kResults[] = {
    {"RES_PLUGINIDNOTFOUND", "Plugin id not found"},
    {"RES_PLUGINGROUPIDNOTFOUND", "Plugin group id not found"},
    {"RES_PLUGINNAMENOTFOUND", "Plugin name not found"},
    {"RES_PLUGINLIBRARYNOTFOUND", "Plugin has no library associated or library was not found"},
    {nullptr, nullptr},
};

const UId kCompressGroupId("8DBDFEB0-52F4-4c1b-BA91-6A7B1CCC6D3E");
const UId kResourceFactoryGroupId("4C414E80-BBDA-11d4-9AD7-0001025364B8");

// The kernel module's own plugin types (the compressors), made when module "*" is loaded.
void RegisterKernelPlugins();

namespace {

constexpr unsigned kBuckets = 97;
const char kListFile[] = "plugins.ini";

// The registry lock lives for the whole process: types may be destroyed during static
// destruction, after any ordinary static object has gone.
CriticalSection& RegistryLock() {
  // The lock must allow nested locking by one thread: CreateInstance holds it while the calls
  // beneath it take it again.
  static CriticalSection* lock = new CriticalSection("PluginSystem");
  return *lock;
}

// State that outlives any single registry: a registry comes and goes with its references, while
// these settings stay for the next one.
struct Globals {
  PluginSystem* registry = nullptr;
  void (*staticList)() = nullptr;
  std::vector<void (*)()> moduleFunctions;
  // Only the pointer is kept, so the object must live until SetOptions replaces it.
  const Options* options = nullptr;
  std::string programFolder;  // empty: the folder of the program file
};
// Never freed, for the same reason as the lock: type destructors still read it during static
// destruction.
Globals& G() {
  static Globals* g = new Globals;
  return *g;
}

unsigned IdKey(const UId& id) { return id.HashKey() % kBuckets; }
// Hashes the node's address and not the text, so name lookup works only while equal names share
// one node.
unsigned NameKey(const PString& name) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(name.GetNode()) % kBuckets);
}

// Entries of one name stand together; the newest of a name comes first.
template <class T>
void InsertByName(std::vector<T*>& bucket, T* item) {
  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if ((*it)->GetName() == item->GetName()) {
      // With a bucket of A1, B1, a new A2 goes before A1, so FindType meets A2 first and a later
      // type hides an earlier one of the same name and group.
      bucket.insert(it, item);
      return;
    }
  }
  bucket.push_back(item);
}

template <class T>
void EraseItem(std::vector<T*>& list, const T* item) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == item) {
      list.erase(it);
      return;
    }
  }
}

// Gives "/opt/app" for "/opt/app/run", "/" for "/run", and an empty string when there is no slash.
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash == 0 ? 1 : slash);
}

// A path that cannot be resolved, such as one that does not exist, comes back unchanged, so
// comparisons still have something to compare.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  return path;
}

bool FileExists(const std::string& path) { return !File::Exists(path.c_str()).Failed(); }

// Splits a list value at ':'; at most max fields, the last one taking the rest.
std::vector<std::string> SplitFields(const char* text, size_t max) {
  std::vector<std::string> fields;
  const char* p = text;
  // One place is kept for the rest: "a:b:c:d" with max 3 gives "a", "b" and "c:d". Empty text
  // gives one empty field, so the result is never empty.
  while (fields.size() + 1 < max) {
    const char* colon = std::strchr(p, ':');
    if (!colon) break;
    fields.emplace_back(p, colon - p);
    p = colon + 1;
  }
  fields.emplace_back(p);
  return fields;
}

std::string KernelModuleFolder() {
  // The address of a function in this code tells which module file the kernel was loaded from.
  std::string kernel = platform::ModuleFileOf(reinterpret_cast<const void*>(&RegistryLock));
  std::string program = platform::ProgramFile();
  // Linked into the program itself there is no kernel module: the program's folder stands in.
  if (kernel.empty() || RealPath(kernel) == RealPath(program)) return FolderOf(program);
  return FolderOf(kernel);
}

}  // namespace

// Registry tables: 97 buckets each.
struct PluginSystem::Tables {
  std::vector<PluginRemapEntry> remaps[kBuckets];
  std::vector<PluginRemapEntry> remapList;
  // The type tables own nothing; a type takes itself out in its destructor. The entries and
  // modules lists below own their records, which the registry's destructor deletes.
  std::vector<PluginType*> typesById[kBuckets];
  std::vector<PluginType*> typesByName[kBuckets];
  std::vector<PluginListEntry*> entriesById[kBuckets];
  std::vector<PluginListEntry*> entriesByName[kBuckets];
  std::vector<PluginListEntry*> entries;
  std::vector<PluginLibrary*> modules;
};

// Name-bucket insertion needs the name of list entries under the same member name as types.
namespace {
void InsertEntryByName(std::vector<PluginListEntry*>& bucket, PluginListEntry* entry) {
  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if ((*it)->name == entry->name) {
      bucket.insert(it, entry);
      return;
    }
  }
  bucket.push_back(entry);
}
}  // namespace

PluginSystem::PluginSystem() : tables_(new Tables) {}

// No type is left in the tables when the last reference goes, because each registered type holds a
// reference of its own until it has been unregistered.
PluginSystem::~PluginSystem() {
  if (G().registry == this) G().registry = nullptr;
  for (PluginListEntry* e : tables_->entries) delete e;
  // Modules stay loaded; only their records go.
  for (PluginLibrary* m : tables_->modules) delete m;
  delete tables_;
}

PluginSystem* PluginSystem::Get() { return G().registry; }
void PluginSystem::Lock() { RegistryLock().Lock(); }
void PluginSystem::Unlock() { RegistryLock().Unlock(); }

void PluginSystem::SetStaticPluginList(void (*list)()) {
  RegistryLock().Lock();
  G().staticList = list;
  RegistryLock().Unlock();
}

void PluginSystem::SetProgramFolder(const char* folder) {
  RegistryLock().Lock();
  // Null clears the override. The loop below turns "/opt/app//" into "/opt/app" but leaves a lone
  // "/" as it is.
  G().programFolder = folder ? folder : "";
  while (G().programFolder.size() > 1 && G().programFolder.back() == '/') G().programFolder.pop_back();
  RegistryLock().Unlock();
}

PString PluginSystem::GetProgramFolder() {
  RegistryLock().Lock();
  std::string folder = G().programFolder;
  RegistryLock().Unlock();
  if (folder.empty()) folder = FolderOf(platform::ProgramFile());
  return PString(folder.c_str());
}

// The options are consulted only while a registry loads its lists, so a change made later waits
// for the next registry.
void PluginSystem::SetOptions(const Options* options) {
  RegistryLock().Lock();
  G().options = options;
  RegistryLock().Unlock();
}

// Returns the registry with one reference for the caller, who must call Release. A new registry
// already starts with that reference, so only an existing one is counted up.
PluginSystem* PluginSystem::Acquire() {
  PluginSystem* registry = G().registry;
  if (registry) {
    registry->AddReference();
    return registry;
  }
  registry = new PluginSystem;
  // Published before the lists are loaded: the static plugin list may construct types, whose
  // constructors call Acquire and must get this registry instead of starting another.
  G().registry = registry;
  registry->LoadPluginLists();
  return registry;
}

void PluginSystem::LoadPluginLists() {
  Options options;
  std::string kernelList, programList;
  {
    RegistryLock().Lock();
    std::string override = G().programFolder;
    RegistryLock().Unlock();
    std::string programFolder = override.empty() ? FolderOf(platform::ProgramFile()) : override;
    std::string kernelFolder = override.empty() ? KernelModuleFolder() : override;
    kernelList = kernelFolder + "/" + kListFile;
    programList = programFolder + "/" + kListFile;
  }
  // Lists come from the kernel module's folder and the program's folder only; a list in the
  // current folder could name modules that are not the program's own.
  if (FileExists(kernelList)) options.LoadFile(kernelList.c_str());
  // When both folders are the same, as with a program folder override, the list is read once;
  // otherwise each of its entries would be added twice.
  if (RealPath(programList) != RealPath(kernelList) && FileExists(programList))
    options.LoadFile(programList.c_str());
  options.Parse(kBuiltInPluginList);

  RegistryLock().Lock();
  const Options* osOptions = G().options;
  RegistryLock().Unlock();
  // Without options handed in, the program's OS object has them once it exists.
  if (!osOptions && OS::Get()) osOptions = OS::Get()->GetOptions();
  if (osOptions && osOptions->IsSet("AutoPlugin")) {
    // Scan of the program's own folder for modules that carry a list of their own.
    std::string folder = std::string(GetProgramFolder());
    if (DIR* dir = opendir(folder.c_str())) {
      std::vector<std::string> names;
      while (dirent* d = readdir(dir)) {
        size_t n = std::strlen(d->d_name);
        // The length test keeps the comparison inside the name and also drops a file called just
        // ".so".
        if (n > 3 && std::strcmp(d->d_name + n - 3, ".so") == 0) names.emplace_back(d->d_name);
      }
      closedir(dir);
      // readdir promises no order; sorting makes the lists come in the same order on each run.
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        struct stat st;
        // lstat does not follow links, so a symbolic link to a module is passed over along with
        // folders.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        DynamicLibrary module;
        if (!module.Load(path.c_str())) continue;
        void* symbol = nullptr;
        if (module.GetSymbol(&symbol, "PluginList")) {
          using ListFunction = const char** (*)();
          const char** texts = reinterpret_cast<ListFunction>(symbol)();
          // A null text ends the array, and 4096 bounds the loop if that end is absent. The texts
          // may lie in the module's memory, so they are parsed before it is unloaded.
          for (int i = 0; texts && texts[i] && i < 4096; ++i) options.Parse(texts[i]);
        }
        module.Unload();
      }
    }
  }
  // Entries must be in the tables before the static list runs, because RegisterType takes a new
  // type's module from its entry.
  ReadLists(options);
  RunStaticPluginList();
}

void PluginSystem::AddModulePlugins(void (*function)()) {
  if (!function) return;
  RegistryLock().Lock();
  G().moduleFunctions.push_back(function);
  RegistryLock().Unlock();
}

// Takes out each copy of the function; AddModulePlugins does not check for duplicates, so one
// added twice would run twice.
void PluginSystem::RemoveModulePlugins(void (*function)()) {
  RegistryLock().Lock();
  auto& list = G().moduleFunctions;
  list.erase(std::remove(list.begin(), list.end(), function), list.end());
  RegistryLock().Unlock();
}

// Looks only at types registered now: it neither builds a registry nor loads a module, and answers
// false when there is no registry.
bool PluginSystem::IsRegistered(const UId& groupId, const PString& name) {
  RegistryLock().Lock();
  bool found = false;
  if (PluginSystem* registry = G().registry) {
    const UId gid = registry->Remap(groupId);
    for (PluginType* t : registry->tables_->typesByName[NameKey(name)])
      if (t->name_ == name && t->IsInGroup(gid)) found = true;
  }
  RegistryLock().Unlock();
  return found;
}

void PluginSystem::RunStaticPluginList() {
  RegistryLock().Lock();
  void (*list)() = G().staticList;
  RegistryLock().Unlock();
  if (list) list();
}

// Turns the collected option values into entries. The forms are name:id[:parent] for groups,
// module:name:id[:group] for plugins and source:target for remaps. Groups are read first so that
// plugins can find theirs. A value with too few fields or an undeclared parent is skipped.
void PluginSystem::ReadLists(Options& options) {
  String value;
  options.ResetValues("PluginGroup", ",");
  while (options.GetNextValue("PluginGroup", value)) {
    std::vector<std::string> f = SplitFields(value.Text(), 3);
    if (f.size() < 2) continue;
    PluginListEntry* parent = nullptr;
    if (f.size() == 3 && !f[2].empty()) {
      parent = const_cast<PluginListEntry*>(FindEntry(UId(f[2].c_str())));
      if (!parent) continue;  // a parent must be declared before its children
    }
    auto* e = new PluginListEntry;
    e->name = PString(f[0].c_str());
    e->id = UId(f[1].c_str());
    e->parent = parent;
    e->group = true;
    if (parent) parent->children.push_back(e);
    tables_->entries.push_back(e);
    // For a duplicate id the first entry read wins, as FindEntry walks from the front; in the name
    // buckets the last one read comes first.
    tables_->entriesById[IdKey(e->id)].push_back(e);
    InsertEntryByName(tables_->entriesByName[NameKey(e->name)], e);
  }
  options.ResetValues("Plugin", ",");
  while (options.GetNextValue("Plugin", value)) {
    std::vector<std::string> f = SplitFields(value.Text(), 4);
    if (f.size() < 3) continue;
    PluginListEntry* group = nullptr;
    if (f.size() == 4 && !f[3].empty()) {
      group = const_cast<PluginListEntry*>(FindEntry(UId(f[3].c_str())));
      if (!group) continue;
    }
    auto* e = new PluginListEntry;
    e->name = PString(f[1].c_str());
    e->id = UId(f[2].c_str());
    e->parent = group;
    // Makes or finds a record and loads nothing yet. Entries that name the same module share the
    // record, and so its use count and failure mark.
    e->module = FindModule(PString(f[0].c_str()));
    if (group) group->children.push_back(e);
    tables_->entries.push_back(e);
    tables_->entriesById[IdKey(e->id)].push_back(e);
    InsertEntryByName(tables_->entriesByName[NameKey(e->name)], e);
  }
  options.ResetValues("PluginRemap", ",");
  while (options.GetNextValue("PluginRemap", value)) {
    std::vector<std::string> f = SplitFields(value.Text(), 2);
    if (f.size() < 2) continue;
    PluginRemapEntry r{UId(f[0].c_str()), UId(f[1].c_str())};
    tables_->remaps[IdKey(r.source)].push_back(r);
    tables_->remapList.push_back(r);
  }
}

PluginLibrary* PluginSystem::FindModule(const PString& name) {
  for (PluginLibrary* m : tables_->modules)
    if (m->name_ == name) return m;
  auto* m = new PluginLibrary(name);
  tables_->modules.push_back(m);
  return m;
}

const PluginListEntry* PluginSystem::FindEntry(const UId& id) const {
  for (PluginListEntry* e : tables_->entriesById[IdKey(id)])
    if (e->id == id) return e;
  return nullptr;
}

namespace {
// Starts at the parent, so an entry is not in its own group, but it is in each group above it. An
// entry declared without a group can be found by id only.
bool EntryInGroup(const PluginListEntry* e, const UId& groupId) {
  for (const PluginListEntry* p = e->parent; p; p = p->parent)
    if (p->id == groupId) return true;
  return false;
}
}  // namespace

const PluginListEntry* PluginSystem::FindEntry(const PString& name, const UId& groupId) const {
  for (PluginListEntry* e : tables_->entriesByName[NameKey(name)])
    if (e->name == name && EntryInGroup(e, groupId)) return e;
  return nullptr;
}

const std::vector<PluginRemapEntry>& PluginSystem::GetRemaps() const { return tables_->remapList; }
const std::vector<PluginListEntry*>& PluginSystem::GetEntries() const { return tables_->entries; }

// Adds no reference, applies no remap and loads no module.
PluginType* PluginSystem::FindRegistered(const UId& classId) const {
  for (PluginType* t : tables_->typesById[IdKey(classId)])
    if (t->classId_ == classId) return t;
  return nullptr;
}

// Follows one step: with A to B and B to C, A gives B. The first remap read for a source wins.
// Without one the argument itself is returned, so the reference must not outlive it.
const UId& PluginSystem::Remap(const UId& id) const {
  for (const PluginRemapEntry& r : tables_->remaps[IdKey(id)])
    if (r.source == id) return r.target;
  return id;
}

PluginSystem::Result PluginSystem::FindGroup(PluginGroup** out, const UId& groupId) {
  for (PluginType* t : tables_->typesById[IdKey(groupId)]) {
    if (t->classId_ != groupId) continue;
    if (auto* g = dynamic_cast<PluginGroup*>(t)) {
      g->AddReference();
      *out = g;
      return RES_OK;
    }
  }
  // Group objects are made from their entries on first need. The constructor calls FindGroup for
  // the parent in turn, so the whole chain above comes into being with it.
  for (PluginListEntry* e : tables_->entriesById[IdKey(groupId)]) {
    if (e->id != groupId || !e->group) continue;
    *out = new PluginGroup(e->name, e->id, e->parent ? e->parent->id : UId());
    return RES_OK;
  }
  return RES_PLUGINIDNOTFOUND;
}

// The module comes from the list entry with the type's class id, not from the code being run. A
// type without an entry is registered with no module, and the searches will not hand it out.
void PluginSystem::RegisterType(PluginType* type) {
  const PluginListEntry* e = FindEntry(type->classId_);
  type->module_ = e ? e->module : nullptr;
  if (type->module_) type->module_->types_.push_back(type);
  InsertByName(tables_->typesByName[NameKey(type->name_)], type);
  tables_->typesById[IdKey(type->classId_)].push_back(type);
}

// Works out the same buckets as RegisterType, so a type's name and class id must not change while
// it is registered.
void PluginSystem::UnregisterType(PluginType* type) {
  EraseItem(tables_->typesById[IdKey(type->classId_)], type);
  EraseItem(tables_->typesByName[NameKey(type->name_)], type);
}

PluginSystem::Result PluginSystem::FindType(PluginType** out, const UId& groupId, const PString& name) {
  for (PluginType* t : tables_->typesByName[NameKey(name)]) {
    if (t->name_ != name || !t->IsInGroup(groupId)) continue;
    // A type found by name may be remapped to another class. If the target cannot be had, even by
    // loading its module, the type found is used after all.
    const UId& target = Remap(t->classId_);
    if (target != t->classId_) {
      PluginType* remapped = nullptr;
      if (!FindTypeById(&remapped, target, true).Failed()) {
        *out = remapped;
        return RES_OK;
      }
    }
    // Uses are counted on the module record, so a type without one could not be kept alive for the
    // caller.
    if (!t->module_) return RES_PLUGINLIBRARYNOTFOUND;
    t->AddReference();
    *out = t;
    return RES_OK;
  }
  return RES_PLUGINNAMENOTFOUND;
}

namespace {
// A module that was loaded for a search that then failed goes again, unless its types are in
// use: unloading destroys them, and the host's types may be held elsewhere.
void UnloadIfUnused(PluginLibrary* module) {
  if (module->GetUseCount() == 0) module->Unload();
}
}  // namespace

PluginSystem::Result PluginSystem::FindTypeById(PluginType** out, const UId& classId, bool remap) {
  const UId id = remap ? Remap(classId) : classId;
  for (PluginType* t : tables_->typesById[IdKey(id)]) {
    if (t->classId_ != id) continue;
    if (!t->module_) return RES_PLUGINLIBRARYNOTFOUND;
    t->AddReference();
    *out = t;
    return RES_OK;
  }
  PluginListEntry* e = const_cast<PluginListEntry*>(FindEntry(id));
  // Loads a module for this id only if it has not failed, is not loaded, and has not already been
  // loaded for this entry in vain. Either mark lasts as long as the registry.
  if (e && !e->tried && e->module && !e->module->failed_ && !e->module->IsLoaded()) {
    PluginLibrary* module = e->module;
    if (!module->Load().Failed()) {
      // The id is remapped already, so the second search must not remap it again.
      if (!FindTypeById(out, id, false).Failed()) return RES_OK;
      e->tried = true;
      UnloadIfUnused(module);
    }
  }
  return RES_PLUGINIDNOTFOUND;
}

// On success the caller owns one reference and returns it with ReleaseReference; on failure the
// output is left untouched.
PluginSystem::Result PluginSystem::CreateInstance(PluginType** out, const UId& groupId, const PString& name) {
  RegistryLock().Lock();
  PluginSystem* registry = Acquire();
  const UId gid = registry->Remap(groupId);
  Result result = registry->FindType(out, gid, name);
  if (result.Failed()) {
    const PluginListEntry* e = registry->FindEntry(name, gid);
    // A module that is already loaded has registered what it offers, so loading it again could not
    // bring the name.
    if (!e || !e->module || e->module->failed_ || e->module->IsLoaded()) {
      result = RES_PLUGINNAMENOTFOUND;
    } else if (e->module->Load().Failed()) {
      result = RES_PLUGINLIBRARYNOTFOUND;
    } else {
      PluginLibrary* module = e->module;
      result = registry->FindType(out, gid, name);
      if (result.Failed()) UnloadIfUnused(module);
    }
  }
  registry->Release();
  RegistryLock().Unlock();
  return result;
}

PluginSystem::Result PluginSystem::CreateInstanceById(PluginType** out, const UId& classId) {
  RegistryLock().Lock();
  PluginSystem* registry = Acquire();
  Result result = registry->FindTypeById(out, classId, true);
  registry->Release();
  RegistryLock().Unlock();
  return result;
}

// Returns an initialized instance for the caller to release, or null when the type is not found,
// is no compressor factory, or Init fails.
Compress* PluginSystem::CreateInstanceOf(const PString& name) {
  PluginType* type = nullptr;
  if (CreateInstance(&type, kCompressGroupId, name).Failed()) return nullptr;
  Compress* instance = nullptr;
  if (auto* factory = dynamic_cast<CompressFactory*>(type)) {
    instance = factory->CreateCompress();
    if (instance && !instance->Init()) {
      // Released while the type is still referenced, so the code of the instance's destructor
      // stays loaded while it runs.
      instance->Release();
      instance = nullptr;
    }
  }
  // From here the instance's own reference on its factory, taken when the factory assigned itself,
  // keeps the module loaded.
  type->ReleaseReference();
  return instance;
}

// ---- plugin types ---------------------------------------------------------------------------

PluginType::PluginType(const PString& name, const UId& classId, const UId& groupId)
    : classId_(classId), name_(name) {
  PluginSystem* registry = PluginSystem::Acquire();
  // A type whose group is unknown is still registered, but without a group no search by group and
  // name will find it.
  if (!groupId.IsZero()) {
    PluginGroup* group = nullptr;
    if (!registry->FindGroup(&group, groupId).Failed()) {
      group_ = group;
      group->members_.push_back(this);
    }
  }
  // Comes after the group is set, since a search that met the type earlier would find it in no
  // group.
  registry->RegisterType(this);
}

PluginType::~PluginType() {
  RegistryLock().Lock();
  if (PluginGroup* group = group_) {
    EraseItem(group->members_, static_cast<PluginType*>(this));
    group_ = nullptr;
    // May delete the group, which then gives up its own hold on the registry; this type's hold,
    // released last, keeps the registry alive meanwhile.
    group->ReleaseReference();
  }
  // Unload clears the module pointer before deleting a type, so this step is for types deleted in
  // other ways.
  if (module_) EraseItem(module_->types_, static_cast<PluginType*>(this));
  if (PluginSystem* registry = G().registry) {
    registry->UnregisterType(this);
    registry->Release();
  }
  RegistryLock().Unlock();
}

bool PluginType::IsInGroup(const UId& groupId) const {
  for (const PluginType* g = group_; g; g = g->group_)
    if (g->classId_ == groupId) return true;
  return false;
}

// Counts the use on the module, so a reference to one type keeps all types of that module in
// place.
void PluginType::AddReference() const {
  RegistryLock().Lock();
  if (module_) ++module_->useCount_;
  RegistryLock().Unlock();
}

// The last release unloads the module, which deletes this very type. Nothing may touch a member
// after that; the unlock does not.
void PluginType::ReleaseReference() const {
  RegistryLock().Lock();
  // A use count never goes below zero; an extra release is ignored.
  if (module_ && module_->useCount_ > 0 && --module_->useCount_ == 0) module_->Unload();
  RegistryLock().Unlock();
}

PluginGroup::PluginGroup(const PString& name, const UId& groupId, const UId& parentId)
    : PluginType(name, groupId, parentId) {}

// Groups have a count of their own and no need of a module: each member holds one reference, and
// the last release deletes the group.
void PluginGroup::AddReference() const {
  RegistryLock().Lock();
  ++useCount_;
  RegistryLock().Unlock();
}

void PluginGroup::ReleaseReference() const {
  RegistryLock().Lock();
  if (useCount_ > 0 && --useCount_ == 0) delete this;
  RegistryLock().Unlock();
}

PluginTypeHandle::PluginTypeHandle(const UId& groupId, const PString& name) {
  PluginType* type = nullptr;
  PluginSystem::Result result = PluginSystem::CreateInstance(&type, groupId, name);
  result_ = static_cast<int>(result.Code());
  // After a failure there is no type to release, and the code stored above tells why.
  if (!result.Failed()) type_ = type;
}

PluginTypeHandle::~PluginTypeHandle() {
  if (type_) type_->ReleaseReference();
}

// ---- modules --------------------------------------------------------------------------------

const ResultEntry PluginLibrary::kResults[] = {
    {"RES_LIBRARYNOTFOUND", "Plugin library not found"},
    {"RES_ENTRYPOINTNOTFOUND", "Plugin library has no entry point"},
    {"RES_NOTSUPPORTED", "Dynamic loading not supported"},
    {nullptr, nullptr},
};

// Turns a listed module name into a file path below the program's folder. With the folder
// "/opt/app", "net/codec.dll" becomes "/opt/app/net/codec_7s.so". Empty names, absolute paths and
// drive letters are refused.
PluginLibrary::Kind PluginLibrary::ResolveName(const char* name, const char* programFolder, PString& path) {
  path = PString();
  if (!name || !*name) return Kind::Refused;
  if (std::strcmp(name, "*") == 0) return Kind::Host;
  std::string n(name);
  platform::ForwardSlashes(n);
  if (n[0] == '/' || (n.size() >= 2 && n[1] == ':')) return Kind::Refused;
  // No component may climb out of the program's folder.
  size_t start = 0;
  // The bound includes the end of the name so that "net/" yields an empty last part, which is
  // refused.
  while (start <= n.size()) {
    size_t end = n.find('/', start);
    if (end == std::string::npos) end = n.size();
    std::string part = n.substr(start, end - start);
    if (part == ".." || (end == n.size() && part.empty())) return Kind::Refused;
    start = end + 1;
  }
  size_t slash = n.find_last_of('/');
  size_t dot = n.find_last_of('.');
  std::string ext;
  // A dot counts only after the last slash: "v1.2/codec" has no extension.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext = n.substr(dot + 1);
  if (strcasecmp(ext.c_str(), "exe") == 0) {
    path = PString((n.substr(0, dot) + "_7s.exe").c_str());
    return Kind::Host;  // a program module is the running program here
  }
  if (strcasecmp(ext.c_str(), "dll") == 0) n.resize(dot);
  std::string folder = programFolder ? programFolder : "";
  // Only "dll" was cut off; another extension stays, so "codec.so" ends in "codec.so_7s.so".
  path = PString((folder + "/" + n + "_7s.so").c_str());
  return Kind::File;
}

// Success means that the entry point ran, not that a given type exists, so callers search again. A
// failure is remembered, and later calls fail at once.
PluginLibrary::Result PluginLibrary::Load() {
  if (failed_) return RES_LIBRARYNOTFOUND;
  PString path;
  PString folder = PluginSystem::GetProgramFolder();
  Kind kind = ResolveName(name_.Text(), folder.Text(), path);
  if (kind == Kind::Refused) {
    failed_ = true;
    return RES_LIBRARYNOTFOUND;
  }
  if (kind == Kind::Host) {
    handle_ = platform::ProgramModule();
    if (!handle_) {
      failed_ = true;
      return RES_LIBRARYNOTFOUND;
    }
    bool provided = false;
    if (name_ == "*") {
      // The host module holds the kernel's own types and the host's built-in table.
      bool empty = types_.empty();
      // Adds a type to this module, so whether it was empty had to be noted first. The host's list
      // runs again only if its types are gone, as after an Unload; otherwise they would be made
      // twice.
      RegisterKernelPlugins();
      provided = true;
      RegistryLock().Lock();
      void (*list)() = G().staticList;
      RegistryLock().Unlock();
      if (empty && list) list();
      // The engine modules' own types; their makers skip names registered already.
      RegistryLock().Lock();
      // Runs from a copy, so a function that adds or removes module functions does not disturb the
      // loop.
      const std::vector<void (*)()> functions = G().moduleFunctions;
      RegistryLock().Unlock();
      for (void (*function)() : functions) function();
    }
    using Entry = void (*)();
    if (void* entry = platform::FindSymbol(handle_, "BrovGetPlugins")) {
      reinterpret_cast<Entry>(entry)();
      return RES_OK;
    }
    // For "*" the entry point is optional; a program module named by an "exe" name must have one.
    if (provided) return RES_OK;
    handle_ = nullptr;
    failed_ = true;
    return RES_ENTRYPOINTNOTFOUND;
  }
  handle_ = platform::LoadModule(path.Text());
  if (!handle_) {
    failed_ = true;
    return RES_LIBRARYNOTFOUND;
  }
  using Entry = void (*)();
  void* entry = platform::FindSymbol(handle_, "BrovGetPlugins");
  if (!entry) {
    platform::FreeModule(handle_);
    handle_ = nullptr;
    failed_ = true;
    return RES_ENTRYPOINTNOTFOUND;
  }
  reinterpret_cast<Entry>(entry)();
  return RES_OK;
}

// Drops all uses and destroys the module's types. The failure mark is not set, so a later Load can
// bring the module back.
void PluginLibrary::Unload() {
  RegistryLock().Lock();
  // Destroying the last types frees the registry, and this record with it: the registry is
  // held until the module is done.
  PluginSystem* registry = PluginSystem::Get();
  if (registry) registry->AddReference();
  void* handle = handle_;
  handle_ = nullptr;
  useCount_ = 0;
  while (!types_.empty()) {
    PluginType* type = types_.back();
    types_.pop_back();
    // Keeps the destructor from touching the list being emptied here.
    type->module_ = nullptr;
    delete type;
  }
  // Must follow the deletions, since the types' destructors may be code in the module.
  if (handle) platform::FreeModule(handle);  // the program's own handle is never freed
  // May delete this record, so no member is used from here on.
  if (registry) registry->Release();
  RegistryLock().Unlock();
}

}  // namespace Brov
