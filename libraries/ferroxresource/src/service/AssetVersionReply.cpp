/*
 * Turns a service reply about asset versions into list entries. Sub-containers named "0", "1" and
 * so on are read in order until one is absent or empty, so a gap in the numbering ends the list.
 * Entries are filtered by missing dependencies and by duplicates before they are added to the
 * caller's list.
 */
#include "service/AssetVersionReply.h"

#include <string>
#include <unordered_set>

#include "search/KELAssetAttributes.h"
#include "search/KELDependencyQueries.h"
#include "values/KUIDKey.h"

namespace {

URI ParsedURI(const TagContainer& entry, const char* tag) {
  URI uri;
  const Brov::PString text = entry.GetString(tag);
  if (text.Text() && text.Text()[0]) uri.Set(text.Text());
  return uri;
}

}  // namespace

void KELParseAssetVersionReply(TagContainer reply, AssetVersionReplyList& entries) {
  if (reply.HasSubTag("none")) return;
  // The newest versions listed so far, the list's own included: a reply may hold any number of
  // entries, and each is listed once.
  std::unordered_set<KUID, KUIDKeyedStdHash> listed;
  listed.reserve(entries.Count());
  for (auto it = entries.Begin(); it != entries.End(); ++it) listed.insert(it->latestVersion);
  for (int n = 0;; ++n) {
    const TagContainer entry = reply.GetSubContainer(Brov::PString(std::to_string(n).c_str()));
    if (entry.IsNull() || entry.GetSubTagCount() == 0) break;
    AssetVersionReply item;
    item.requiresKUID = entry.GetAsKUID("requires", KUID());
    const KUID latest = KELGetNewestKUID(entry.GetAsKUID("latest-version", KUID()));
    item.latestVersion = latest;
    item.latestVersionSize = entry.GetInt("latest-version-size", 0);
    item.latestVersionPath = ParsedURI(entry, "latest-version-path");
    item.bannerUri = ParsedURI(entry, "banner-uri");
    item.result = entry.GetString("result");
    item.assetName = entry.GetString("asset-name");
    // Skipped entries are neither listed nor have their size recorded.
    if (!KELHasMissingDependencies(latest, true)) continue;
    // insert reports true only for a version not seen before. The size below is recorded for
    // duplicates too, so a later entry's size is the last one passed on.
    if (listed.insert(latest).second) entries.Add(item);
    KELSetAssetSize(latest, item.latestVersionSize);
  }
}
