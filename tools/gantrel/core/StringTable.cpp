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
    {IDS_COMPANY_KEY, "Velquin"},
    {IDS_URL_REGISTRATION_FAILED, "Unable to register Ferrox URL registry key"},
    {IDS_NETWORK_SPEED, "Network Speed"},
    {IDS_PACKAGE_DESCRIPTION, "Vozevud Idororeviv Package"},
    {IDS_RESULTS_TITLE, "Results"},
    {IDS_APP_TITLE, "Korv Zalvory Plus"},
};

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
