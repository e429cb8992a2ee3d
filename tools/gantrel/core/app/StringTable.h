#pragma once
// The program's string table: user-visible texts by their resource id, in English.
#include <cstdint>
#include <string>

namespace gantrel {

// Ids the program's code uses by name.
inline constexpr uint32_t IDS_COMPANY_KEY = 137;
inline constexpr uint32_t IDS_URL_REGISTRATION_FAILED = 258;
inline constexpr uint32_t IDS_NETWORK_SPEED = 279;
inline constexpr uint32_t IDS_PACKAGE_DESCRIPTION = 283;
inline constexpr uint32_t IDS_RESULTS_TITLE = 317;
// The question before rows leave a panel's list (the assets stay as they are).
inline constexpr uint32_t IDS_CONFIRM_REMOVE_ROWS = 393;
inline constexpr uint32_t IDS_APP_TITLE = 57344;

// The text of `id`, or null when the table has none.
const char* FindString(uint32_t id);
// The text of `id`, empty when the table has none.
std::string LoadString(uint32_t id);

}  // namespace gantrel
