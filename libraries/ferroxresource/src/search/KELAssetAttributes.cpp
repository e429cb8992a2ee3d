/*
 * Reads and changes the index records of single assets by KUID, and saves or loads their keywords
 * as a text dump. Plain reads go through Get, which holds the shared database lock, and
 * single-asset changes go through Set, which holds the exclusive one and tells the index what kind
 * of change took place. KELGetAssetInfo fills a whole summary in one hold of the lock. That
 * summary also settles the record's archive state on first use and takes its class text from a
 * per-thread memory.
 */
#include "search/KELAssetAttributes.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "archives/KELArchiveState.h"
#include "archives/KELArchiveTable.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/KeyedHash.h"
#include "database/KELDatabase.h"
#include "files/RootPath.h"
#include "index/AssetIndex.h"
#include "log/FerroxLog.h"
#include "search/KELCategoryList.h"
#include "search/KELVocabulary.h"
#include "tags/TagContainer.h"

namespace {

// The record of a KUID under a lock of the given kind; the lock lives in the caller.
AssetIndexRec* Find(const KUID& kuid) { return KELGetAssetIndex().FindAsset(kuid); }

// A plain read of a record: under the shared lock, which a thread holding it shared may take again.
template <class Answer, class Read>
Answer Get(const KUID& kuid, Answer absent, Read read) {
  // The answer is returned by value, so it is built before the lock is released and stays usable
  // afterwards. Its type comes from the absent argument, which is why callers spell out types such
  // as int32_t{-1} and uint8_t{255}.
  KELDatabaseLock lock;
  const AssetIndexRec* record = Find(kuid);
  return record ? read(*record) : absent;
}

// Runs a change on the record under the exclusive lock. The change returns the kind to pass to
// Touch, or 0 when it altered nothing and the index need not be told. An unknown KUID is ignored
// without a report to the caller.
template <class Change>
void Set(const KUID& kuid, Change change) {
  KELDatabaseLock lock(true);
  AssetIndexRec* record = Find(kuid);
  if (!record) return;
  if (const uint32_t kind = change(*record)) KELGetAssetIndex().Touch(kind);
}

// The class text of a category class, remembered per thread: the class table is fixed, and a
// list of many rows asks for the same few classes over and over (each answer otherwise matches
// the class against every row of the table).
const char* ClassTextOf(const char* categoryClass) {
  // Bounded: classes come from outside, and a table past this size starts again. Keyed, so that
  // no set of classes can share one bucket.
  constexpr size_t kMostRemembered = 4096;
  thread_local std::unordered_map<std::string, const char*, Brov::KeyedStdHash, std::equal_to<>> remembered;
  // The look-up uses a view, so a remembered class costs no string allocation; a std::string is
  // built only when a new class is stored.
  const std::string_view key(categoryClass);
  const auto found = remembered.find(key);
  if (found != remembered.end()) return found->second;
  // Checked only on a miss: with 4096 classes held, the next new one empties the map and becomes
  // its sole entry.
  if (remembered.size() >= kMostRemembered) remembered.clear();
  const char* text = KELGetClassText(gKELClassTextTable, categoryClass);
  remembered.emplace(std::string(key), text);
  return text;
}

}  // namespace

// The answer is worked out once and kept in the record: while ARCHIVE_STATE_KNOWN is set, the
// stored IN_USER_ARCHIVE bit is returned without asking the archive slot. Whatever changes an
// asset's archive must therefore clear the known flag or update both bits.
bool KELRefreshArchiveState(AssetIndex& index, AssetIndexRec& record) {
  if (!record.flags0.Test(AssetIndexRec::ARCHIVE_STATE_KNOWN)) {
    const KELIndexFileTable* slot = index.GetTables().slots[KEL_SLOT_ARCHIVES];
    bool archived = false;
    // A live archive table works out the state itself, so its answer is returned directly. A
    // stored slot is only asked about the KUID, and with neither type in the slot the asset is
    // recorded as not archived.
    if (const auto* table = dynamic_cast<const KELArchiveTable*>(slot))
      return table->RefreshRecordState(record);
    if (const auto* stored = dynamic_cast<const KELArchiveTableSlot*>(slot))
      archived = stored->IsArchived(record.kuid);
    record.flags0.Put(AssetIndexRec::IN_USER_ARCHIVE, archived);
    record.flags0.Put(AssetIndexRec::ARCHIVE_STATE_KNOWN, true);
  }
  return record.flags0.Test(AssetIndexRec::IN_USER_ARCHIVE);
}

