/*
 * Turns an asset's configuration into an AssetIndexRec and walks folders and archives to fill the
 * index with such records. ParseAssetArchive lists an archive's top folders, ParseAssetDirectory
 * lists the asset folders in each, and ParseAsset reads one configuration, fills a record and adds
 * it to the index or refreshes the known one. FillRecord derives class, name, region, era, size,
 * build and permissions with the helpers at the top. Reads and walks inside an archive need its
 * database binding, so they are bracketed by NewResourceDatabase and ReleaseResourceDatabase,
 * which must stay paired on each way out.
 */
#include "packages/KELAssetFolderReader.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brov/base/Exception.h"
#include "brov/base/files/File.h"
#include "brov/base/files/FileFind.h"
#include "brov/base/files/FilePath.h"
#include "database/FerroxResourceDatabase.h"
#include "files/RootPath.h"
#include "log/FerroxLog.h"
#include "search/KELCategoryList.h"
#include "search/KELCategoryListBuilder.h"
#include "search/KELVocabulary.h"
#include "platform/PathScan.h"

namespace {

std::string TextOf(const Brov::PString& text) { return text.Text() ? std::string(text.Text()) : std::string(); }

std::string Lower(std::string text) {
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
  // above 127 give where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool EqualsNoCase(const std::string& a, const char* b) { return Lower(a) == Lower(b); }

// The config's text of a tag, empty when absent.
std::string Tag(const TagContainer& config, const char* name) { return TextOf(config.GetString(name)); }

void AppendCode(KELCategoryListBuilder& list, const std::string& code) {
  if (code.empty()) return;
  list.Append(code.c_str());
}

// One region value: a known two-letter code as it is, else the code of a region name. The list
// is built through one builder for all of a configuration's values, so each costs one look-up.
void AddRegionValue(KELCategoryListBuilder& list, std::string value) {
  // Upper case and the cut of trailing spaces come first, so "gb " is looked up as "GB". Leading
  // spaces are kept.
  value = Upper(value);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  if (value.size() == 2 && KELIsValidRegionCode(value.c_str())) {
    AppendCode(list, value);
    return;
  }
  // A name for which the look-up gives an empty code adds nothing, because AppendCode drops it.
  const Brov::String code = KELGetRegionCode(value.c_str());
  AppendCode(list, code.Text());
}

// The sources are ranked, not combined: "category-region" is returned as written, then come the
// numbered tags, then "region", then "origin".
std::string RegionOf(const TagContainer& config) {
  if (config.HasSubTag("category-region")) return Tag(config, "category-region");
  KELCategoryListBuilder list(nullptr);
  if (config.HasSubTag("category-region-0")) {
    for (int i = 0;; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "category-region-%d", i);
      const std::string value = Tag(config, name);
      // The first absent or empty number ends the list: with values at 0, 1 and 3, the one at 3 is
      // not read.
      if (value.empty()) break;
      AddRegionValue(list, value);
    }
    // For builds below 2.5, a list that consists of "to" alone is replaced by "00". A missing
    // "ferrox-build" reads as 0 and so counts as below.
    if (config.GetFloat("ferrox-build", 0.0f) < 2.5f && EqualsNoCase(list.Text(), "to")) return "00";
  } else if (config.HasSubTag("region") && Tag(config, "region").rfind('<', 0) != 0) {
    // A "region" text that starts with '<' does not get here; the chain then goes on to "origin".
    AddRegionValue(list, Tag(config, "region"));
  } else if (config.HasSubTag("origin")) {
    AddRegionValue(list, Tag(config, "origin"));
  }
  return list.Text();
}

bool IsDigits(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return !text.empty();
}

// A whole "category-era" wins; otherwise the numbered tags are cleaned and joined with ';'. "
// 1950s" and "60s" give "1950;60", while "early" is dropped because it is not two or four digits.
std::string EraOf(const TagContainer& config) {
  if (config.HasSubTag("category-era")) return Tag(config, "category-era");
  std::string list;
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "category-era-%d", i);
    std::string value = Tag(config, name);
    if (value.empty()) break;
    const size_t first = value.find_first_not_of(' ');
    // A value of spaces alone becomes empty here and is skipped, but it does not end the loop as
    // an absent tag does.
    value = first == std::string::npos ? std::string() : value.substr(first);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (!value.empty() && (value.back() == 's' || value.back() == 'S')) value.pop_back();
    if ((value.size() == 2 || value.size() == 4) && IsDigits(value)) {
      if (!list.empty()) list += ';';
      list += value;
    }
  }
  return list;
}

