#include "lifecycle/KELImportBoundary.h"

#include <climits>
#include <cstdlib>

#include "platform/FileSystem.h"

namespace {

// The folders of the root that the database keeps: the standard resource databases' folders
// (see KELDataFolders) and the built-in content.
constexpr const char* kKeptFolders[] = {"trains", "data", "video", "local", "editing", "cache", "settings", "world"};

constexpr const char* kSystemFolders[] = {"/proc", "/sys", "/dev"};

// The canonical path of an engine name, links resolved; empty when it names nothing.
std::string Canonical(const std::string& name) {
  if (name.empty()) return std::string();
  const std::string resolved = platform::ResolvePath(name.c_str());
  char buffer[PATH_MAX];
  if (!::realpath(resolved.c_str(), buffer)) return std::string();
  return buffer;
}

// Whether path is base or lies below it (both canonical).
bool IsWithin(const std::string& path, const std::string& base) {
  if (base == "/") return true;
  return path.compare(0, base.size(), base) == 0 && (path.size() == base.size() || path[base.size()] == '/');
}

// The results line of each verdict that passes a folder over: its interface-text key and the
// text where the interface texts have none.
struct Message {
  KELImportBoundary::Verdict verdict;
  const char* key;
  const char* text;
};

constexpr Message kMessages[] = {
    {KELImportBoundary::kInstallation, "$kel_import_folder_installation",
     "The folder %s is part of the installation: it was passed over."},
    {KELImportBoundary::kSystemFolder, "$kel_import_folder_system",
     "The folder %s is a system folder: it was passed over."},
    {KELImportBoundary::kHoldsInstallation, "$kel_import_folder_holds_installation",
     "The folder %s holds the installation: the link to it was not followed."},
};

const Message* MessageOf(KELImportBoundary::Verdict verdict) {
  for (const Message& message : kMessages)
    if (message.verdict == verdict) return &message;
  return nullptr;
}

}  // namespace

KELImportBoundary::KELImportBoundary(const std::string& root) : m_root(Canonical(root)) {
  if (m_root.empty()) return;
  for (const char* name : kKeptFolders) {
    const std::string kept = Canonical(m_root + "/" + name);
    if (!kept.empty() && platform::IsDirectory(kept.c_str())) m_installation.push_back(kept);
  }
}

KELImportBoundary::Verdict KELImportBoundary::Check(const std::string& folder, bool throughLink) const {
  const std::string path = Canonical(folder);
  // A folder that names nothing is the walk's to report.
  if (path.empty()) return kEnter;
  // The root itself, and what lies in its kept folders; its other folders are the user's.
  if (!m_root.empty() && path == m_root) return kInstallation;
  for (const std::string& kept : m_installation)
    if (IsWithin(path, kept)) return kInstallation;
  for (const char* system : kSystemFolders)
    if (IsWithin(path, system)) return kSystemFolder;
  if (throughLink) {
    if (!m_root.empty() && IsWithin(m_root, path)) return kHoldsInstallation;
    if (path == "/") return kSystemFolder;
  }
  return kEnter;
}

const char* KELImportBoundary::MessageKey(Verdict verdict) {
  const Message* message = MessageOf(verdict);
  return message ? message->key : nullptr;
}

const char* KELImportBoundary::MessageText(Verdict verdict) {
  const Message* message = MessageOf(verdict);
  return message ? message->text : nullptr;
}
