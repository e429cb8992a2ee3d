/*
 * Registers packages of vertex programs for the whole process and builds single programs from them
 * on request. RegisterBuiltInPrograms parses only a package's header and adds a record for each
 * name found, all sharing the package's text. FindVertexProgram picks a record, has
 * VertexProgramSource build the code with the caller's defines, and stores the program in made_,
 * so that an equal request gets the same object. The registry is independent of any manager, while
 * made_ belongs to one manager and its references are released in the destructor.
 */
#include "brov/gfx/VertexProgramManager.h"

#include <cstring>
#include <vector>

#include "brov/gfx/GfxLanguageQuickParser.h"
#include "brov/base/HashTable.h"
#include "brov/gfx/Display.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/gfx/VertexProgram.h"
#include "SkinningPrograms.h"
#include "VertexProgramSource.h"
#include "VertexTypeRegistry.h"

namespace Brov {

const ResultEntry VertexProgramManager::kResults[] = {
    {"RES_UNKNOWN", "Unknown vertex program manager error"},
    {"RES_NOT_FOUND", "Vertex program was not found"},
    {"RES_ALREADY_REGISTERED", "Vertex program has already been registered"},
    {"RES_NO_DATABASE", "No database has been defined for the vertex program"},
    {"RES_RESTORE_FAILED", "One or more of the vertex programs failed to be restored."},
    {"RES_COMPILE_FAILURE", "The VertexProgram failed to Compile."},
    {"RES_NOT_SUPPORTED", "Vertex programs are not supported on this platform"},
    {"RES_UNKNOWN_FAILURE", "Unknown VertexProgram failure."},
    {nullptr, nullptr},
};

namespace {

struct Package {
  PString name;
};

// The process-wide registry: the package table and the program list.
struct Registry {
  HashTable<Package*, NameKey<Package, &Package::name>> packages{VertexProgramManager::kPackageBuckets};
  VertexProgramManager::ProgramRecord* programs = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;