// A stated build counts from 1.0 up to but not including 100. Anything else, not-a-number
// included, is replaced by an estimate from the tags: 2.0 when one of the three below is present,
// otherwise 1.3.
float BuildOf(const TagContainer& config) {
  const float build = config.GetFloat("ferrox-build", 0.0f);
  if (build >= 1.0f && build < 100.0f) return build;
  if (config.HasSubTag("mesh-table") || config.HasSubTag("class") || config.HasSubTag("scriptclass")) return 2.0f;
  return 1.3f;
}

// Trailing separators go first, so "trains/tank/" gives "tank" and not an empty name.
std::string LastComponent(const char* path) {
  std::string text = path ? path : "";
  while (platform::EndsWithSeparator(text)) text.pop_back();
  const size_t at = platform::FindLastSeparator(text);
  return at == std::string::npos ? text : text.substr(at + 1);
}

bool HasTags(const TagContainer& config) { return config.IsValid() && config.GetSubTagCount() > 0; }

bool HasCopyPath(const Brov::String& text) { return text.Text()[0] != 0; }

// True when the record already filed reads its configuration from the folder just parsed into
// `parsed` (and from nowhere else).
bool ReadsConfigFrom(const AssetIndexRec& existing, const AssetIndexRec& parsed) {
  auto same = [](const Brov::String& a, const Brov::String& b) { return std::strcmp(a.Text(), b.Text()) == 0; };
  // The reader takes the local copy first, then the built-in one, then the editing one; a record
  // with an editing copy beside another copy is not read again at all.
  if (HasCopyPath(parsed.localPath)) return same(existing.localPath, parsed.localPath) && !HasCopyPath(existing.editingPath);
  // An editing copy is read last, so it is the source only when the filed record has neither of
  // the other copies.
  if (HasCopyPath(parsed.editingPath))
    return same(existing.editingPath, parsed.editingPath) && !HasCopyPath(existing.localPath) && !HasCopyPath(existing.originalPath);
  // A record parsed as built-in sets neither path above, so it ends here and ParseAsset takes the
  // full route through AddAsset.
  return false;
}

// Reads one configuration file; a file that is missing, throws or gives an empty handle does
// not read.
bool ReadOne(const char* substName, const char* folder, const char* file, TagContainer& config) {
  Brov::File::Path path(folder);
  if (!path.IsEmpty()) path.AddSlash();
  path.Add(file);
  // The length is tested after the file name is added, so the limit applies to the whole path.
  if (path.IsTooLong()) {
    FerroxLog("KELAssetFolderReader> path too long: %s/%s", folder, file);
    return false;
  }
  try {
    Brov::PString subst(substName ? substName : "");
    if (Brov::File::Exists(subst, path).Failed()) return false;
    // Reading goes into a local container, so a failed attempt leaves the caller's `config` as it
    // was and the next file name can be tried.
    TagContainer read;
    if (!read.Read(substName, path) || !read.IsValid()) return false;
    config = read;
    return true;
  } catch (const Brov::Exception&) {
    return false;
  }
}

// Adds the sizes of the files in one folder to `total`, then recurses. The starting folder has
// depth 0, so levels 0 to 64 are counted and deeper ones are left out.
void SumFolder(const char* substName, const char* folder, uint64_t& total, int depth) {
  if (depth > 64) return;
  Brov::File::Path pattern(folder);
  pattern.AddSlash();
  pattern.Add("*");
  if (pattern.IsTooLong()) return;
  // Subfolder names are collected and walked after the search object has gone out of scope, so a
  // deep tree does not keep one open search per level.
  std::vector<std::string> folders;
  try {
    Brov::File::Find find;
    bool found = substName && *substName ? find.Open(pattern, Brov::PString(substName)) : find.Open(pattern);
    for (; found; found = find.Next()) {
      if (!std::strcmp(find.name, ".") || !std::strcmp(find.name, "..")) continue;
      if (find.IsDir())
        folders.emplace_back(find.name);
      else
        total += find.size;
    }
  } catch (const Brov::Exception&) {
    // Sizes added before the exception stay in the total, but the subfolders found so far are not
    // walked.
    return;
  }
  for (const std::string& name : folders) {
    Brov::File::Path sub(folder);
    sub.AddSlash();
    sub.Add(name.c_str());
    if (!sub.IsTooLong()) SumFolder(substName, sub, total, depth + 1);
  }
}