bool KELGetAssetInfo(KUID kuid, KELAssetInfo& info) {
  KELDatabaseLock lock;
  return KELGetAssetInfoHeld(kuid, info);
}

// For callers that already hold the database lock; none is taken here. The info must be
// initialised beforehand, since its old status is read. An unknown asset resets it and gives
// false.
bool KELGetAssetInfoHeld(KUID kuid, KELAssetInfo& info) {
  AssetIndex& index = KELGetAssetIndex();
  AssetIndexRec* record = index.FindAsset(kuid);
  if (!record) {
    info.Reset();
    return false;
  }
  const AssetIndexRec& r = *record;
  info.name = r.GetDisplayName();
  // Bit 0x02 is carried over from the caller's info, while the rest of the status starts from
  // zero, so a reused info shows no stale flags from another asset.
  uint8_t status = info.status & 0x02;
  if (r.localPath.Text()[0]) status |= KELAssetInfo::STATUS_LOCAL_COPY;
  if (r.IsInstalled()) status |= KELAssetInfo::STATUS_INSTALLED;
  if (r.flags1.Test(AssetIndexRec::BUILT_IN)) status |= KELAssetInfo::STATUS_BUILT_IN;
  if (r.flags0.Test(AssetIndexRec::IN_ORIGINAL_ARCHIVE)) status |= KELAssetInfo::STATUS_IN_ORIGINAL_ARCHIVE;
  if (r.flags0.Test(AssetIndexRec::ON_DOWNLOAD_SERVICE)) status |= KELAssetInfo::STATUS_ON_DOWNLOAD_SERVICE;
  if (r.IsCurrentVersion()) status |= KELAssetInfo::STATUS_CURRENT_VERSION;
  // Goes through the mutable record rather than r, because the first call for a record may store
  // the archive state in its flags.
  if (KELRefreshArchiveState(index, *record)) status |= KELAssetInfo::STATUS_IN_USER_ARCHIVE;
  info.status = status;

  uint8_t edit = 0;
  if (r.editingPath.Text()[0]) edit |= KELAssetInfo::EDIT_OPEN;
  if (r.flags1.Test(AssetIndexRec::FAULTY)) edit |= KELAssetInfo::EDIT_FAULTY;
  if (index.HasMissingDependencies(record)) edit |= KELAssetInfo::EDIT_MISSING_DEPENDENCIES;
  if (r.flags1.Test(AssetIndexRec::PERMIT_EDIT)) edit |= KELAssetInfo::EDIT_PERMIT_EDIT;
  if (r.flags1.Test(AssetIndexRec::PERMIT_COMMIT)) edit |= KELAssetInfo::EDIT_PERMIT_COMMIT;
  if (r.flags2.Test(AssetIndexRec::PERMIT_LISTING)) edit |= KELAssetInfo::EDIT_PERMIT_LISTING;
  info.editStatus = edit;

  info.region = r.region;
  info.era = r.era;
  info.size = r.size;
  info.authorId = r.kuid.userid;
  info.classText = ClassTextOf(r.categoryClass);
  info.categoryClass = r.categoryClass;
  // Only the low four bits are handed out: flags of 0xA7 give 0x07.
  info.recordFlags = r.flags0.Get() & 0x0F;
  info.rating = r.rating;
  info.firstSeen = r.firstSeen;
  info.lastModified = r.lastModified;
  info.valid = true;
  return true;
}

uint32_t KELGetAssetCount() {
  KELDatabaseLock lock;
  return KELGetAssetIndex().GetSortedCount();
}

