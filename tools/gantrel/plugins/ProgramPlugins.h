#pragma once
// The program's plugin table: the simulator's material plugins and mesh resource types that
// the engine learns of through the program's exported BrovGetPlugins. Each row's maker (the
// material and mesh code supplies them) constructs the object, which registers itself with the
// engine's plugin registry; the program keeps no pointer to it. A row without a maker yet is
// skipped with a log line.
#include <cstddef>

namespace Brov {
class PString;
class UId;
}  // namespace Brov

namespace gantrel {

struct ProgramPluginRow {
  using Maker = void (*)(const Brov::PString& name, const Brov::UId& classId, const Brov::UId& groupId);
  const char* object;   // what the row makes, for the log
  const char* name;
  const char* classId;  // null: the plugin's own, known to its maker
  bool resourceType;    // a resource factory (group kResourceFactoryGroupId)
};

// The eight rows, in the order they are made.
inline constexpr size_t kProgramPluginRows = 8;
const ProgramPluginRow* ProgramPluginTable();

// The makers, one per row (null: not supplied).
void SetProgramPluginMaker(size_t row, ProgramPluginRow::Maker maker);
ProgramPluginRow::Maker GetProgramPluginMaker(size_t row);

// Gives rows 1-5 the makers of the simulator's material plugins (bump-gloss, bump, gloss-rust,
// multi-effect, no-fog); the program does it at its start.
void InstallMaterialPluginMakers();
// Gives rows 6-8 the makers of the simulator's mesh resource types ("ferrox.im",
// "ferrox.lm.txt", "ferrox.lm"); the program does it at its start.
void InstallMeshResourceMakers();

// Makes the objects of every row that has a maker, in order; log receives one line per row
// skipped. Each name is interned for the construction and released after.
void MakeProgramPlugins(void (*log)(const char* line));

}  // namespace gantrel

// The engine's plugin system calls this in the program's module ("*").
extern "C" __attribute__((visibility("default"))) void BrovGetPlugins();
