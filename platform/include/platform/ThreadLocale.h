#pragma once
// The calling thread's locale id, as Windows forms it: the sort order in bits 16..19 over the
// language id, which is the sublanguage << 10 | the primary language. It selects the language
// of the program's resources (string tables and the like); it does not touch the C library's
// locale, so number formatting and parsing stay as they are.
#include <cstdint>

namespace platform {

constexpr uint16_t MakeLanguageId(uint16_t primary, uint16_t sub) {
  return static_cast<uint16_t>(sub << 10 | primary);
}
constexpr uint16_t PrimaryLanguageId(uint16_t languageId) { return languageId & 0x3FF; }
constexpr uint16_t SubLanguageId(uint16_t languageId) { return languageId >> 10; }
constexpr uint32_t MakeLocaleId(uint16_t languageId, uint16_t sortOrder = 0) {
  return static_cast<uint32_t>(sortOrder & 0xF) << 16 | languageId;
}
constexpr uint16_t LanguageIdOfLocale(uint32_t localeId) { return localeId & 0xFFFF; }

// English (United States), what a thread has until it is given another.
inline constexpr uint32_t kDefaultLocaleId = 0x0409;

uint32_t GetThreadLocale();
// Sets the calling thread's locale id; other threads keep theirs.
void SetThreadLocale(uint32_t localeId);

}  // namespace platform