// Returns -1 when the size could not be determined, which is also the value FillRecord takes as
// not yet measured, so a later fill tries again. A local copy whose path does not resolve gives 0
// instead.
int32_t SizeOf(const AssetIndexRec& record) {
  Brov::PString archive;
  Brov::File::Path path;
  if (record.localPath.Text()[0]) return record.GetLocalPath(archive, path) ? KELGetFolderSize(nullptr, path) : 0;
  // Built-in assets are not measured; this saves a folder walk for each asset of an archive.
  if (record.flags1.Test(AssetIndexRec::BUILT_IN)) return 0;
  if (!record.originalPath.Text()[0]) return -1;
  if (!record.GetOriginalPath(archive, path)) return -1;
  if (!archive.Length()) {
    Brov::File::Path below;
    return Brov::File::Path::JoinUnder(below, KELGetRootPath(), path) && !below.IsEmpty()
               ? KELGetFolderSize(nullptr, below)
               : -1;
  }
  // The binding is held while the folder is summed, since the search below names files through the
  // archive.
  FerroxResourceDatabase* database = archive.Length() ? NewResourceDatabase(archive, KELGetRootPath()) : nullptr;
  const int32_t size = KELGetFolderSize(archive.Text(), path);
  ReleaseResourceDatabase(database);
  return size;
}

}  // namespace

// Trims blanks and underscores at both ends, then takes at most one quote off each end. __"Big
// Tank"_ becomes Big Tank. The trim is not repeated, so blanks inside the quotes stay. A null,
// empty or fully stripped name becomes "Untitled".
Brov::String KELCleanAssetName(const char* name) {
  std::string text = name ? name : "";
  auto trimmed = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '_'; };
  size_t begin = 0, end = text.size();
  while (begin < end && trimmed(text[begin])) ++begin;
  while (end > begin && trimmed(text[end - 1])) --end;
  text = text.substr(begin, end - begin);
  if (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (c == '"' || c == '\'' || c == 0x93 || c == 0x94)
      text.erase(0, 1);
    else if (text.compare(0, 3, "\xE2\x80\x9C") == 0)
      text.erase(0, 3);
  }
  // The test for empty is needed again: a name that was a single quote has just lost its only
  // character.
  if (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.back());
    if (c == '"' || c == '\'' || c == 0x93 || c == 0x94)
      text.pop_back();
    else if (text.size() >= 3 && text.compare(text.size() - 3, 3, "\xE2\x80\x9D") == 0)
      text.erase(text.size() - 3);
  }
  return Brov::String(text.empty() ? "Untitled" : text.c_str());
}

