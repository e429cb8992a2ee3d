/*
 * Answers the asset details panel by forwarding its questions and writes to the process-wide asset
 * database, converting between its string types and std::string. The object holds no state of its
 * own, so each call asks the database afresh. Reading the license is the exception to plain
 * forwarding: it opens the asset, finds its configuration file on disk or in an archive, and
 * parses that.
 */
#include "KELAssetDetailsDatabase.h"

#include "app/CGantrelApp.h"
#include "database/FerroxResourceDatabase.h"
#include "search/KELAssetAttributes.h"
#include "search/KELAssetFiles.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "search/KELAuthorNames.h"
#include "search/KELDependencyQueries.h"
#include "tags/TagContainer.h"
#include "brov/base/files/File.h"
#include "files/RootPath.h"
#include "brov/base/files/FilePath.h"

namespace gantrel {

namespace {

// A std::string must not be built from a null pointer, so a null text becomes an empty one.
std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

bool KELAssetDetailsDatabase::ReadSummary(const KUID& kuid, KELAssetInfo& info) {
  return KELGetAssetInfo(kuid, info);
}

std::string KELAssetDetailsDatabase::AuthorName(int32_t authorId) {
  Brov::PString name;
  if (!KELGetAuthorName(authorId, name)) return std::string();
  return Text(name.Text());
}

std::string KELAssetDetailsDatabase::Description(const KUID& kuid) {
  return Text(KELGetAssetDescription(kuid).Text());
}

int KELAssetDetailsDatabase::LocalRating(const KUID& kuid) { return KELGetAssetLocalRating(kuid); }

// Tells an asset that cannot be opened (kInvalidAsset) from one whose path, archive database or
// configuration cannot be had (kNoConfigFile).
AssetDetailsDatabase::License KELAssetDetailsDatabase::ReadLicense(const KUID& kuid, std::string& text) {
  AssetRef handle = KELOpenAsset(kuid, false, nullptr);
  if (!handle.IsValid()) return License::kInvalidAsset;
  Brov::PString archive;
  Brov::File::Path folder;
  if (!handle.GetAssetPath(archive, folder)) return License::kNoConfigFile;
  // A built-in asset's files may lie in an archive, reached through its resource database.
  const char* name = archive.Text() && *archive.Text() ? archive.Text() : nullptr;
  // With no archive name the files lie in a plain folder and no resource database is made, so a
  // null database is a failure only when there is a name.
  FerroxResourceDatabase* database = name ? NewResourceDatabase(archive, KELGetRootPath()) : nullptr;
  if (name && !database) return License::kNoConfigFile;
  std::string path = folder.Text();
  const bool read = CGantrelApp::FindConfigFile(name, path) && ReadLicenseFile(name, path, text);
  // Released after the search and the read, whether or not they succeeded, because a file inside
  // the archive is reached through this database.
  ReleaseResourceDatabase(database);
  return read ? License::kRead : License::kNoConfigFile;
}

bool KELAssetDetailsDatabase::ReadLicenseFile(const char* archive, const std::string& path, std::string& text) {
  TagContainer config;
  if (!config.Read(archive && *archive ? archive : nullptr, path.c_str())) return false;
  // The text is written only once the configuration has been read; on failure the caller's string
  // stays as it was.
  text = Text(config.GetString("license").Text());
  return true;
}

bool KELAssetDetailsDatabase::HasMissingDependencies(const KUID& kuid) {
  // Passes the same second argument as ClassifyDependency, so the panel and the dependencies
  // window ask the same question.
  return KELHasMissingDependencies(kuid, false);
}

bool KELAssetDetailsDatabase::IsBroken(const KUID& kuid) { return KELIsAssetBroken(kuid); }

bool KELAssetDetailsDatabase::HasBrokenDependency(const KUID& kuid) { return KELHasBrokenDependency(kuid); }

void KELAssetDetailsDatabase::SetDisplayName(const KUID& kuid, const std::string& name) {
  KELSetAssetDisplayName(kuid, Brov::String(name.c_str()));
}

void KELAssetDetailsDatabase::SetDescription(const KUID& kuid, const std::string& text) {
  KELSetAssetDescription(kuid, Brov::String(text.c_str()));
}

void KELAssetDetailsDatabase::SetLocalRating(const KUID& kuid, uint8_t rating) {
  KELSetAssetLocalRating(kuid, rating);
}

}  // namespace gantrel
