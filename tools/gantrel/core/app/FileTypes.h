#pragma once
// Registration of the program's URL protocol and document types with the system: the classes
// root of the registry (HKCR) and, from the same values, the desktop (desktop entry, scheme
// handler, MIME types).
#include <string>

namespace platform {
struct DesktopApplication;
}

namespace gantrel {

inline constexpr const char* kUrlProtocolKey = "FerroxClassic";
inline constexpr const char* kUrlScheme = "ferroxclassic";
inline constexpr const char* kDesktopId = "velquin-zal";

// Writes the protocol's keys under HKCR and the desktop entry that handles its scheme for
// `executablePath` (as registered: maybe in double quotes). True when both were written.
bool RegisterUrlProtocol(const std::string& executablePath);

// Writes the ".cdp2" and ".zala" document types under HKCR and their MIME types.
void WriteDocumentTypes(const std::string& registeredPath);

// The program as the desktop sees it, for `registeredPath`.
platform::DesktopApplication DesktopApplicationFor(const std::string& registeredPath);

}  // namespace gantrel