// Builds a category list from kind, type and flags, and adds the list from "category-class" only
// when the two agree. The extra words are appended to `type` behind a ';' before the conversion.
Brov::String DetermineCategoryClass(const TagContainer& config) {
  const std::string kind = Lower(Tag(config, "kind"));
  const std::string code = Tag(config, "category-class");
  std::string list = KELConvertClassCodeToCategoryList(kind.c_str(), code.c_str()).Text();
  std::string type = Lower(Tag(config, "type"));
  // The word is dropped from the type because the flag below decides it, and is added again only
  // if no track or road flag comes first.
  if (type == "trackside") type.clear();
  const bool trackside =
      config.HasSubTag("trackside") || kind == "mojunction" || kind == "speedboard" || kind == "signal";
  const bool isTrack = config.GetBool("istrack", false);
  // The order sets the priority: a true "istrack", a true "isroad", trackside, and last an
  // "istrack" that is present but false. So "istrack 0" alone makes a road, but on a trackside
  // object it changes nothing.
  if (isTrack)
    type += ";track";
  else if (config.GetBool("isroad", false))
    type += ";road";
  else if (trackside)
    type += ";trackside";
  else if (config.HasSubTag("istrack"))
    type += ";road";
  if (kind == "traincar") {
    // A tender is tested before the engine flag, so one that also has "engine 1" is still a
    // tender. An engine value other than 1 means rolling stock.
    if (config.GetBool("tender", false))
      type += ";tender";
    else if (config.GetInt("engine", 0) == 1)
      type += ";locomotive";
    else
      type += ";rollingstock";
  }
  const Brov::String fromKind = KELConvertAssetKindToCategoryList(Brov::PString(kind.c_str()), Brov::PString(type.c_str()));
  if (!list.empty()) {
    const std::string listKind = KELGetKindFromCategoryList(list.c_str()).Text();
    // The code's list is used only if it names no kind or the same one, and its "TO" and "TK"
    // matches equal the trackside and track flags. On a mismatch the code is ignored and the list
    // from the kind stands alone.
    if ((listKind.empty() || listKind == kind) && KELCategoryListMatches(list.c_str(), "TO") == trackside &&
        KELCategoryListMatches(list.c_str(), "TK") == isTrack) {
      Brov::String merged;
      KELAppendCategoryList(Brov::String(list.c_str()), fromKind, merged);
      return merged;
    }
  }
  return fromKind;
}

int32_t KELGetFolderSize(const char* substName, const char* folder) {
  uint64_t total = 0;
  SumFolder(substName, folder, total, 0);
  // The sum is kept in 64 bits and capped: a 3 GB folder gives 2147483647, not a negative number
  // that could be mistaken for the -1 of an unknown size.
  return total > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(total);
}

// Goes from the last entry to the first, because removing one shifts those after it. Only the top
// level is searched, so a config.txt in a subfolder stays.
void KELRemoveConfigEntries(TagContainer& container) {
  // The copy of an asset's own folder keeps the case of its names ("Config.txt").
  for (int i = container.GetSubTagCount() - 1; i >= 0; --i) {
    const Brov::PString name = container.GetSubTagName(i);
    const char* text = name.Text() ? name.Text() : "";
    if (EqualsNoCase(text, "config.txt") || EqualsNoCase(text, "config.chump"))
      container.RemoveChunk(container.GetChunk()->GetSubTagAt(i).Get());
  }
}

bool AssetIndex::ReadConfigFileFromPath(const char* archiveName, const char* folder, TagContainer& config) {
  const bool named = archiveName && *archiveName;
  // An asset of an archive is read through the archive's binding below the open database's root;
  // with no database open there is nothing to read it from (not a failed check: an index made in
  // memory asks too).
  FerroxResourceDatabase* database = named ? NewResourceDatabase(Brov::PString(archiveName), KELRootPathIfOpen()) : nullptr;
  if (named && !database) return false;
  const char* subst = named ? archiveName : nullptr;
  // "config.chump" is preferred; "config.txt" is tried when the first is missing or does not read.
  // The result is kept in a variable so that the binding is released on success and failure alike.
  const bool read = ReadOne(subst, folder ? folder : "", "config.chump", config) ||
                    ReadOne(subst, folder ? folder : "", "config.txt", config);
  ReleaseResourceDatabase(database);
  return read;
}

// Tests only that a file exists; unlike ReadConfigFileFromPath it does not parse, so a damaged
// configuration counts as present.
bool AssetIndex::HasConfigFile(const char* archiveName, const char* folder) {
  Brov::PString subst(archiveName ? archiveName : "");
  for (const char* file : {"config.txt", "config.chump"}) {
    Brov::File::Path path(folder ? folder : "");
    if (!path.IsEmpty()) path.AddSlash();
    path.Add(file);
    if (!Brov::File::Exists(subst, path).Failed()) return true;
  }
  return false;
}

bool AssetIndex::HasNoUniqueConfigFile(const char* archiveName, const char* folder) {
  Brov::PString subst(archiveName ? archiveName : "");
  int found = 0;
  for (const char* file : {"config.txt", "config.chump"}) {
    Brov::File::Path path(folder ? folder : "");
    if (!path.IsEmpty()) path.AddSlash();
    path.Add(file);
    if (!Brov::File::Exists(subst, path).Failed()) ++found;
  }
  // True for none as well as for both; exactly one file gives false.
  return found != 1;
}

