#pragma once
// What the frame decides before it hands assets to other programs: whether assets open for
// edit are committed before the simulator starts, the simulator's switches, the question asked
// before many editor windows open, which configuration file the content-creator tool gets, the
// script editor and the help file, and whether the content-creator tool's framework is there.
// Starting the programs themselves is ExternalPrograms' job.
#include <functional>
#include <string>
#include <vector>

class KUID;

namespace gantrel {

// "Settings\Misc" "LaunchFerroxOption": 0 ask, 1 commit nothing, 2 commit (the default),
// 3 commit and keep the assets open for edit; any other value commits nothing.
int LaunchFerroxOption();

enum class CommitAnswer { Commit, DontCommit, Cancel };

struct CommitPlan {
  bool ask = false;       // the question decides (option 0)
  bool commit = false;
  bool keepOpen = false;  // the commit keeps the editing copies
};
CommitPlan PlanCommitBeforeLaunch(int option);
// The question's answer; the check box "Reopen Assets" keeps the assets open.
CommitPlan PlanFromAnswer(CommitAnswer answer, bool reopenTicked);

// The relaunch text of the View in commands: "-plotwright=", "-driver=" or "-stockmere="
// directly followed by the asset's KUID text and "-zal". Empty for another command.
std::string ViewInArguments(int command, const KUID& kuid);

// The question of the Edit in Explorer, Edit Script and Edit in the content-creator tool
// commands (text 357, 359 or 360; 0 for another command), asked above ten selected rows.
int EditQuestionText(int command);
inline bool EditNeedsQuestion(size_t selectedRows) { return selectedRows > 10; }

// The configuration file the content-creator tool opens: the folder's "config.txt", else its
// "config.chump"; empty when neither is there.
std::string ContentCreatorConfig(const std::string& assetFolder);

// The content-creator tool's framework counts as present when a sub-key name below HKLM
// "SOFTWARE\Microsoft\NET Framework Setup\NDP" is a version from 2 on ("v1.1.4322", "v12.5",
// and names whose fourth character is not '.'); names of fewer than three characters never
// count.
bool FrameworkPresent(const std::vector<std::string>& subKeyNames);
// Reads the sub-key names from the registry; a missing key counts as absent.
bool FrameworkInstalled();

// Edit Script: what happens for an asset's script. `scriptFound` and `scriptPath` are the asset
// database's answer (a path relative to the asset's folder).
struct ScriptEdit {
  enum Kind { Edit, Encrypted, Missing, NotFound } kind = NotFound;
  std::string file;  // the script to edit (Edit only)
};
ScriptEdit PlanScriptEdit(const std::string& assetFolder, bool scriptFound,
                          const std::string& scriptPath);

// View Help: the first existing of the program folder's "Bin/Help_ZAL.chm", the data folder's
// "Bin/Help_ZAL.chm" and the data folder's "Help_ZAL.chm"; empty when none is there.
std::string FindHelpFile(const std::string& programFolder, const std::string& dataFolder);

}  // namespace gantrel
