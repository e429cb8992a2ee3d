/*
 * Implements the record the index keeps for one asset: its lifetime, its stored paths, its version
 * checks and the words it is searched by. Paths are stored relative to the database root, so the
 * setters strip the root and the getters for editing and local paths join it again, both refusing
 * anything that would leave it. Setters that change a searchable text end in UpdateSearchWords,
 * which tells the owning index, if there is one. Records are reference counted and live either on
 * the heap or in an arena, and Release picks the matching way to free them.
 */
#include "index/AssetIndexRec.h"

#include <cstring>
#include <new>

#include "brov/base/BulkArena.h"
#include "brov/base/Time.h"
#include "files/RootPath.h"
#include "index/AssetIndex.h"
#include "search/KELCategoryList.h"
#include "values/VersionData.h"

namespace {

// No open database is a normal state here: a record read or made in memory has no file paths.
const char* RootOrNull() {
  const char* root = KELRootPathIfOpen();
  return root && *root ? root : nullptr;
}

// root + relative, refused when the relative path could leave the root.
bool JoinWithRoot(const Brov::String& relative, Brov::File::Path& path) {
  // Emptied before the root is looked up, so without an open database the caller gets false and an
  // empty path, not its old contents.
  path = "";
  const char* root = RootOrNull();
  if (!root) return false;
  return Brov::File::Path::JoinUnder(path, root, relative.Text());
}

// An absolute path as a path relative to the root, without a trailing separator.
bool RelativeToRoot(const char* archiveName, const char* absolute, Brov::String& out) {
  // A path inside an archive has no place below the root, so a non-empty archive name is refused
  // along with an empty path.
  if ((archiveName && *archiveName) || !absolute || !*absolute) return false;
  const char* root = RootOrNull();
  if (!root) return false;
  Brov::File::Path relative(root);
  if (relative.IsTooLong() || !relative.MakeRelativeTo(absolute)) return false;
  relative.DelSlash();
  // Outside the root the relative path climbs out of it.
  Brov::File::Path check;
  // An empty result means the path is the root itself, which is refused too. The join is only a
  // test; its result is dropped.
  if (relative.IsEmpty() || !Brov::File::Path::JoinUnder(check, root, relative.Text())) return false;
  out = relative.Text();
  return true;
}

}  // namespace

// Written out because the atomic obsolete flag cannot be copied by default. The reference count
// and m_inArena are left out on purpose of ownership: a copy starts with its own count and is not
// marked as arena memory. A new field that copies should carry must be added to this list.
AssetIndexRec::AssetIndexRec(const AssetIndexRec& other)
    : kuid(other.kuid),
      categoryClass(other.categoryClass),
      region(other.region),
      era(other.era),
      size(other.size),
      build(other.build),
      editingPath(other.editingPath),
      originalPath(other.originalPath),
      originalArchive(other.originalArchive),
      localPath(other.localPath),
      mapKUID(other.mapKUID),
      flags0(other.flags0),
      flags1(other.flags1),
      flags2(other.flags2),
      rating(other.rating),
      firstSeen(other.firstSeen),
      lastModified(other.lastModified),
      description(other.description),
      keywords(other.keywords),
      userName(other.userName),
      overrideName(other.overrideName),
      obsolete(other.obsolete.load(std::memory_order_relaxed)) {}

// Returns null when the arena has no memory to give. The mark set here is what makes Release hand
// the memory back to the arena instead of calling delete.
AssetIndexRec* AssetIndexRec::NewIn(Brov::BulkArena& arena) {
  void* memory = arena.Take(sizeof(AssetIndexRec));
  if (!memory) return nullptr;
  auto* record = new (memory) AssetIndexRec();
  record->m_inArena = true;
  return record;
}