// Picks one copy by rank: local, built-in, editing. There is no fallback: if the local path is set
// but its configuration does not read, the result is false even when another copy is there.
bool KELAssetFolderReader::ReadConfig(const AssetIndexRec& record, TagContainer& config) {
  Brov::PString archive;
  Brov::File::Path path;
  if (record.localPath.Text()[0])
    return record.GetLocalPath(archive, path) && AssetIndex::ReadConfigFileFromPath(nullptr, path, config);
  if (record.originalPath.Text()[0]) {
    if (!record.GetOriginalPath(archive, path)) return false;
    // Without an archive the built-in copy is a folder below the root itself.
    if (!archive.Length()) {
      Brov::File::Path below;
      return Brov::File::Path::JoinUnder(below, KELGetRootPath(), path) && !below.IsEmpty() &&
             AssetIndex::ReadConfigFileFromPath(nullptr, below, config);
    }
    return AssetIndex::ReadConfigFileFromPath(archive.Text(), path, config);
  }
  if (record.editingPath.Text()[0])
    return record.GetEditingPath(archive, path) && AssetIndex::ReadConfigFileFromPath(nullptr, path, config);
  return false;
}

TagContainer KELAssetFolderReader::ReadAssetConfigFile(const AssetIndexRec& record) {
  TagContainer config;
  if (!ReadConfig(record, config)) return TagContainer();
  return config;
}

// Overwrites what derives from the configuration, but leaves the KUID and the copy paths alone.
// The order matters: the map KUID needs the new category class, and the permissions need the
// build.
void KELAssetFolderReader::FillRecord(AssetIndexRec& record, const TagContainer& config) {
  record.categoryClass = DetermineCategoryClass(config);

  std::string name = Tag(config, gKELUserNameTag.Text() ? gKELUserNameTag.Text() : "username");
  if (name.empty()) name = Tag(config, gKELDefunctNameTag.Text() ? gKELDefunctNameTag.Text() : "name");
  // The folder name stands in only for a record with a built-in path; for others it is empty, and
  // KELCleanAssetName then gives "Untitled".
  if (name.empty()) name = LastComponent(record.originalPath.Text());
  record.userName = KELCleanAssetName(name.c_str());

  record.region = RegionOf(config).c_str();
  record.era = EraOf(config).c_str();

  Brov::String keywords(Tag(config, "category-keyword").c_str());
  // The company serves as keyword source only when the configuration has no keywords of its own.
  if (!keywords.Text()[0]) KELTextToKeywordList(Brov::String(Tag(config, "company").c_str()), keywords);
  record.keywords = Lower(keywords.Text()).c_str();

  record.mapKUID = KELCategoryListMatches(record.categoryClass.Text(), "SS") ? config.GetAsKUID("map-kuid", KUID())
                                                                             : KUID();
  // Size and build are filled only while unset (-1 and 0), so a refill of a known record keeps its
  // values and does not walk the folder again.
  if (record.size == -1) record.size = SizeOf(record);
  if (record.build == 0.0f) record.build = BuildOf(config);

  const std::string productType = Tag(config, "product-type");
  record.flags0.Put(AssetIndexRec::RESKIN, EqualsNoCase(productType, "reskin"));
  record.flags0.Put(AssetIndexRec::ARCHIVE_STATE_KNOWN, false);

  bool permitCommit = true, permitEdit = true, permitListing = true;
  const TagContainer privileges = config.GetSubContainer("privileges");
  // Hundredths above 249 (2.49), compared as a float: a build from an index file may be of
  // any size, or not a number, which is taken for a recent build.
  const float hundredths = record.build * 100.0f;
  // A build of 2.5 gives 250 and takes this branch; 2.4 gives 240 and takes the other, unless a
  // "privileges" container is present. The negated comparison is what sends not-a-number here.
  if (!(hundredths < 250.0f) || privileges.IsValid()) {
    // Commit and edit can be forbidden only for built-in assets; for others both stay true
    // whatever the container says.
    if (record.flags1.Test(AssetIndexRec::BUILT_IN)) {
      permitCommit = privileges.GetBool("permit-commit", true);
      permitEdit = privileges.GetBool("permit-edit", true);
    }
    permitListing = privileges.GetBool("permit-listing", true);
    // A "secret" tag overrides "permit-listing" in both directions: "secret 0" lists the asset
    // even if the privilege forbids it.
    if (config.HasSubTag("secret")) permitListing = !config.GetBool("secret", false);
  } else {
    // For older builds "secret" hides an asset only when its product type is "template".
    permitListing = !(config.GetBool("secret", false) && EqualsNoCase(productType, "template"));
  }
  record.flags1.Put(AssetIndexRec::PERMIT_COMMIT, permitCommit);
  record.flags1.Put(AssetIndexRec::PERMIT_EDIT, permitEdit);
  record.flags2.Put(AssetIndexRec::PERMIT_LISTING, permitListing);

  // Comes last, once the name, region, era and keywords have their new values.
  record.UpdateSearchWords();
}