bool KELIsAssetInstalled(KUID kuid) {
  return Get(kuid, false, [](const AssetIndexRec& r) { return r.IsInstalled(); });
}

bool KELIsAssetBroken(KUID kuid) {
  return Get(kuid, false, [](const AssetIndexRec& r) { return r.flags1.Test(AssetIndexRec::FAULTY); });
}

bool KELIsAssetEnabled(KUID kuid) {
  return Get(kuid, false, [](const AssetIndexRec& r) { return r.flags0.Test(AssetIndexRec::ENABLED); });
}

// Both conditions must hold: a built-in asset is refused even when its KUID belongs to the local
// user.
bool KELIsAssetWritableCustomContent(KUID kuid) {
  return Get(kuid, false,
             [](const AssetIndexRec& r) { return !r.flags1.Test(AssetIndexRec::BUILT_IN) && r.kuid.IsLocalUser(); });
}

bool KELGetAssetUserFlag(KUID kuid) {
  return Get(kuid, false, [](const AssetIndexRec& r) { return r.flags0.Test(AssetIndexRec::USER_FLAG); });
}

bool KELGetAssetSpareFlag(KUID kuid) {
  return Get(kuid, false, [](const AssetIndexRec& r) { return r.flags0.Test(AssetIndexRec::SPARE_FLAG); });
}

KUID KELGetAssetMapKUID(KUID kuid) {
  return Get(kuid, KUID(), [](const AssetIndexRec& r) { return r.mapKUID; });
}

Brov::String KELGetAssetDisplayName(KUID kuid) {
  return Get(kuid, Brov::String(), [](const AssetIndexRec& r) { return r.GetDisplayName(); });
}

Brov::String KELGetAssetKeywords(KUID kuid) {
  return Get(kuid, Brov::String(), [](const AssetIndexRec& r) { return r.keywords; });
}

Brov::String KELGetAssetFirstKeyword(KUID kuid) {
  return Get(kuid, Brov::String(), [](const AssetIndexRec& r) { return KELFirstCategoryCode(r.keywords); });
}

Brov::String KELGetAssetRegion(KUID kuid) {
  return Get(kuid, Brov::String(), [](const AssetIndexRec& r) { return r.region; });
}

Brov::String KELGetAssetRegionName(KUID kuid) {
  return Get(kuid, Brov::String(), [](const AssetIndexRec& r) { return KELGetRegionName(r.region); });
}

Brov::String KELGetAssetEra(KUID kuid) {
  return Get(kuid, Brov::String(), [](const AssetIndexRec& r) { return r.era; });
}

Brov::String KELGetAssetType(KUID kuid) {
  return Get(kuid, Brov::String(),
             [](const AssetIndexRec& r) { return Brov::String(KELGetClassText(gKELAssetTypeTable, r.categoryClass)); });
}

// An unknown asset gives -1, the same value KELSetAssetSize takes as a size not yet set, so the
// two cases look alike to the caller.
int32_t KELGetAssetSize(KUID kuid) {
  return Get(kuid, int32_t{-1}, [](const AssetIndexRec& r) { return r.size; });
}

// 255 stands for an unknown asset; it cannot be mistaken for a rating set through
// KELSetAssetLocalRating, which accepts 0 to 5.
uint8_t KELGetAssetLocalRating(KUID kuid) {
  return Get(kuid, uint8_t{255}, [](const AssetIndexRec& r) { return r.rating; });
}

// Takes no lock, so the caller must keep the record alive during the call. A null record is looked
// up as the empty class.
const char* KELGetRecordClassKey(const AssetIndexRec* record) {
  return KELGetClassText(gKELClassTextTable, record ? record->categoryClass.Text() : "");
}

void KELSetAssetEnabled(KUID kuid, bool enabled) {
  Set(kuid, [enabled](AssetIndexRec& r) {
    r.flags0.Put(AssetIndexRec::ENABLED, enabled);
    return 1u;
  });
}

void KELSetAssetUserFlag(KUID kuid, bool flag) {
  Set(kuid, [flag](AssetIndexRec& r) {
    r.flags0.Put(AssetIndexRec::USER_FLAG, flag);
    return 1u;
  });
}

