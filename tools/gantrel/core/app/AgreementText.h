#pragma once
// The terms of use of the community service, in the simulator's language, read from the data
// folder's "ZALData/license/SKR_<language>.txt".
#include <string>

namespace gantrel {

inline constexpr size_t kAgreementMaxBytes = 8191;

// The language part of the file name: the registry's language when it is two ASCII letters
// (it is written by other programs and ends up in a path), else "US".
std::string AgreementLanguage(const char* language);

struct AgreementText {
  bool found = false;
  std::string path;  // the file read, or the one looked for
  std::string text;  // at most kAgreementMaxBytes bytes of it
};

// Reads the agreement below the data folder; the names are matched without regard to case.
// A file that is missing or does not read is logged.
AgreementText ReadAgreement(const std::string& dataFolder, const char* language);

}  // namespace gantrel