// With `readKUID` the KUID must be present and is checked before anything is written, so a false
// result leaves the record unchanged. Without it the record keeps the KUID it has.
bool KELAssetFolderReader::UpdateAssetIndexRec(AssetIndexRec& record, const TagContainer& config, bool readKUID) {
  if (!HasTags(config)) return false;
  if (readKUID) {
    const KUID kuid = config.GetAsKUID("kuid", KUID());
    if (kuid.IsNull()) return false;
    record.kuid = kuid;
  }
  FillRecord(record, config);
  return true;
}

// One shared reader, built on first use. ParseAsset compares its address with the index's own
// reader to see whether the shortcut for known records applies.
KELAssetFolderReader& KELGetAssetFolderReader() {
  static KELAssetFolderReader reader;
  return reader;
}

// ---- building records from folders

bool AssetIndex::ParseAsset(const char* archiveName, const char* folder, int kind, KUID* named) {
  // Cleared first, so the caller sees a null KUID for a folder that did not read.
  if (named) *named = KUID();
  AssetIndexRec record;
  const std::string archive = archiveName ? archiveName : "";
  // Local and editing copies store one joined path, archive "pack" and folder "x" as "pack/x"; a
  // built-in copy keeps the two apart in its own fields.
  const std::string joined = archive.empty() ? std::string(folder ? folder : "") : archive + "/" + (folder ? folder : "");
  switch (kind) {
    case 0:
      record.originalPath = folder ? folder : "";
      record.originalArchive = Brov::PString(archive.c_str());
      record.flags0.Put(AssetIndexRec::IN_ORIGINAL_ARCHIVE, true);
      record.flags1.Put(AssetIndexRec::BUILT_IN, true);
      break;
    case 1:
      record.localPath = joined.c_str();
      break;
    case 2:
      record.editingPath = joined.c_str();
      break;
    default:
      return false;
  }
  TagContainer config;
  // The record has just one path set at this point, so ReadConfig reads the folder being parsed
  // and no other copy.
  if (!KELAssetFolderReader::ReadConfig(record, config) || !HasTags(config)) return false;
  record.kuid = config.GetAsKUID("kuid", KUID());
  if (named) *named = record.kuid;
  if (record.kuid.IsNull()) return false;
  AssetIndexRec* existing = LookUp(record.kuid);
  // MergeRecords stands last so that it runs only when the other conditions hold.
  if (existing && m_configReader == &KELGetAssetFolderReader() && ReadsConfigFrom(*existing, record) &&
      MergeRecords(record, *existing)) {
    // The folder just read is the copy the record's configuration comes from, and it has no other
    // copy that UpdateAssetInfo would drop or that would keep it from reading: what it would read
    // again is the configuration at hand. A start that finds every asset known (a recovery from
    // the saved index) would otherwise read each one's configuration twice more. The record is
    // filled from it once, in place (a new record's fill, which also sums its folder's size, would
    // be thrown away: the known record keeps its own), and refreshed from it without a new read.
    m_obsoleteFlagsValid = false;
    UpdateAssetIndexRec(*existing, config, false);
    RefreshRecordFrom(existing, config);
    return true;
  }
  KELAssetFolderReader::FillRecord(record, config);
  AddAsset(record, config);
  // The index is asked again after AddAsset, since the record to refresh is the one filed there
  // and not the local one filled above.
  RefreshRecord(LookUp(record.kuid), true);
  return true;
}