  // Keeps the order of registration, which decides the match when a search names no package.
  // Growing moves the records to a new array, so pointers into the old one become invalid.
  void Append(const PString& package, const PString& program, const char* text) {
    if (count == capacity) {
      const uint32_t grown = capacity + VertexProgramManager::kListStep;
      auto* bigger = new VertexProgramManager::ProgramRecord[grown];
      for (uint32_t i = 0; i < count; ++i) bigger[i] = std::move(programs[i]);
      delete[] programs;
      programs = bigger;
      capacity = grown;
    }
    programs[count++] = VertexProgramManager::ProgramRecord{package, program, text};
  }
  void Release() {
    delete[] programs;
    programs = nullptr;
    count = capacity = 0;
    // The table has to be emptied together with the list: a package left in it would be taken as
    // registered and skipped, although its records are gone.
    packages.DeleteAll();
  }
  ~Registry() { Release(); }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void VertexProgramManager::RegisterBuiltInPrograms(const PString& name, const char* text) {
  if (!name.GetNode() || !text) return;
  Registry& registry = TheRegistry();
  // A name is registered once; a later text under the same name is ignored.
  if (registry.packages.Find(name.GetNode()).GetPosition().item) return;
  const size_t length = std::strlen(text);
  // The file takes a 32-bit size, so a longer text is refused before the cast could cut its
  // length.
  if (length > UINT32_MAX) return;
  MemoryFile file(text, static_cast<uint32_t>(length), false, 0);
  GfxLanguageQuickParser parser(file);
  // Nothing has been stored yet, so a package whose header does not parse leaves no trace and can
  // be registered again.
  if (!parser.Parse(name.Text())) return;
  Package* package = new Package;
  package->name = name;
  registry.packages.Insert(package);
  const auto& names = parser.GetNames();
  // A package name given in parentheses in the header is among the parser's names, so it gets a
  // record as well.
  for (auto it = names.Begin(); it != names.End(); ++it) registry.Append(name, *it, text);
}

const VertexProgramManager::ProgramRecord* VertexProgramManager::GetPrograms() { return TheRegistry().programs; }
uint32_t VertexProgramManager::GetProgramCount() { return TheRegistry().count; }
uint32_t VertexProgramManager::GetProgramCapacity() { return TheRegistry().capacity; }
uint32_t VertexProgramManager::GetPackageCount() { return TheRegistry().packages.Count(); }

bool VertexProgramManager::IsPackageRegistered(const PString& name) {
  return name.GetNode() && TheRegistry().packages.Find(name.GetNode()).GetPosition().item;
}

void VertexProgramManager::ReleaseBuiltInPrograms() { TheRegistry().Release(); }

VertexProgramManager::VertexProgramManager(Display* display) : display_(display) {
  // Runs for every manager, but while the package is registered the call returns early.
  RegisterBuiltInPrograms("skinning", kSkinningPrograms);
}

VertexProgramManager::~VertexProgramManager() {
  for (auto& [key, program] : made_) {
    // Callers may still hold references to the program, so it is detached from the display before
    // the manager gives up its own.
    program->SetDisplay(nullptr);
    program->Release();
  }
}

VertexProgramManager::Result VertexProgramManager::FindVertexProgram(VertexProgram** out, const PString& package,
                                                                     const PString& name, const Define* defines,
                                                                     uint32_t defineCount) {
  // Cleared first, so a null program goes with every failure. The display is checked before the
  // arguments, so a missing name on an unsupported display reports RES_NOT_SUPPORTED.
  if (out) *out = nullptr;
  if (!display_ || !display_->CanUseVertexPrograms()) return RES_NOT_SUPPORTED;
  if (!out || name.Length() == 0) return RES_NOT_FOUND;
  const Registry& registry = TheRegistry();
  const ProgramRecord* record = nullptr;
  for (uint32_t i = 0; i < registry.count && !record; ++i) {
    const ProgramRecord& r = registry.programs[i];
    // An empty package name matches any package, and the first record registered wins.
    if (r.program == name && (package.Length() == 0 || r.package == package)) record = &r;
  }
  if (!record) return RES_NOT_FOUND;

  // The key: package, program and the defines in their order.
  std::string key = std::string(record->package.Text()) + '\n' + name.Text();
  // The key starts with the record's package, so a search without a package shares its entry with
  // one that names it. Package "skinning", program "P" and the define A=1 give "skinning", "P" and
  // "A=1", separated by line ends. The same defines in another order make another key and another
  // program.
  for (uint32_t i = 0; defines && i < defineCount; ++i) {
    key += '\n';
    key += defines[i].name ? defines[i].name : "";
    key += '=';
    key += defines[i].value ? defines[i].value : "";
  }
  auto found = made_.find(key);
  if (found != made_.end()) {
    found->second->AddReference();
    *out = found->second;
    return RES_OK;
  }

  std::string code, typeName;
  std::vector<VertexProgramSource::Define> list;
  for (uint32_t i = 0; defines && i < defineCount; ++i) list.push_back({defines[i].name, defines[i].value});
  // Only a successful build reaches made_, so after a failure the next request builds again.
  switch (VertexProgramSource::Build(record->text, name.Text(), list.data(), static_cast<uint32_t>(list.size()), code,
                                     typeName)) {
    case VertexProgramSource::BUILT: break;
    case VertexProgramSource::NO_PROGRAM_LINE: return RES_NOT_FOUND;
    case VertexProgramSource::FAILED: return RES_COMPILE_FAILURE;
  }
  // A source without a type name gets a null type.
  VertexType* type = typeName.empty() ? nullptr : VertexTypeRegistry::Get().Find(PString(typeName.c_str()));
  auto* program = new VertexProgram(type);
  program->SetSource(name, std::move(code));
  program->SetDisplay(display_);
  made_.emplace(std::move(key), program);
  // One reference stays with made_ until the destructor releases it; this second one belongs to
  // the caller.
  program->AddReference();
  *out = program;
  return RES_OK;
}

}  // namespace Brov
