#pragma once
// The archiver panel's decisions: writing the list's assets into a user archive (".zala") and
// recording it in the asset database's archive table, collecting the KUIDs of rows with their
// hidden dependency rows, installing assets back from the archives that hold them, and the
// panel's height.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "values/KUID.h"

class KELArchiveIndex;
class ResultsLog;

namespace gantrel {

class CContentLabelItem;
class ResultsList;

inline constexpr uint32_t IDS_NEW_ARCHIVE = 222;
inline constexpr uint32_t IDS_ARCHIVE_NOT_WRITTEN = 228;
inline constexpr uint32_t IDS_ARCHIVE_ACCESS_DENIED = 229;
inline constexpr uint32_t IDS_INSTALL_ALL_FROM_ARCHIVE = 368;
inline constexpr uint32_t IDS_INSTALLING_ASSETS = 369;
// The archive would hold no asset, so no file was written.
inline constexpr uint32_t IDS_ARCHIVE_HOLDS_NOTHING = 400;
// A results line: an asset left out because it would take the archive past its limit.
inline constexpr uint32_t IDS_ARCHIVE_ASSET_PAST_LIMIT = 401;
// Some rows' assets are not installed, so no file was written; and the results line of each.
inline constexpr uint32_t IDS_ARCHIVE_NOT_INSTALLED = 402;
inline constexpr uint32_t IDS_ARCHIVE_ASSET_NOT_INSTALLED = 403;

// The archive whose file is `path`, compared without case and with "\" as "/"; null when none.
KELArchiveIndex* FindArchiveByPath(const std::string& path);
// The file's name without folder and extension.
std::string ArchiveTitle(const std::string& path);

enum class ArchiveWriteResult {
  Written,
  Empty,         // no row to archive: nothing written, the archive table untouched
  OpenForEdit,   // a row's asset is open for edit: nothing written (notification 228)
  NotInstalled,  // a row's asset is not installed (deleted since it was listed, or only in an
                 // archive): nothing written (notification 402, a results line for each)
  NoPath,        // nothing chosen
  NotOpened,     // the file cannot be written there (notification 229)
  WriteFailed,   // writing failed (notification 228)
  HoldsNothing,  // every row was left out: nothing written, the archive table as it was (400)
};

// Called before each row is added; false (the wait dialog was cancelled) adds no more rows.
using ArchiveProgress = std::function<bool(size_t index, const CContentLabelItem& row)>;

// Whether the rows hold any asset to archive (an empty list is never written).
bool HasRowsToArchive(const std::vector<const CContentLabelItem*>& rows);
// Whether some rows' assets are not installed now (the database is asked, not the rows, which
// may show a state from before the asset was deleted); an error line for each goes to
// `results`. Only installed assets can be packed into an archive.
bool ReportAssetsNotInstalled(const std::vector<const CContentLabelItem*>& rows, ResultsList& results);

// Whether some rows' assets are open for edit now: the database is asked, not the rows, which
// may show a state from before the asset was opened. An asset open for edit is not archived.
bool AnyAssetOpenForEdit(const std::vector<const CContentLabelItem*>& rows);

// Writes the rows' assets into the archive at `path`: the known archive of that file, else a
// new one, named after the file's title. Nothing is written while a row's asset is open for
// edit (AnyAssetOpenForEdit) or not installed (ReportAssetsNotInstalled). A row whose asset the
// archive already holds (from before, or from an earlier row) adds nothing; a row the index
// refuses otherwise (it would take the archive past its limit) is left out, with an error line
// for its asset in `results`. An archive that would hold no asset is not written. The file is put in place
// only once it is whole; when
// it is not written, the archive table is as it was before (a new index goes again, a known one
// gets its name and assets back). The outcome of writing (the archive table's log) goes to
// `results` too. The lines about rows carry the asset's name as the database keeps it, UTF-8,
// as the results' rows hold text: they never pass through a results log, whose texts are
// taken for the code page.
ArchiveWriteResult WriteUserArchive(const std::vector<const CContentLabelItem*>& rows, const std::string& path,
                                    ResultsList& results, const ArchiveProgress& progress = {});

// The string id of the message a write's outcome shows the user; 0 for none (written, nothing
// to write, or no file chosen).
uint32_t ArchiveWriteMessage(ArchiveWriteResult result);

// One row of a panel list as the collection sees it.
struct ArchiverRow {
  const CContentLabelItem* item = nullptr;
  bool selected = false;
};

// The KUIDs of the shown rows (only the selected ones when selectedOnly) in order; a row whose
// dependency rows are hidden (not expanded) brings theirs after its own.
std::vector<KUID> CollectKUIDs(const std::vector<ArchiverRow>& rows, bool selectedOnly);

// What installing from archives asks of the windows.
class ArchiveInstallHost {
 public:
  virtual ~ArchiveInstallHost() = default;
  // The user finds the archive's file (true with its path; false skips the archive).
  virtual bool LocateArchive(std::string& name, std::string& path, KELArchiveIndex& index) = 0;
  // Before the n-th chosen archive (of count); false when the user cancelled.
  virtual bool Progress(size_t index, size_t count) = 0;
  // One archive's outcome, for the main window's results.
  virtual void AddResults(const ResultsLog& log) = 0;
};

// Installs the wanted assets from the archives that hold them, the archive holding most first.
// Answers the number of archives read; the assets installed go into `installed` when given,
// each once, in the order wanted.
size_t InstallFromArchives(const std::vector<KUID>& wanted, ArchiveInstallHost& host,
                           std::vector<KUID>* installed = nullptr);

// After an install: an archived row (not ArchiveDisabled) takes the fresh summary's installed,
// on-service and archived bits; one that was installed before is marked done (ExtraOptions 1).
// `fresh` is the asset's row filled again from the database (read without the list lock).
void RefreshRowAfterInstall(CContentLabelItem& row, const CContentLabelItem& fresh);
// True for a row that RefreshRowAfterInstall changes: an archived one, not ArchiveDisabled.
bool RefreshesAfterInstall(const CContentLabelItem& row);

// 10 small-icon heights, the title, 3 button heights and 4 pixels.
inline int ArchivePanelHeight(int smallIconHeight, int titleHeight, int buttonHeight) {
  return 10 * smallIconHeight + titleHeight + 3 * buttonHeight + 4;
}

}  // namespace gantrel