// Returns the names of the direct subfolders, without their path. An archive that cannot be bound
// gives an empty list, and a search that throws gives the names found until then.
std::vector<std::string> AssetIndex::ListAssetFolders(const char* archiveName, const char* folder) {
  const bool named = archiveName && *archiveName;
  FerroxResourceDatabase* database = named ? NewResourceDatabase(Brov::PString(archiveName), KELGetRootPath()) : nullptr;
  if (named && !database) return {};
  Brov::File::Path pattern(folder ? folder : "");
  if (!pattern.IsEmpty()) pattern.AddSlash();
  pattern.Add("*");
  std::vector<std::string> names;
  try {
    Brov::File::Find find;
    bool found = named ? find.Open(pattern, Brov::PString(archiveName)) : find.Open(pattern);
    for (; found; found = find.Next()) {
      if (!find.IsDir() || !std::strcmp(find.name, ".") || !std::strcmp(find.name, "..")) continue;
      names.emplace_back(find.name);
    }
  } catch (const Brov::Exception&) {
    FerroxLog("AssetIndex::ParseAssetDirectory> cannot search '%s'", archiveName ? archiveName : "");
  }
  ReleaseResourceDatabase(database);
  return names;
}

// Parses the named subfolders one by one. `named` runs parallel to `names`: entry i is the KUID
// read from names[i], and stays null for a folder that was skipped or did not read.
void AssetIndex::ParseAssetFolders(const char* archiveName, const char* folder, int kind,
                                   const std::vector<std::string>& names, std::vector<KUID>* named) {
  if (named) named->assign(names.size(), KUID());
  const bool inArchive = archiveName && *archiveName;
  // Held for the whole walk, so that the binding is made once and not for each asset.
  FerroxResourceDatabase* database =
      inArchive ? NewResourceDatabase(Brov::PString(archiveName), KELGetRootPath()) : nullptr;
  // Comes after the assign above, so `named` has its full length even when the archive cannot be
  // bound.
  if (inArchive && !database) return;
  const std::string base = folder ? folder : "";
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string path = base.empty() ? names[i] : base + "/" + names[i];
    // Counts the archive name and its slash: for "pack" that is 5, so a folder path of up to 254
    // characters passes. One path that is too long does not stop the others.
    if (path.size() + (inArchive ? std::strlen(archiveName) + 1 : 0) > 259) {
      FerroxLog("AssetIndex::ParseAssetDirectory> path too long, skipped: %s", path.c_str());
      continue;
    }
    ParseAsset(archiveName, path.c_str(), kind, named ? &(*named)[i] : nullptr);
  }
  ReleaseResourceDatabase(database);
}

void AssetIndex::ParseAssetDirectory(const char* archiveName, const char* folder, int kind) {
  ParseAssetFolders(archiveName, folder, kind, ListAssetFolders(archiveName, folder));
}

// Expects two levels in an archive: top folders, and the asset folders in them. The assets are
// filed as kind 0, the built-in copy.
void AssetIndex::ParseAssetArchive(const char* archiveName) {
  if (!archiveName || !*archiveName) return;
  FerroxResourceDatabase* database = NewResourceDatabase(Brov::PString(archiveName), KELGetRootPath());
  if (!database) return;
  // The names are gathered first, so the search is closed before the folders are parsed. The
  // binding is held until the last of them is done.
  std::vector<std::string> entries;
  try {
    Brov::File::Find find;
    for (bool found = find.Open("*", Brov::PString(archiveName)); found; found = find.Next()) {
      if (!find.IsDir() || !std::strcmp(find.name, ".") || !std::strcmp(find.name, "..")) continue;
      entries.emplace_back(find.name);
    }
  } catch (const Brov::Exception&) {
    FerroxLog("AssetIndex::ParseAssetArchive> cannot search '%s'", archiveName);
  }
  for (const std::string& entry : entries) ParseAssetDirectory(archiveName, entry.c_str(), 0);
  ReleaseResourceDatabase(database);
}
