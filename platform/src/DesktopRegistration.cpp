/*
 * Registers an application with the desktop for the current user by writing files below the user's
 * data and config folders. One entry point writes the desktop entry and makes it the default for
 * its URL schemes; the other writes icons and a MIME package and makes the entry the default for
 * its types. Both build each text in memory, put it in place with ReplaceFile, edit
 * "mimeapps.list" through SetDefaults and finish with a database tool. A failure part way leaves
 * the files already replaced as they are.
 */
#include "platform/DesktopRegistration.h"

#include "platform/Process.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace platform {

namespace {

std::string HomeFolder() {
  // A relative HOME is passed over for the user database; an empty result means that no home is
  // known, and callers give up on it.
  if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return std::string();
}

std::string XdgFolder(const char* variable, const char* fallback) {
  if (const char* v = std::getenv(variable); v && *v == '/') return v;
  std::string home = HomeFolder();
  return home.empty() ? home : home + "/" + fallback;
}

bool MakeFolders(const std::string& path) {
  // Starting at 1 keeps the leading '/' from being cut to an empty name: "/a/b" makes "/a", then
  // "/a/b".
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also reported for a plain file of that name, so the last component is checked to be
  // a folder.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Replaces `path` by `content`: a new file made exclusively beside it, flushed, renamed.
bool ReplaceFile(const std::string& path, const std::string& content) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || !MakeFolders(path.substr(0, slash))) return false;
  // The temporary file lies in the same folder because rename cannot cross file systems.
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  const char* p = content.data();
  size_t left = content.size();
  bool ok = true;
  while (ok && left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  // mkstemp creates the file readable by its owner only, hence the wider mode. The flush comes
  // before the rename so that a crash does not leave the final name on unwritten data.
  ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  // close stands first so that the descriptor is released even when an earlier step failed.
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A text value of a desktop entry or "mimeapps.list": no line breaks, backslashes doubled.
std::string EntryValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// "application/x-example" -> "application-x-example", the icon name of a MIME type.
std::string IconName(const std::string& type) {
  std::string name = type;
  for (char& c : name)
    if (c == '/') c = '-';
  return name;
}

// The program of that name on PATH (absolute), or empty.
std::string FindTool(const char* name) {
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "/usr/bin:/bin";
  std::stringstream in(list);
  std::string dir;
  while (std::getline(in, dir, ':')) {
    // An empty or relative entry would depend on the current folder.
    if (dir.empty() || dir[0] != '/') continue;
    std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

// A missing tool is passed over silently and no result is handed back, so registration does not
// depend on it.
void RunTool(const char* name, const std::string& folder) {
  std::string tool = FindTool(name);
  if (tool.empty()) return;
  StartProcess(tool.c_str(), {tool, folder}, true);
}

// Sets `defaults` (MIME type or scheme handler -> desktop file) in the section
// "[Default Applications]" of the user's "mimeapps.list", keeping every other line.
bool SetDefaults(const std::vector<std::string>& keys, const std::string& desktopFile) {
  const std::string config = DesktopConfigHome();
  if (config.empty()) return false;
  const std::string path = config + "/mimeapps.list";
  std::vector<std::string> lines;
  {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
  }
  const std::set<std::string> ours(keys.begin(), keys.end());
  std::vector<std::string> out;
  bool inSection = false, sectionSeen = false;
  auto addOurs = [&] {
    for (const std::string& key : keys) out.push_back(key + "=" + desktopFile + ";");
  };
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '[') {
      // The next header ends the section, so our lines go in just before it; if the section is the
      // last one, the call after the loop adds them.
      if (inSection) addOurs();
      inSection = line == "[Default Applications]";
      if (inSection) sectionSeen = true;
      out.push_back(line);
      continue;
    }
    if (inSection) {
      const size_t eq = line.find('=');
      // The old line of one of our keys is dropped here, as a new one is added at the section's
      // end; keys must match exactly.
      if (eq != std::string::npos && ours.count(line.substr(0, eq))) continue;
    }
    out.push_back(line);
  }
  if (inSection) addOurs();
  // A missing file gives no lines and also ends here, producing a list with just this section.
  if (!sectionSeen) {
    if (!out.empty() && !out.back().empty()) out.push_back("");
    out.push_back("[Default Applications]");
    addOurs();
  }
  std::string content;
  for (const std::string& line : out) content += line + "\n";
  return ReplaceFile(path, content);
}

// The id becomes part of file names, so '/' is refused and the files stay in their folders.
bool SafeId(const std::string& id) {
  if (id.empty()) return false;
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
  return true;
}

}  // namespace

std::string DesktopDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string DesktopConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string DesktopExecLine(const std::string& executable, const char* fieldCode) {
  // Inside double quotes '"', '`', '$' and '\' take a backslash; '%' is doubled as every
  // field code would be read from it. Then the value is escaped as any text value is.
  std::string quoted = "\"";
  for (char c : executable) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  // An executable /opt/a$b is now "/opt/a\$b" in quotes, and EntryValue doubles the backslash to
  // give "/opt/a\\$b". The field code is added outside the quotes, where it is still expanded.
  quoted += '"';
  if (fieldCode && *fieldCode) quoted += std::string(" ") + fieldCode;
  return EntryValue(quoted);
}

// MIME types are only listed in the entry here; defaults are set for the schemes alone, so "foo"
// becomes the key "x-scheme-handler/foo".
bool RegisterDesktopEntry(const DesktopApplication& app) {
  const std::string data = DesktopDataHome();
  if (data.empty() || !SafeId(app.id) || app.executable.empty()) return false;
  std::string mime;
  std::vector<std::string> schemeKeys;
  for (const DesktopMimeType& t : app.types) mime += EntryValue(t.type) + ";";
  for (const std::string& s : app.schemes) {
    schemeKeys.push_back("x-scheme-handler/" + s);
    mime += EntryValue(schemeKeys.back()) + ";";
  }
  std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  entry += "Name=" + EntryValue(app.name) + "\n";
  entry += "Exec=" + DesktopExecLine(app.executable, "%u") + "\n";
  entry += "Terminal=false\nNoDisplay=false\n";
  entry += "MimeType=" + mime + "\n";
  const std::string folder = data + "/applications";
  if (!ReplaceFile(folder + "/" + app.id + ".desktop", entry)) return false;
  // The entry is already in place at this point, so the defaults do not name a file that failed to
  // be written.
  if (!SetDefaults(schemeKeys, app.id + ".desktop")) return false;
  RunTool("update-desktop-database", folder);
  return true;
}

bool RegisterDesktopMimeTypes(const DesktopApplication& app) {
  const std::string data = DesktopDataHome();
  if (data.empty() || !SafeId(app.id)) return false;
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  std::vector<std::string> keys;
  for (const DesktopMimeType& t : app.types) {
    keys.push_back(t.type);
    xml += "  <mime-type type=\"" + XmlEscape(t.type) + "\">\n";
    xml += "    <comment>" + XmlEscape(t.comment) + "</comment>\n";
    // The icon is named without folder or extension, and the same IconName call names the SVG file
    // below, so the two must stay in step.
    xml += "    <icon name=\"" + XmlEscape(IconName(t.type)) + "\"/>\n";
    xml += "    <glob pattern=\"" + XmlEscape(t.pattern) + "\"/>\n";
    xml += "  </mime-type>\n";
  }
  xml += "</mime-info>\n";
  for (const DesktopMimeType& t : app.types) {
    // A type without its own SVG keeps its icon name in the package, but no file is written for
    // it.
    if (t.iconSvg.empty()) continue;
    const std::string icon =
        data + "/icons/hicolor/scalable/mimetypes/" + IconName(t.type) + ".svg";
    if (!ReplaceFile(icon, t.iconSvg)) return false;
  }
  if (!ReplaceFile(data + "/mime/packages/" + app.id + ".xml", xml)) return false;
  if (!SetDefaults(keys, app.id + ".desktop")) return false;
  // The tool builds its database from the packages folder, so it runs after the XML is in place.
  RunTool("update-mime-database", data + "/mime");
  return true;
}

}  // namespace platform
