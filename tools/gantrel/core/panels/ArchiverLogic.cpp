#include "ArchiverLogic.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "app/DriveKind.h"
#include "archives/KELArchiveTable.h"
#include "brov/base/files/File.h"
#include "database/KELDatabase.h"
#include "files/TFile.h"
#include "lists/CContentLabelItem.h"
#include "log/ResultsLog.h"
#include "platform/FileSystem.h"
#include "ResultsList.h"
#include "app/StringTable.h"
#include "search/KELAssetAttributes.h"
#include "values/KUIDSetBuilder.h"
#include "platform/PathScan.h"

namespace gantrel {

namespace {

std::string Comparable(std::string path) {
  platform::ForwardSlashes(path);
  for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return path;
}

// Whether a new file can be made in the path's folder (the folder named without regard to case).
bool FolderWritable(const std::string& path) {
  const size_t slash = platform::FindLastSeparator(path);
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const std::string real = platform::ResolvePath(folder.c_str());
  return ::access(real.c_str(), W_OK | X_OK) == 0;
}

// An index as it was before a write, to put back when the write fails.
struct IndexSnapshot {
  bool isNew = false;
  Brov::String name;
  KUIDList assets;
};

void Restore(KELArchiveIndex* index, IndexSnapshot& before) {
  KELDatabaseLock lock;
  if (before.isNew) {
    KELGetArchiveTable().DeleteArchiveIndex(index);
    return;
  }
  if (!index->BeginEditing()) return;
  index->Clear();
  for (auto it = before.assets.Begin(); it != before.assets.End(); ++it) index->AddAsset(*it);
  index->SetName(before.name);
  index->EndEditing();
}

// An error line of the results about a row's asset: text `textId` (its two "%s" the asset's
// name and KUID), tied to the asset (the results window's "View in main list" finds it). The
// name goes in as the database keeps it, UTF-8, which is what the results' rows hold.
void ReportRow(ResultsList& results, const CContentLabelItem& row, uint32_t textId) {
  const Brov::PString kuid = row.kuid.GetString();
  const char* name = row.info.name.Text();
  const std::string format = LoadString(textId);
  const char* args[] = {name ? name : "", kuid.Text() ? kuid.Text() : ""};
  const int size = std::snprintf(nullptr, 0, format.c_str(), args[0], args[1]);
  if (size < 0) return results.AddLine(format, row.kuid);
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format.c_str(), args[0], args[1]);
  text.resize(static_cast<size_t>(size));
  results.AddLine(text, row.kuid);
}

}  // namespace

KELArchiveIndex* FindArchiveByPath(const std::string& path) {
  const std::string wanted = Comparable(path);
  KELDatabaseLock lock;
  for (KELArchiveIndex* archive : KELGetArchiveTable().GetArchives()) {
    uint32_t kind = 0;
    std::string file;
    archive->GetArchiveFile(kind, file);
    if (!file.empty() && Comparable(file) == wanted) return archive;
  }
  return nullptr;
}

std::string ArchiveTitle(const std::string& path) {
  const size_t slash = platform::FindLastSeparator(path);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

bool HasRowsToArchive(const std::vector<const CContentLabelItem*>& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const CContentLabelItem* row) { return row != nullptr; });
}

bool ReportAssetsNotInstalled(const std::vector<const CContentLabelItem*>& rows, ResultsList& results) {
  bool any = false;
  for (const CContentLabelItem* row : rows) {
    if (!row || row->kuid.IsNull() || KELIsAssetInstalled(row->kuid)) continue;
    ReportRow(results, *row, IDS_ARCHIVE_ASSET_NOT_INSTALLED);
    any = true;
  }
  return any;
}

bool AnyAssetOpenForEdit(const std::vector<const CContentLabelItem*>& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const CContentLabelItem* row) {
    KELAssetInfo info;
    return row && !row->kuid.IsNull() && KELGetAssetInfo(row->kuid, info) &&
           (info.editStatus & KELAssetInfo::EDIT_OPEN) != 0;
  });
}

ArchiveWriteResult WriteUserArchive(const std::vector<const CContentLabelItem*>& rows, const std::string& path,
                                    ResultsList& results, const ArchiveProgress& progress) {
  if (!HasRowsToArchive(rows)) return ArchiveWriteResult::Empty;
  if (AnyAssetOpenForEdit(rows)) return ArchiveWriteResult::OpenForEdit;
  if (ReportAssetsNotInstalled(rows, results)) return ArchiveWriteResult::NotInstalled;
  if (path.empty()) return ArchiveWriteResult::NoPath;
  const std::string title = ArchiveTitle(path);

  IndexSnapshot before;
  KELArchiveIndex* index = FindArchiveByPath(path);
  {
    KELDatabaseLock lock;
    if (index) {
      before.name = index->GetName();
      index->GetAssets(before.assets);
    } else {
      index = KELGetArchiveTable().NewArchiveIndex();
      before.isNew = true;
    }
    if (!index->BeginEditing()) {
      lock.Release();
      Restore(index, before);
      return ArchiveWriteResult::WriteFailed;
    }
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i]) continue;
    if (progress && !progress(i, *rows[i])) break;
    KELDatabaseLock lock;
    // A refusal of an asset the archive holds already leaves nothing out.
    if (!index->AddAsset(rows[i]->kuid) && !rows[i]->kuid.IsNull() && !index->HasAsset(rows[i]->kuid))
      ReportRow(results, *rows[i], IDS_ARCHIVE_ASSET_PAST_LIMIT);
  }
  bool holdsNothing = false;
  {
    KELDatabaseLock lock;
    index->SetName(Brov::String(title.c_str()));
    index->EndEditing();
    holdsNothing = index->GetAssetList().Count() == 0;
  }

  if (holdsNothing) {
    Restore(index, before);
    return ArchiveWriteResult::HoldsNothing;
  }

  if (!FolderWritable(path)) {
    Restore(index, before);
    return ArchiveWriteResult::NotOpened;
  }
  // The archive table's own findings are texts in the code page: they become rows here, once.
  ResultsLog log;
  const bool written = KELGetArchiveTable().WriteArchiveFile(*index, path.c_str(), log);
  results.AppendLog(log);
  if (!written) {
    Restore(index, before);
    return ArchiveWriteResult::WriteFailed;
  }
  KELDatabaseLock lock;
  index->SetArchiveFile(static_cast<uint32_t>(GetDriveKind(path)), path.c_str());
  return ArchiveWriteResult::Written;
}

