// The application object's helpers for user archives: adding an archive file to the asset
// database and letting the user find one that moved.
#include "CGantrelApp.h"
#include "DriveKind.h"
#include "FileDialogs.h"
#include "StringTable.h"

#include "archives/KELArchiveTable.h"
#include "brov/base/files/File.h"
#include "database/KELDatabase.h"
#include "files/TFile.h"
#include "platform/Debug.h"
#include "platform/PathScan.h"

#include <cctype>
#include <cstdio>

namespace gantrel {

namespace {

// Takes archive files from disk into the archive table and re-links an index whose file has moved.
// Adding and locating both open the file first, let the table judge it, and only then record its
// drive kind and path in the index. Reads of the table's list happen under a database lock.
// Positions handed out by adding count from 1, while the lookup by position counts from 0.
constexpr uint32_t IDS_FILE_NOT_FOUND = 229;
constexpr uint32_t IDS_NOT_THE_ARCHIVE = 230;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The file's name without its folder and extension.
std::string TitleOf(const std::string& path) {
  const size_t slash = platform::FindLastSeparator(path);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only the last dot counts: "maps/old.v2.zala" gives "old.v2". A name without a dot is kept
  // whole.
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

}  // namespace

int CGantrelApp::AddArchive(const std::string& path) {
  const std::string name = TitleOf(path);
  TFile file(path.c_str(), Brov::File::kModeRead);
  if (!file.IsOpen()) return -1;
  KELArchiveTable& table = KELGetArchiveTable();
  KELArchiveIndex* index = table.NewArchiveIndexFromArchive(file);
  if (!index) return -1;
  // The name has to be in place before the search below, which finds the archive by it.
  if (index->BeginEditing()) {
    index->SetName(Brov::String(name.c_str()));
    index->EndEditing();
  }
  index->SetArchiveFile(static_cast<uint32_t>(GetDriveKind(path)), path.c_str());
  // Held until return, so the list is walked under the lock. With "Trains" and "ROUTES" in the
  // table, "routes" answers 2; of several equal names the first wins.
  KELDatabaseLock lock;
  const std::string wanted = Lower(name);
  int position = 0;
  for (const KELArchiveIndex* archive : table.GetArchives()) {
    ++position;
    if (Lower(static_cast<const char*>(archive->GetName())) == wanted) return position;
  }
  return -1;
}

// Subtract 1 from an AddArchive result before passing it here.
KELArchiveIndex* CGantrelApp::GetArchiveAt(size_t position) {
  KELDatabaseLock lock;
  const KELArchiveTable::ArchiveList archives = KELGetArchiveTable().GetArchives();
  return position < archives.size() ? archives[position] : nullptr;
}

bool CGantrelApp::LocateArchive(std::string& name, std::string& path, KELArchiveIndex& index,
                                FileDialogs& dialogs) {
  const std::string startName = name;
  const std::string startPath = path;
  // Every pass opens the dialog at the original path again, whatever was chosen before; only
  // cancelling or a verified file ends the loop.
  for (;;) {
    FileDialogRequest request;
    request.fileName = startPath;
    request.filters = {"ZAL Archive (*.zala)|*.zala"};
    std::vector<std::string> chosen;
    if (!dialogs.OpenFiles(request, chosen) || chosen.empty()) {
      path.clear();
      return false;
    }
    path = chosen.front();
    name = TitleOf(path);
    TFile file(path.c_str(), Brov::File::kModeRead);
    if (!file.IsOpen()) {
      platform::ShowMessageBox(LoadString(IDS_FILE_NOT_FOUND).c_str(), "", platform::mb::IconInformation);
      // An unopenable choice is undone in both texts before asking again.
      name = startName;
      path = startPath;
      continue;
    }
    if (!KELGetArchiveTable().VerifyArchive(file, index)) {
      char text[1024];
      // Text beyond the buffer is cut, so very long paths shorten the message instead of
      // overrunning it.
      std::snprintf(text, sizeof text,
                    "'%s' is not the same file as the original '%s' file.\nPlease locate the file again.",
                    path.c_str(), startPath.c_str());
      platform::ShowMessageBox(text, "", platform::mb::IconInformation);
      continue;
    }
    index.SetArchiveFile(static_cast<uint32_t>(GetDriveKind(path)), path.c_str());
    return true;
  }
}

}  // namespace gantrel
