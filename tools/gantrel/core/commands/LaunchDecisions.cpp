/*
 * Turns an option, an answer, a command id or a folder into a plain decision that the caller then
 * carries out. CommitPlan values come either from the stored option or, when that asks, from the
 * answer to the question. The file lookups share one probe for regular files, and the framework
 * check reads registry names first and judges them in a separate function. No state is kept
 * between calls, and an empty string, 0 or all-false flags mean there is nothing to do.
 */
#include "LaunchDecisions.h"

#include <filesystem>
#include <system_error>

#include "CommandIds.h"
#include "app/AppProfile.h"
#include "platform/Registry.h"
#include "values/KUID.h"
#include "platform/PathScan.h"

namespace gantrel {

namespace {

// The error_code overload does not throw: a path that is missing or cannot be looked up simply
// reads as not a file.
bool IsFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

int LaunchFerroxOption() { return AppProfile::GetInt("Settings\\Misc", "LaunchFerroxOption", 2); }

CommitPlan PlanCommitBeforeLaunch(int option) {
  switch (option) {
    // Only `ask` is set here, so the caller must replace this plan with PlanFromAnswer's before it
    // looks at `commit`.
    case 0: return {true, false, false};
    case 2: return {false, true, false};
    case 3: return {false, true, true};
    default: return {false, false, false};
  }
}

CommitPlan PlanFromAnswer(CommitAnswer answer, bool reopenTicked) {
  if (answer != CommitAnswer::Commit) return {false, false, false};
  return {false, true, reopenTicked};
}

std::string ViewInArguments(int command, const KUID& kuid) {
  const char* sw = command == cmd::ViewInPlotwright ? "-plotwright="
                   : command == cmd::ViewInDriver   ? "-driver="
                   : command == cmd::ViewInStockmere ? "-stockmere="
                                                     : nullptr;
  if (!sw) return {};
  // Held in a local so that the pointer from Text() stays valid while the result is built.
  const Brov::PString text = kuid.GetString();
  return std::string(sw) + (text.Text() ? text.Text() : "") + "-zal";
}

int EditQuestionText(int command) {
  switch (command) {
    case cmd::EditInExplorer: return 357;
    case cmd::EditScript: return 359;
    case cmd::EditInContentCreator: return 360;
    default: return 0;
  }
}

std::string ContentCreatorConfig(const std::string& assetFolder) {
  const std::filesystem::path folder(assetFolder);
  for (const char* name : {"config.txt", "config.chump"})
    if (IsFile(folder / name)) return (folder / name).string();
  return {};
}

bool FrameworkPresent(const std::vector<std::string>& subKeyNames) {
  for (const std::string& name : subKeyNames) {
    // The tests below index name[2] and name[3], so shorter names such as "v4" have to be passed
    // over first.
    if (name.size() < 3) continue;
    // A name of three characters has no fourth: it counts, as a name whose fourth character is
    // not a point does; "vN.x" counts from version 2 on.
    if (name.size() == 3 || name[3] != '.') return true;
    if (name[2] >= '2') return true;
  }
  return false;
}

bool FrameworkInstalled() {
  platform::RegKey key = nullptr;
  if (platform::RegOpenKey(platform::RegLocalMachine(), "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP",
                           platform::RegAccess::Read, &key) != platform::RegResult::Success)
    return false;
  std::vector<std::string> names;
  std::string name;
  for (uint32_t i = 0; platform::RegEnumKey(key, i, &name) == platform::RegResult::Success; ++i)
    names.push_back(name);
  platform::RegCloseKey(key);
  return FrameworkPresent(names);
}

ScriptEdit PlanScriptEdit(const std::string& assetFolder, bool scriptFound,
                          const std::string& scriptPath) {
  ScriptEdit edit;
  // Joining a path that begins with a slash would drop the asset's folder altogether, so such a
  // path is refused before the join.
  if (!scriptFound || scriptPath.empty() || scriptPath[0] == '/' || scriptPath[0] == '\\') {
    edit.kind = ScriptEdit::NotFound;
    return edit;
  }
  std::string relative = scriptPath;
  platform::ForwardSlashes(relative);
  // The script's path comes from the asset's configuration: it stays below the asset's folder.
  for (const auto& part : std::filesystem::path(relative))
    if (part == "..") return edit;
  const std::filesystem::path file = std::filesystem::path(assetFolder) / relative;
  if (IsFile(file)) {
    edit.kind = ScriptEdit::Edit;
    edit.file = file.string();
  } else if (IsFile(file.string() + "e")) {
    // The plain file is looked for first; with "a.gs" absent and "a.gse" present the result is
    // Encrypted, and `file` stays empty.
    edit.kind = ScriptEdit::Encrypted;
  } else {
    edit.kind = ScriptEdit::Missing;
  }
  return edit;
}

std::string FindHelpFile(const std::string& programFolder, const std::string& dataFolder) {
  const std::filesystem::path candidates[] = {
      std::filesystem::path(programFolder) / "Bin" / "Help_ZAL.chm",
      std::filesystem::path(dataFolder) / "Bin" / "Help_ZAL.chm",
      std::filesystem::path(dataFolder) / "Help_ZAL.chm"};
  // An empty program folder would give the relative "Bin/Help_ZAL.chm"; the absolute-path test
  // rejects it, so the working directory is not searched.
  for (const auto& path : candidates)
    if (!path.parent_path().empty() && path.is_absolute() && IsFile(path)) return path.string();
  return {};
}

}  // namespace gantrel
