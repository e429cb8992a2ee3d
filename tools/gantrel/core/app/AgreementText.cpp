/*
 * Finds the agreement text for a language and loads it as a bounded string. The language is first
 * reduced to a two-letter code or the default; then each part of the path is looked up in the
 * folder found before it, so the case of names on disk does not matter. The result carries a path
 * even when nothing was read.
 */
#include "AgreementText.h"

#include <strings.h>

#include <filesystem>
#include <fstream>

#include "platform/Debug.h"

namespace gantrel {

namespace fs = std::filesystem;

namespace {

// The entry of `folder` named `name` without regard to case; empty when there is none.
fs::path FindEntry(const fs::path& folder, const std::string& name) {
  // An exact spelling wins over entries that differ only in case.
  if (fs::exists(folder / name)) return folder / name;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (::strcasecmp(it->path().filename().c_str(), name.c_str()) == 0) return it->path();
  }
  return {};
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string AgreementLanguage(const char* language) {
  // The tests run left to right, so a one-letter text fails at its terminator and language[2] is
  // not read.
  if (language && IsAsciiLetter(language[0]) && IsAsciiLetter(language[1]) && language[2] == '\0')
    return language;
  return "US";
}

AgreementText ReadAgreement(const std::string& dataFolder, const char* language) {
  AgreementText result;
  const std::string fileName = "SKR_" + AgreementLanguage(language) + ".txt";
  fs::path at = dataFolder;
  for (const std::string& part : {std::string("ZALData"), std::string("license"), fileName}) {
    fs::path next = at.empty() ? fs::path() : FindEntry(at, part);
    at = next.empty() ? fs::path() : next;
    if (at.empty()) break;
  }
  // After a failed lookup the path is rebuilt in its plain spelling, for the log and the caller.
  result.path = at.empty() ? (fs::path(dataFolder) / "ZALData" / "license" / fileName).string() : at.string();
  std::ifstream in;
  if (!at.empty() && fs::is_regular_file(at)) in.open(at, std::ios::binary);
  if (!in.is_open()) {
    platform::DebugOutput(("The agreement text " + result.path + " could not be read\n").c_str());
    return result;
  }
  result.text.resize(kAgreementMaxBytes);
  in.read(result.text.data(), static_cast<std::streamsize>(kAgreementMaxBytes));
  result.text.resize(static_cast<size_t>(in.gcount()));
  // The text ends at its first zero byte, as the control shows it.
  const size_t zero = result.text.find('\0');
  if (zero != std::string::npos) result.text.resize(zero);
  result.found = true;
  return result;
}

}  // namespace gantrel
