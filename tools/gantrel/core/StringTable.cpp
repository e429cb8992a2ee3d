/*
 * Holds the program's texts in a constant table keyed by number and finds them by binary search.
 * FindString returns the stored pointer or null, and LoadString wraps it to give a std::string,
 * empty for an unknown id. The search depends on ascending, unique ids, which a static_assert
 * checks when the program is built. The table is never written, so threads may look texts up
 * without a lock. Texts come back as stored: placeholders such as the two %d of id 190 are left
 * for the caller to fill.
 */
#include "StringTable.h"

#include <algorithm>
#include <iterator>

namespace gantrel {

namespace {

// One row of the table, written as {id, text}. The text points at a string literal, which lives as
// long as the program, so nothing has to be freed. Equal wording under different ids, such as
// "Ready" at 111 and 57345, is a separate row each time; rewording one leaves the other as it was.
struct Entry {
  uint32_t id;
  const char* text;
};

// Texts shared by two commands (the main view's and the application's selection commands).
constexpr const char* kSelectAll = "Select All items\nSelect All";
// Used by ids 32795 and 32817; a change here alters both commands.
constexpr const char* kSelectNone = "Select no items\nSelect None";
// Used by ids 32790 and 32818. The adjacent literals join into one text, so the blank that ends
// the first piece is needed to keep "will" and "become" apart.
constexpr const char* kInvertSelection =
    "Invert the selection. Whatever is selected will become unselected, and whatever is unselected will "
    "become selected\nInvert Selection";

// Sorted by id. A command's text holds its status prompt, a line feed and its tool tip.
constexpr Entry kStrings[] = {
    {3, "Faulty"},
    {6, "Haulmark"},
    {11, "Date Installed"},
    {100, "Unable to start the windowing system."},
    {111, "Ready"},
    {131, "%.2f %s"},
    {132, "KB"},
    {136, "bytes"},
    {IDS_COMPANY_KEY, "Velquin"},
    {147, "unknown"},
    {162, "You are not logged in. Your Internet settings may need changing. Click here for options..."},
    {167, "MB"},
    {168, "GB"},
    {170, "Type"},
    {171, "Status"},
    {172, "Name"},
    {173, "Author ID"},
    {174, "Asset KUID"},
    {175, "Region"},
    {176, "Era"},
    {177, "Size"},
    {187, "No items selected."},
    {188, "%d item selected."},
    {189, "%d items selected."},
    {190, "%d of %d items displayed."},
    {191, "All items displayed."},
    {199, "Name"},
    {200, "Category"},
    {201, "Region"},
    {202, "Locally Modified"},
    {203, "Out of Date"},
    {204, "Open For Editing"},
    {205, "Asset KUID"},
    {206, "Location"},
    {207, "Date Modified"},
    {223, "Could not open '%s' for edit. The asset was not found locally. You may need to download it first."},
    {224, "Author ID"},
    {229, "File not found, or access denied."},
    {230, "'%s' is not the same file as the original '%s' file.\nPlease locate the file again."},
    {249, "Local"},
    {250, "Haulmark"},
    {251, "Archive"},
    {252, "Disabled"},
    {256, "Item"},
    {IDS_URL_REGISTRATION_FAILED, "Unable to register Ferrox URL registry key"},
    {259, "All"},
    {260, "Open for Edit"},
    {261, "Locally Modified"},
    {262, "Out of Date"},
    {263, "Archived"},
    {264, "Disabled"},
    {265, "Installed"},
    {266, "My Content"},
    {269, "Progress here..."},
    {271, "Unable to connect to the Haulmark. Your internet settings may need changing, or your connection has been severed. Click here for options..."},
    {272, "Are you sure you want to delete the selected item(s)?"},
    {274, "Menubar"},
    {275, "Toolbar"},
    {277, "User Notify"},
    {IDS_NETWORK_SPEED, "Network Speed"},
    {280, "ZALData directory could not be found. Please ensure it is in the same directory as this executable."},
    {281, "OvelData directory could not be found. Please ensure it is in the same directory as this executable."},
    {282, "Ferrox installation could not be found. Please ensure that you have run Ferrox at least once."},
    {IDS_PACKAGE_DESCRIPTION, "Vozevud Idororeviv Package"},
    {284, "Successfully opened '%s' for edit."},
    {285, "Buildings"},
    {286, "Commodity"},
    {287, "Driver"},
    {288, "Could not revert '%s'. The asset was not open for edit. You may need to open it for edit first."},
    {289, "Fauna"},
    {290, "Flora"},
    {291, "HTML Asset"},
    {292, "Mesh"},
    {293, "Miscellaneous"},
    {294, "People"},
    {295, "Routes"},
    {297, "Successfully reverted changes made to '%s'."},
    {300, "Session"},
    {301, "Sound"},
    {302, "Textures (Environment)"},
    {303, "Textures (Non-Environment)"},
    {305, "Track"},
    {306, "Track Objects"},
    {307, "Train"},
    {308, "Vehicle"},
    {310, "You cannot Enable/Disable '%s' as it is not installed on your machine. You may need to download it first."},
    {311, "Successfully Enabled '%s'."},
    {312, "Sucessfully Disabled '%s'."},
    {314, "Error:"},
    {315, "Warning:"},
    {316, "Message:"},
    {IDS_RESULTS_TITLE, "Results"},
    {324, "Favorite Locos"},
    {325, "Favorite Locos"},
    {326, "Favorite Locos"},
    {328, "Reverting changes..."},
    {329, "Commiting changes..."},
    {330, "Opening for Edit..."},
    {331, "Reverting to original..."},
    {332, "Could not commit '%s'. The asset was not open for edit. You may need to open it for edit first."},
    {333, "Could not revert '%s' to its original state. The asset is not built in."},
    {334, "Successfully reverted '%s' to its original state."},
    {335, "Rating"},
    {336, "Rating"},
    {337, "0 Stars"},
    {338, "1 Star"},
    {339, "2 Stars"},
    {340, "3 Stars"},
    {341, "4 Stars"},
    {342, "5 Stars"},
    {343, "Not rated yet"},
    {344, "Has missing dependencies"},
    {345, "Deleting assets..."},
    {346, "Today"},
    {347, "Fixed Track"},
    {348, "Train Component"},
    {358, "Are you sure?"},
    {362, "Missing Dependencies"},
    {366, "Some of the content you are commiting, is built in content.\n\nAre you sure you want to commit?"},
    {370, "Spline"},
    {371, "Enter Keywords"},
    {372, "Type the required keywords below, using ; or , to seperate each new keyword"},
    {373, "Are you sure you want to remove the selected keyword(s) from the selected Asset(s)?"},
    {374, "Keywords"},
    {380, "Builtin"},
    {381, "Installation Time"},
    {382, "Modification Time"},
    {384, "Locomotives"},
    {385, "Rolling Stock"},
    {396, "Rule"},
    {397, "Scenarios"},
    {398, "Scenery"},
    {399, "Script"},
    {32774, "Refresh Asset List\nRefresh"},
    {32778, "Create new content\nNew"},
    {32779, "Clone the selected item, making an exact copy.\nClone"},
    {32781, "Open the selected assets for edit. This will allow you to edit the asset locally\nOpen for Edit"},
    {32782, "Disable\\Enable the selected assets. When disabled, assets will no longer appear in the game\nDisable\\Enable"},
    {32783, "Edit Settings\nSettings"},
    {32784, "Add the selected items to the Download helper ready for download\nDownload"},
    {32785, "Add the selected items to the Upload helper ready for upload\nUpload"},
    {32787, "View the selected items in the Asset details panel\nAsset Details"},
    {32788, "Add the selected items to the Archive helper ready for archiving\nArchive"},
    {32789, kSelectAll},
    {32790, kInvertSelection},
    {32795, kSelectNone},
    {32798, "Switch to Text View of the assets\nText View"},
    {32799, "Switch to Thumbnail view of the assets\nThumbnail View"},
    {32800, "Delete selected content\nDelete"},
    {32802, "Show or hide the network speed\nToggle NetworkSpeed"},
    {32813, "Remove selected items from the list\nRemove"},
    {32816, kSelectAll},
    {32817, kSelectNone},
    {32818, kInvertSelection},
    {32826, "Import local CDP's\nImport CDPs"},
    {32828, "Open the selected assets for edit, and open an explorer window to the location where you can edit the asset\nEdit in Explorer"},
    {32829, "Open the selected assets for edit, and open the script editing tool ready to edit the asset's script(.gs) file\nEdit Script"},
    {32830, "Open the selected assets for edit, and open the Velquin editor ready to edit the asset\nEdit in Velquin Editor"},
    {32833, "Commits the changes made to an asset that was previously opened for edit. The changes will now appear in the game.\nCommit"},
    {32834, "Reverts the changes made to an asset that was previously opened for edit. The changes will be lost..\nRevert"},
    {32835, "Import content from a local path\nImport Content"},
    {32837, "View the dependencies for the selected item\nView Dependencies"},
    {32838, "View the errors for the selected item\nView Errors"},
    {32839, "Copy selected items to the clipboard\nCopy"},
    {32841, "Launch Ferrox.\nLaunch Ferrox"},
    {32897, "Add all local dependencies that are not built-in"},
    {32898, "View Help\nView Help"},
    {IDS_APP_TITLE, "Korv Zalvory Plus"},
    {57345, "Ready"},
    {57664, "Display program information, version number and copyright\nAbout"},
    {57665, "Quit the application; prompts to save documents\nExit"},
    {59392, "Show or hide the toolbar\nToggle ToolBar"},
    {59393, "Show or hide the status bar\nToggle StatusBar"},
    {61204, "Road"},
};

// Compares each row with the one before it, so equal ids fail as well as descending ones: 32816
// then 32817 passes, a second 32816 would not. Rows whose id is a named constant are covered too:
// IDS_NETWORK_SPEED has to stay between 277 and 280, and giving it 290 would stop the build rather
// than hide rows from the search.
constexpr bool SortedById() {
  for (size_t i = 1; i < std::size(kStrings); ++i)
    if (kStrings[i - 1].id >= kStrings[i].id) return false;
  return true;
}
// The look-up below is a binary search.
static_assert(SortedById(), "the string table must be sorted by id, each id once");

}  // namespace

// The caller may keep the pointer but must not free it. A command's text comes back whole, prompt
// and tool tip together, and splitting it is left to the caller. Not every line feed marks a tool
// tip: id 366 uses two as a paragraph break, while command 32897 has none.
const char* FindString(uint32_t id) {
  const Entry* end = std::end(kStrings);
  // Finds the first row whose id is not below the key. The comparison takes a row on the left and
  // a bare number on the right, the order in which lower_bound passes them.
  const Entry* at = std::lower_bound(std::begin(kStrings), end, id,
                                     [](const Entry& e, uint32_t key) { return e.id < key; });
  // The row found is only a candidate. Id 11 lands on its own row and gives "Date Installed"; id
  // 267 lands on the row of 269 and gives null; id 61205 is past the last row, and testing for the
  // end first keeps that from being read.
  return at != end && at->id == id ? at->text : nullptr;
}

std::string LoadString(uint32_t id) {
  const char* text = FindString(id);
  // The null test is needed because a std::string may not be built from a null pointer. No row has
  // an empty text, so an empty result means the id is missing.
  return text ? text : std::string();
}

}  // namespace gantrel
