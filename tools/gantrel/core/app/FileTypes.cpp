/*
 * Writes what the registry's classes root and the desktop need to start the program for its links
 * and documents. Both public writers fill the registry keys first, through the small helpers, and
 * then hand the desktop the description that DesktopApplicationFor builds. They treat failure
 * differently: the protocol writer reports it and skips the desktop entry, while the document
 * writer carries on.
 */
#include "FileTypes.h"

#include "StringTable.h"
#include "images/ProgramIcons.h"

#include "platform/DesktopRegistration.h"
#include "platform/Registry.h"

#include <cstdio>

namespace gantrel {

using platform::RegAccess;
using platform::RegKey;
using platform::RegResult;
using platform::RegType;

namespace {

bool SetText(RegKey key, const char* name, const std::string& text) {
  // The size passed counts the terminating zero, so "abc" is written as 4 bytes.
  return platform::RegSetValue(key, name, RegType::Text, text.c_str(),
                               static_cast<uint32_t>(text.size() + 1)) == RegResult::Success;
}

// Creates (or opens) an HKCR key and sets its default value; false when either failed.
bool WriteClassDefault(const char* path, const std::string& text) {
  RegKey key = nullptr;
  if (platform::RegCreateKey(platform::RegClassesRoot(), path, RegAccess::Full, &key) !=
      RegResult::Success)
    return false;
  const bool ok = SetText(key, nullptr, text);
  platform::RegCloseKey(key);
  return ok;
}

std::string Unquoted(const std::string& path) {
  // The length test matters for a lone quote character, which is front and back at once and has no
  // pair to strip.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
    return path.substr(1, path.size() - 2);
  return path;
}

}  // namespace

platform::DesktopApplication DesktopApplicationFor(const std::string& registeredPath) {
  platform::DesktopApplication app;
  app.id = kDesktopId;
  app.name = LoadString(IDS_APP_TITLE);
  app.executable = Unquoted(registeredPath);
  const std::string description = LoadString(IDS_PACKAGE_DESCRIPTION);
  app.types.push_back({"application/x-cdp2", "*.cdp2", description, ProgramIconSvg(IDI_PACKAGE)});
  app.types.push_back({"application/x-zala", "*.zala", description, ProgramIconSvg(IDI_ARCHIVE)});
  app.schemes.push_back(kUrlScheme);
  return app;
}

bool RegisterUrlProtocol(const std::string& executablePath) {
  bool ok = false;
  RegKey key = nullptr;
  if (platform::RegCreateKey(platform::RegClassesRoot(), kUrlProtocolKey, RegAccess::Full, &key) ==
      RegResult::Success) {
    ok = SetText(key, nullptr, "URL: Ferrox Protocol");
    // The write stands before `&& ok`, so it is attempted even when the previous one failed, and
    // one failure still makes the result false.
    ok = SetText(key, "URL Protocol", "") && ok;
    platform::RegCloseKey(key);
  }
  std::string command = executablePath;
  // A leading quote is taken to mean the path is quoted already. Otherwise /opt/my app becomes
  // "/opt/my app" "%1", which keeps the blank inside one argument.
  if (command.empty() || command[0] != '"') command = "\"" + command + "\"";
  command += " \"%1\"";
  ok = WriteClassDefault((std::string(kUrlProtocolKey) + "\\Shell\\Open\\Command").c_str(),
                         command) && ok;
  if (!ok) return false;
  return platform::RegisterDesktopEntry(DesktopApplicationFor(executablePath));
}

void WriteDocumentTypes(const std::string& registeredPath) {
  const std::string description = LoadString(IDS_PACKAGE_DESCRIPTION);
  // The path goes in as it stands, so one that contains blanks has to arrive in quotes.
  const std::string open = registeredPath + " \"%1\"";
  struct Type {
    const char* extension;
    const char* kind;
    int icon;
  };
  for (const Type& t : {Type{".cdp2", "cdp2file", 420}, Type{".zala", "zalafile", 421}}) {
    const std::string kind = t.kind;
    char icon[16];
    std::snprintf(icon, sizeof icon, "%d", t.icon);
    // What each write answers is of no consequence: the next start writes them again.
    WriteClassDefault(t.extension, kind);
    WriteClassDefault(kind.c_str(), description);
    // A negative number after the comma names an icon by resource id, not by position: the first
    // type gets the path followed by ",-420".
    WriteClassDefault((kind + "\\DefaultIcon").c_str(), registeredPath + ",-" + icon);
    WriteClassDefault((kind + "\\shell\\open\\command").c_str(), open);
  }
  platform::RegisterDesktopMimeTypes(DesktopApplicationFor(registeredPath));
}

}  // namespace gantrel