uint32_t ArchiveWriteMessage(ArchiveWriteResult result) {
  switch (result) {
    case ArchiveWriteResult::NotOpened: return IDS_ARCHIVE_ACCESS_DENIED;
    case ArchiveWriteResult::OpenForEdit:
    case ArchiveWriteResult::WriteFailed: return IDS_ARCHIVE_NOT_WRITTEN;
    case ArchiveWriteResult::HoldsNothing: return IDS_ARCHIVE_HOLDS_NOTHING;
    case ArchiveWriteResult::NotInstalled: return IDS_ARCHIVE_NOT_INSTALLED;
    case ArchiveWriteResult::Written:
    case ArchiveWriteResult::Empty:
    case ArchiveWriteResult::NoPath: break;
  }
  return 0;
}

std::vector<KUID> CollectKUIDs(const std::vector<ArchiverRow>& rows, bool selectedOnly) {
  // A row is shown when it has no parent or every row above it is expanded.
  auto shown = [](const CContentLabelItem* item) {
    for (const CContentLabelItem* p = item->ParentItem; p; p = p->ParentItem)
      if (!p->Expanded) return false;
    return true;
  };
  // The children of each row, in row order, gathered once: a collapsed row brings its children
  // along, and a search of every row for each of them would cost the square of a long list.
  std::unordered_map<const CContentLabelItem*, std::vector<KUID>> children;
  for (const ArchiverRow& child : rows)
    if (child.item && child.item->ParentItem) children[child.item->ParentItem].push_back(child.item->kuid);
  std::vector<KUID> kuids;
  for (const ArchiverRow& row : rows) {
    if (!row.item || !shown(row.item) || (selectedOnly && !row.selected)) continue;
    kuids.push_back(row.item->kuid);
    if (row.item->Expanded) continue;
    const auto found = children.find(row.item);
    if (found != children.end()) kuids.insert(kuids.end(), found->second.begin(), found->second.end());
  }
  return kuids;
}

size_t InstallFromArchives(const std::vector<KUID>& wanted, ArchiveInstallHost& host, std::vector<KUID>* installed) {
  KELArchiveTable& table = KELGetArchiveTable();
  KELArchiveTable::ArchiveList archives;
  // The wanted KUIDs each once: the rows may list an asset more than once.
  KUIDList request;
  {
    KUIDSetBuilder set(request);
    for (const KUID& kuid : wanted) set.Add(kuid);
  }
  {
    KUIDList remaining = request;
    table.FilterArchivedAssets(remaining, archives);
  }

  size_t read = 0;
  for (size_t i = 0; i < archives.size(); ++i) {
    if (!host.Progress(i, archives.size())) break;
    KELArchiveIndex* archive = archives[i];
    std::string name = static_cast<const char*>(archive->GetName());
    std::string path;
    uint32_t kind = 0;
    archive->GetArchiveFile(kind, path);
    auto file = std::make_unique<TFile>(path.c_str(), Brov::File::kModeRead);
    // A missing file, or one that is not this archive's, is asked for until the user gives up.
    while (!file->IsOpen() || !table.VerifyArchive(*file, *archive)) {
      if (!host.LocateArchive(name, path, *archive) || path.empty()) {
        file.reset();
        break;
      }
      file = std::make_unique<TFile>(path.c_str(), Brov::File::kModeRead);
    }
    if (!file) continue;
    file->Seek(0, 0);
    ResultsLog log;
    bool pruneFailed = false;
    table.ExtractArchive(request, *file, log, pruneFailed);
    host.AddResults(log);
    ++read;
  }
  if (installed) {
    // Each extract takes what it installed out of the request: the rest was not installed.
    using Whole = std::tuple<int32_t, int32_t, int32_t>;
    auto whole = [](const KUID& k) { return Whole(k.userid, k.contentid, k.version); };
    std::set<Whole> left, taken;
    for (auto it = request.Begin(); it != request.End(); ++it) left.insert(whole(*it));
    for (const KUID& kuid : wanted)
      if (!left.count(whole(kuid)) && taken.insert(whole(kuid)).second) installed->push_back(kuid);
  }
  return read;
}

bool RefreshesAfterInstall(const CContentLabelItem& row) { return row.IsArchived() && !row.ArchiveDisabled; }

void RefreshRowAfterInstall(CContentLabelItem& row, const CContentLabelItem& fresh) {
  if (!RefreshesAfterInstall(row)) return;
  if (row.IsInstalled()) row.ExtraOptions = 1;
  constexpr uint32_t kTaken = 0x08 | 0x40 | 0x80;
  row.info.status = static_cast<uint8_t>((row.info.status & ~kTaken) | (fresh.info.status & kTaken));
}

}  // namespace gantrel