void AssetIndexRec::Release() {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  // The acquire and release order makes writes by other holders visible before the record is
  // destroyed.
  if (m_refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (!m_inArena) {
    delete this;
    return;
  }
  // Placement new needs an explicit destructor call; the size given back must be the size NewIn
  // took.
  this->~AssetIndexRec();
  Brov::BulkArena::Give(this, sizeof(AssetIndexRec));
}

const Brov::String& AssetIndexRec::GetDisplayName() const {
  return overrideName.Text()[0] ? overrideName : userName;
}

bool AssetIndexRec::IsInstalled() const {
  return originalPath.Text()[0] || editingPath.Text()[0] || localPath.Text()[0];
}

// With a product version of 4.5 the limit is 450, so a build of 4.25 (425) is supported and one of
// 4.75 (475) is not.
bool AssetIndexRec::IsBuildSupported() const {
  // Compared in hundredths, truncated; a build read from a file may be of any size or not a
  // number, which no product supports.
  const float asked = build * 100.0f;
  if (!(asked < 2147483647.0f)) return false;
  // A program that set no version of its own has nothing to compare with: it refuses no build.
  const float version = YWProductVersionNumberIfSet();
  if (version <= 0.0f) return true;
  const float product = version * 100.0f;
  // The lower bound is tested before the cast, because converting a float outside the int range is
  // undefined. A hugely negative build counts as supported.
  return asked < -2147483647.0f || static_cast<int>(product) >= static_cast<int>(asked);
}

// Installed records, negative user ids and version 0 count as current without a lookup. For the
// others the index is asked what the version 0 KUID resolves to, and the record is current if the
// answer is its own KUID or null.
bool AssetIndexRec::IsCurrentVersion() const {
  if (IsInstalled() || kuid.userid < 0 || kuid.version == 0) return true;
  const KUID first(kuid.userid, kuid.contentid, 0);
  const AssetIndex* index = GetIndex();
  const KUID resolved = index ? index->GetReplacement(first) : first;
  return resolved.IsNull() || resolved == kuid;
}

bool AssetIndexRec::GetEditingPath(Brov::PString& archiveName, Brov::File::Path& path) const {
  archiveName = Brov::PString();
  return JoinWithRoot(editingPath, path);
}

bool AssetIndexRec::GetLocalPath(Brov::PString& archiveName, Brov::File::Path& path) const {
  archiveName = Brov::PString();
  return JoinWithRoot(localPath, path);
}

// Unlike the other two getters it returns the stored parts separately and needs no open database.
// The joins only test that neither part climbs out of its base; on refusal both outputs stay
// empty.
bool AssetIndexRec::GetOriginalPath(Brov::PString& archiveName, Brov::File::Path& path) const {
  archiveName = Brov::PString();
  path = "";
  Brov::File::Path check;
  // Both parts are names below the root: the archive (or folder) and the path inside it.
  if (originalArchive.Length() && !Brov::File::Path::JoinUnder(check, "root", originalArchive.Text())) return false;
  if (!Brov::File::Path::JoinUnder(check, "root", originalPath.Text())) return false;
  archiveName = originalArchive;
  path = originalPath.Text();
  return true;
}

// A refused path leaves the old path and both dates as they were. Dates already set are kept;
// missing ones get the same time stamp.
void AssetIndexRec::SetEditingPath(const char* archiveName, const char* path) {
  Brov::String relative;
  if (!RelativeToRoot(archiveName, path, relative)) return;
  editingPath = relative;
  const uint64_t now = Brov::Time::TimeStamp();
  if (lastModified == 0) lastModified = now;
  if (firstSeen == 0) firstSeen = now;
}

void AssetIndexRec::SetLocalPath(const char* archiveName, const char* path) {
  Brov::String relative;
  if (RelativeToRoot(archiveName, path, relative)) localPath = relative;
}

// Turns a local path into an original one by cutting its first six characters: "local/abc" becomes
// path "abc" in archive "local". It relies on localPath starting with that folder.
void AssetIndexRec::SetOriginalPathFromLocalPath() {
  const char* local = localPath.Text();
  // Seven characters are the prefix and at least one more, so the new path is never empty. An
  // original path already present is not overwritten.
  if (originalPath.Text()[0] || std::strlen(local) < 7) return;
  originalPath = Brov::String(local + 6);
  originalArchive = Brov::PString("local");
  // Cleared last, because local points into its text.
  localPath = Brov::String();
}

void AssetIndexRec::ClearOriginalPath() {
  originalPath = Brov::String();
  originalArchive = Brov::PString();
}

void AssetIndexRec::SetKeywords(const Brov::String& text) {
  keywords = text;
  UpdateSearchWords();
}

void AssetIndexRec::SetUserName(const Brov::String& text) {
  userName = text;
  UpdateSearchWords();
}

void AssetIndexRec::SetOverrideName(const Brov::String& text) {
  overrideName = text;
  UpdateSearchWords();
}

// A record outside an index has nobody to tell, so its texts can be set freely before it is added.
void AssetIndexRec::UpdateSearchWords() {
  if (AssetIndex* index = GetIndex()) index->SearchTextsChanged(*this);
}

// Joins the keywords with the words of the name, then adds a plain word for each class that
// matches: a LOCO asset is also found by "locomotive". It reads only its arguments, so it works
// for texts not yet stored in a record.
Brov::String AssetIndexRec::SearchWordsOf(const Brov::String& displayName, const Brov::String& keywords,
                                          const char* categoryClass) {
  Brov::String nameWords;
  KELTextToKeywordList(displayName, nameWords);
  Brov::String words;
  KELAppendCategoryList(keywords, nameWords, words);
  static const struct {
    const char* code;
    const char* word;
  } kClassWords[] = {{"ACTV", "interactive"}, {"LOCO", "locomotive"}, {"TEND", "tender"}, {"ROLL", "rollingstock"}};
  for (const auto& c : kClassWords) {
    if (!KELCategoryListMatches(categoryClass, c.code)) continue;
    // Built in a separate string because words is also an input of the merge.
    Brov::String merged;
    KELAppendCategoryList(words, c.word, merged);
    words = merged;
  }
  return words;
}

// The table names the record's Brov::String fields handled here; originalArchive is a PString and
// stays out. A further text field has to be listed to be packed with the others.
void AssetIndexRec::PackTexts(Brov::BulkArena* arena) {
  Brov::String* const texts[] = {&categoryClass, &region,   &era,      &editingPath, &originalPath, &localPath,
                                 &description,   &keywords, &userName, &overrideName};
  Brov::String::PackTogether(texts, sizeof(texts) / sizeof(texts[0]), arena);
}
