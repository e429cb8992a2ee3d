#pragma once
// Registration of a program with the desktop, the way freedesktop desktops find programs:
// a desktop entry (what the program opens: MIME types and URL schemes), a MIME package
// (file name patterns, a description and an icon per type) and the user's default
// applications ("mimeapps.list"). Files go below $XDG_DATA_HOME (default ~/.local/share) and
// $XDG_CONFIG_HOME (default ~/.config); each is replaced whole (temporary file, flush,
// rename), so registering again, for example after the program moved, rewrites everything.
// The desktop's caches are brought up to date by update-mime-database and
// update-desktop-database when they are installed.
#include <string>
#include <vector>

namespace platform {

struct DesktopMimeType {
  std::string type;      // "application/x-example"
  std::string pattern;   // "*.example"
  std::string comment;   // the type's description
  std::string iconSvg;   // the type's icon as SVG text; none when empty
};

struct DesktopApplication {
  std::string id;          // file name of the desktop entry without ".desktop"
  std::string name;        // the program's name shown by the desktop
  std::string executable;  // absolute path of the program (without quotes)
  std::vector<DesktopMimeType> types;
  std::vector<std::string> schemes;  // URL schemes the program handles ("example")
};

// The folders the registration writes to, as the environment names them now; empty when
// neither the variable nor the home folder is known.
std::string DesktopDataHome();
std::string DesktopConfigHome();

// Writes the desktop entry (Exec: the quoted executable and %u; MimeType: every type and
// x-scheme-handler/<scheme>) and makes the program the default for its schemes.
bool RegisterDesktopEntry(const DesktopApplication& app);
// Writes the MIME package and the icons of the types and makes the program their default.
bool RegisterDesktopMimeTypes(const DesktopApplication& app);

// The Exec line of a desktop entry for `executable` followed by `fieldCode` ("%u"), quoted
// and escaped as desktop entries need it.
std::string DesktopExecLine(const std::string& executable, const char* fieldCode);

}  // namespace platform