void KELSetAssetSize(KUID kuid, int32_t size) {
  Set(kuid, [size](AssetIndexRec& r) {
    // Only the first size sticks: after 500 is stored over -1, a later call with 700 leaves 500.
    if (r.size == -1) r.size = size;
    return 2u;
  });
}

void KELSetAssetDescription(KUID kuid, const Brov::String& text) {
  Set(kuid, [&text](AssetIndexRec& r) {
    r.description = text;
    return 1u;
  });
}

void KELSetAssetLocalRating(KUID kuid, uint8_t rating) {
  Set(kuid, [rating](AssetIndexRec& r) {
    // A rating of 6 or more leaves the record as it was, and the 0 keeps Set from touching the
    // index.
    if (rating > 5) return 0u;
    r.rating = rating;
    return 1u;
  });
}

void KELSetAssetDisplayName(KUID kuid, const Brov::String& text) {
  Set(kuid, [&text](AssetIndexRec& r) {
    r.SetOverrideName(text);
    return 1u;
  });
}

void KELSetAssetKeywords(KUID kuid, const Brov::String& text) {
  Set(kuid, [&text](AssetIndexRec& r) {
    r.SetKeywords(text);
    return 1u;
  });
}

// The dump is a tag-container text file; its ".dat" name is kept, so the writer is told the form.
bool KELWriteKeywordsDump() {
  // Held for the whole walk, so the record list cannot change under the iterator.
  KELDatabaseLock lock;
  Brov::File::Path path;
  if (!KELJoinRoot(path, "KeywordsDump.dat")) return false;
  TagContainer dump;
  dump.Create(true);
  AssetIndex::RecordList& records = KELGetAssetIndex().GetRecords();
  for (auto it = records.Begin(); it != records.End(); ++it)
    dump.SetString((*it)->kuid.GetString(), Brov::PString((*it)->GetSearchWords().Text()));
  return dump.Write(nullptr, path.Text(), "txt");
}

bool KELReadKeywordsDump(const char* path) {
  TagContainer dump;
  // The file is read before the exclusive lock is taken, so other threads are not held up by the
  // disk.
  if (!path || !dump.Read(nullptr, path, "txt")) return false;
  KELDatabaseLock lock(true);
  AssetIndex& index = KELGetAssetIndex();
  bool changed = false;
  const int count = dump.GetSubTagCount();
  for (int i = 0; i < count; ++i) {
    const Brov::PString name = dump.GetSubTagName(i);
    const KUID kuid(name.Text(), true);
    // Tags whose name gives no KUID, and KUIDs without a record, are passed over; the rest of the
    // dump still applies.
    if (kuid.IsNull()) continue;
    AssetIndexRec* record = index.FindAsset(kuid);
    if (!record) continue;
    const Brov::PString text = dump.GetString(name);
    // An empty text is applied too, and clears the asset's keywords.
    record->SetKeywords(Brov::String(text.Text() ? text.Text() : ""));
    changed = true;
  }
  // One touch covers the whole batch. The result tells that the file was read, even if no record
  // matched.
  if (changed) index.Touch(1);
  return true;
}

// True when the file itself exists or, for a ".texture" name, its ".texture.txt" form does. In the
// second case out still holds the path as asked, not the name found: "a/b.texture" stays so
// although only "a/b.texture.txt" exists.
bool KELTextureFileExists(const Brov::PString& archiveName, const char* path, Brov::PString& out) {
  out = Brov::PString(path ? path : "");
  if (!path) return false;
  const char* archive = archiveName.Text() ? archiveName.Text() : "";
  if (KELExists(archive, path)) return true;
  const std::string text(path);
  const std::string extension = ".texture";
  // Without this check the subtraction below would wrap round for a short name such as "a.png",
  // and substr would throw.
  if (text.size() < extension.size()) return false;
  std::string tail = text.substr(text.size() - extension.size());
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (tail != extension) return false;
  return KELExists(archive, (text.substr(0, text.size() - extension.size()) + ".texture.txt").c_str());
}
