/*
 * Hands the engine the program's plugins: a fixed table says what to make, and a parallel array of
 * maker functions, filled by the install calls, says how. When the engine calls BrovGetPlugins,
 * the table is walked from top to bottom and each row's maker runs with the name and ids of that
 * row. The install calls have to come first, since a row whose maker is still null is logged and
 * passed over.
 */
#include "ProgramPlugins.h"

#include "FerroxIndexedMeshLODResource.h"
#include "FerroxIndexedMeshResource.h"
#include "FerroxMaterialPluginMakers.h"
#include "brov/base/LogClient.h"
#include "brov/base/Log.h"
#include "brov/base/PString.h"
#include "brov/hub/PluginSystem.h"
#include "brov/hub/UId.h"

#include <cstdio>

namespace gantrel {

namespace {

// The row index ties this table to g_makers and to the numbers in the install functions, so moving
// a row means changing those numbers too.
const ProgramPluginRow kRows[kProgramPluginRows] = {
    {"Brov::FerroxBumpGlossMaterialPlugin", "tbumpgloss", nullptr, false},
    {"Brov::FerroxBumpMaterialPlugin", "tbumptex", nullptr, false},
    {"Brov::FerroxGlossRustMaterialPlugin", "tglossrust", nullptr, false},
    {"Brov::FerroxMultiPFXMaterialPlugin", "tmpfx", nullptr, false},
    {"Brov::FerroxNoFogMaterialPlugin", "nofogtex", nullptr, false},
    {"FerroxIndexedMeshResource", "ferrox.im", "B9E68EA1-56A3-4a6d-9D5D-C5C020F944E6", true},
    {"FerroxIndexedMeshLODResource", "ferrox.lm.txt", "8FCC40D7-8BDD-4d14-B528-65692F5DF710", true},
    {"FerroxIndexedMeshLODResource", "ferrox.lm", "8FCC40D7-8BDD-4d14-B528-65692F5DF710", true},
};

ProgramPluginRow::Maker g_makers[kProgramPluginRows] = {};

void LogToEngine(const char* line) {
  if (Brov::LogClient* client = Brov::Log::GetClient("zal")) {
    // The line is passed as an argument to %s so that a percent sign in it is not read as a
    // format.
    client->OutputStringAt(2, "%s", line);
  }
}

}  // namespace

const ProgramPluginRow* ProgramPluginTable() { return kRows; }

void SetProgramPluginMaker(size_t row, ProgramPluginRow::Maker maker) {
  if (row < kProgramPluginRows) g_makers[row] = maker;
}

ProgramPluginRow::Maker GetProgramPluginMaker(size_t row) {
  return row < kProgramPluginRows ? g_makers[row] : nullptr;
}

void InstallMaterialPluginMakers() {
  SetProgramPluginMaker(0, &Brov::MakeFerroxBumpGlossMaterialPlugin);
  SetProgramPluginMaker(1, &Brov::MakeFerroxBumpMaterialPlugin);
  SetProgramPluginMaker(2, &Brov::MakeFerroxGlossRustMaterialPlugin);
  SetProgramPluginMaker(3, &Brov::MakeFerroxMultiPFXMaterialPlugin);
  SetProgramPluginMaker(4, &Brov::MakeFerroxNoFogMaterialPlugin);
}

void InstallMeshResourceMakers() {
  SetProgramPluginMaker(5, &MakeFerroxIndexedMeshResourceType);
  SetProgramPluginMaker(6, &MakeFerroxIndexedMeshLODResourceType);
  SetProgramPluginMaker(7, &MakeFerroxIndexedMeshLODResourceType);
}

void MakeProgramPlugins(void (*log)(const char* line)) {
  for (size_t i = 0; i < kProgramPluginRows; ++i) {
    const ProgramPluginRow& row = kRows[i];
    if (!g_makers[i]) {
      if (log) {
        // snprintf cuts a longer line to 159 characters plus the closing zero.
        char line[160];
        std::snprintf(line, sizeof line, "Plugin \"%s\" (%s) is not available", row.name, row.object);
        log(line);
      }
      continue;
    }
    // Rows 0 to 4 have a null classId and are not resource types, so their makers receive two
    // default-constructed ids; rows 5 to 7 pass their parsed class id and the resource factory
    // group.
    const Brov::UId classId = row.classId ? Brov::UId(row.classId) : Brov::UId();
    const Brov::UId groupId = row.resourceType ? Brov::kResourceFactoryGroupId : Brov::UId();
    Brov::PString name(row.name);
    g_makers[i](name, classId, groupId);
  }
}

}  // namespace gantrel

extern "C" void BrovGetPlugins() { gantrel::MakeProgramPlugins(&gantrel::LogToEngine); }
