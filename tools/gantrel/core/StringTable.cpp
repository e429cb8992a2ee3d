#include "StringTable.h"

#include <algorithm>
#include <iterator>

namespace gantrel {

namespace {

struct Entry {
  uint32_t id;
  const char* text;
};

// Sorted by id.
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
    {274, "Menubar"},
    {275, "Toolbar"},
    {277, "User Notify"},
    {IDS_NETWORK_SPEED, "Network Speed"},
    {280, "ZALData directory could not be found. Please ensure it is in the same directory as this executable."},
    {281, "OvelData directory could not be found. Please ensure it is in the same directory as this executable."},
    {282, "Ferrox installation could not be found. Please ensure that you have run Ferrox at least once."},
    {IDS_PACKAGE_DESCRIPTION, "Vozevud Idororeviv Package"},
    {285, "Buildings"},
    {286, "Commodity"},
    {287, "Driver"},
    {289, "Fauna"},
    {290, "Flora"},
    {291, "HTML Asset"},
    {292, "Mesh"},
    {293, "Miscellaneous"},
    {294, "People"},
    {295, "Routes"},
    {300, "Session"},
    {301, "Sound"},
    {302, "Textures (Environment)"},
    {303, "Textures (Non-Environment)"},
    {305, "Track"},
    {306, "Track Objects"},
    {307, "Train"},
    {308, "Vehicle"},
    {314, "Error:"},
    {315, "Warning:"},
    {316, "Message:"},
    {IDS_RESULTS_TITLE, "Results"},
    {324, "Favorite Locos"},
    {325, "Favorite Locos"},
    {326, "Favorite Locos"},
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
    {346, "Today"},
    {347, "Fixed Track"},
    {348, "Train Component"},
    {358, "Are you sure?"},
    {362, "Missing Dependencies"},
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
    {IDS_APP_TITLE, "Korv Zalvory Plus"},
    {57345, "Ready"},
    {61204, "Road"},
};

constexpr bool SortedById() {
  for (size_t i = 1; i < std::size(kStrings); ++i)
    if (kStrings[i - 1].id >= kStrings[i].id) return false;
  return true;
}
// The look-up below is a binary search.
static_assert(SortedById(), "the string table must be sorted by id, each id once");

}  // namespace

const char* FindString(uint32_t id) {
  const Entry* end = std::end(kStrings);
  const Entry* at = std::lower_bound(std::begin(kStrings), end, id,
                                     [](const Entry& e, uint32_t key) { return e.id < key; });
  return at != end && at->id == id ? at->text : nullptr;
}

std::string LoadString(uint32_t id) {
  const char* text = FindString(id);
  return text ? text : std::string();
}

}  // namespace gantrel
