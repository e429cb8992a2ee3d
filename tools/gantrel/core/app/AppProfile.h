#pragma once
// The program's settings profile: HKCU "Software\<company>\<program title>", the company and
// title coming from the string table. Values sit below sections (key paths relative to the
// profile); numbers and texts are read with a default for a value that is missing or of
// another type, and every write creates the keys it needs.
#include <string>

namespace gantrel {

class AppProfile {
 public:
  // "Software\Velquin" and "Software\Velquin\Korv Zalvory Plus".
  static std::string CompanyKey();
  static std::string ProfileKey();

  static int GetInt(const char* section, const char* entry, int defaultValue);
  static bool WriteInt(const char* section, const char* entry, int value);
  static std::string GetString(const char* section, const char* entry,
                               const std::string& defaultValue);
  static bool WriteString(const char* section, const char* entry, const std::string& value);
  // Bytes of a binary value; empty when missing or of another type.
  static std::string GetBinary(const char* section, const char* entry);
  static bool WriteBinary(const char* section, const char* entry, const std::string& bytes);
  // Deletes the profile with everything below it; true when it is gone (or was not there).
  static bool DeleteProfile();
};

}  // namespace gantrel
