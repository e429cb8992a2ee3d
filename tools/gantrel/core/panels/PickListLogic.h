#pragma once
// The pick list's decisions: its rows kept in the registry between runs ("Pick List\Saved List"),
// the KUID text handed to the main list's search, and adding the installed dependencies of
// chosen rows.
#include <string>
#include <vector>

namespace gantrel {

class AssetListControl;
class CContentLabelItem;

inline constexpr const char* kPickListSection = "Pick List\\Saved List";

// Replaces the saved list by the list's rows in order, then "Count".
void SavePickList(const AssetListControl& list);
// Appends the saved rows (duplicates left out); a row whose saved parent is in the list goes
// below it, one whose parent is gone becomes a top-level row. Answers the rows added.
int LoadPickList(AssetListControl& list);

// The KUID texts of the rows (all, or the selected ones), the null KUID left out, joined by ",".
std::string JoinKUIDTexts(const AssetListControl& list, bool selectedOnly = false);

// For each selected row: its dependencies (obsolete ones replaced by their successors) that are
// installed and not built in are appended as new rows, duplicates left out. Answers the rows
// added.
int AddLocalDependencies(AssetListControl& list);

}  // namespace gantrel
