#pragma once
// What a drop on an asset list does: rows dragged from another list are copied in (each
// checked again by the receiving panel), rows dragged inside a list move behind the drop row,
// and files from the desktop go to the main window's package, folder and archive commands.
// The drop target window works out the point and the data; this decides.
#include <string>
#include <vector>

#include "AssetListControl.h"
#include "panels/PanelListServices.h"

namespace gantrel {

enum class DropEffect { None, Copy, Move };

// Drag enter and drag over: copy with Control, else move; data without asset rows is copied.
DropEffect DragOverEffect(bool hasAssetRows, bool controlHeld);

// Rows dropped on `list`. rowUnderPoint is the row under the drop point as the rows stand now
// (-1 for none: the last row is taken). A payload that does not decode (another program, a list
// gone, bad bytes) is refused with a message and adds nothing. The dragged rows are found where
// they stand now, however they moved during the drag; those that left their list are not
// dropped, and a message names them.
DropEffect DropAssetRows(AssetListControl& list, PanelListServices& services, const std::string& payload,
                         int rowUnderPoint);
// The same with the row under the drop point as the window showed it (its row number there; -1
// for none): the row shown there is dropped on wherever it stands now. When that row left the
// list during the drag, the drop is refused with a message and changes nothing.
DropEffect DropAssetRowsOnShownRow(AssetListControl& list, PanelListServices& services, const std::string& payload,
                                   int shownRow);

// Files dropped from the desktop: ".cdp" and ".cdp2" packages go together to the package
// install, each folder to the folder import, each ".zala" archive to its opening; other
// files are passed over. Suffixes are compared without case.
DropEffect DropFiles(PanelListServices& services, const std::vector<std::string>& paths);

}  // namespace gantrel
