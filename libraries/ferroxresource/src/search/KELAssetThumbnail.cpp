// The image that shows an asset: the download service's cached thumbnail, else the best of the
// configuration's "thumbnails" for the wanted size, else its icon or face texture, else its art
// textures. Names from the configuration stay inside the asset's folder.
#include <algorithm>
#include <cctype>
#include <string>

#include "database/AssetRef.h"
#include "database/KELDatabase.h"
#include "files/RootPath.h"
#include "index/AssetIndex.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "platform/FileSystem.h"
#include "search/KELAssetAttributes.h"
#include "search/KELAssetFiles.h"
#include "service/KELThumbnailRequester.h"
#include "platform/PathScan.h"

namespace {

constexpr int64_t kNoWinner = 100000;

// folder + value, refused when the value is absolute, has a drive or substitution prefix or a
// ".." component.
bool JoinCandidate(const Brov::File::Path& folder, const char* value, std::string& candidate) {
  Brov::File::Path joined;
  if (!value || !*value || !Brov::File::Path::JoinUnder(joined, folder, value)) return false;
  candidate = joined.Text();
  return true;
}

// The winner of the "thumbnails" entries for the size: the smallest distance below 100000, an
// image smaller than wanted counting double; the earlier entry keeps a tie.
std::string BestThumbnail(const TagContainer& thumbnails, int32_t size) {
  int64_t best = kNoWinner;
  std::string image;
  for (int i = 0; i < thumbnails.GetSubTagCount(); ++i) {
    const TagContainer entry = thumbnails.GetSubContainerAtConst(i);
    if (entry.IsNull()) continue;
    const int64_t largest = std::max<int64_t>(entry.GetInt("width", 32), entry.GetInt("height", 32));
    int64_t d = largest - size;
    if (d < 0) d = (static_cast<int64_t>(size) - largest) * 2;
    if (d < best) {
      best = d;
      const Brov::PString value = entry.GetString("image");
      image = value.Text() ? value.Text() : "";
    }
  }
  return image;
}

// The found file's path relative to the database root: its first component (lower case) is the
// archive, the rest the path. False for a file outside the root.
bool SplitBelowRoot(const std::string& found, Brov::PString& archive, Brov::File::Path& path) {
  // No root, no file below it: resolved, an empty root would be the working folder.
  const char* open = KELRootPathIfOpen();
  if (!*open) return false;
  std::string root = platform::ResolvePath(open);
  const std::string file = platform::ResolvePath(found.c_str());
  while (!root.empty() && root.back() == '/') root.pop_back();
  if (root.empty() || file.size() <= root.size() + 1 || file.compare(0, root.size(), root) != 0 ||
      file[root.size()] != '/')
    return false;
  const std::string relative = file.substr(root.size() + 1);
  const size_t slash = relative.find('/');
  if (slash == std::string::npos || slash == 0) return false;
  std::string first = relative.substr(0, slash);
  std::transform(first.begin(), first.end(), first.begin(), [](unsigned char c) { return std::tolower(c); });
  archive = Brov::PString(first.c_str());
  path = relative.substr(slash + 1).c_str();
  return true;
}

// The look-up itself, in one hold of the database: the root and the index are read there, and a
// close empties both in one hold of its own, so that a look-up during or after a close finds no
// asset and builds no path. `request` tells whether the download service is to be asked.
int32_t LookUp(KUID kuid, int32_t size, Brov::PString& archive, Brov::File::Path& path, bool& request) {
  KELDatabaseLock lock;
  const std::string cached = KELThumbnailRequester::GetThumbnailPath(kuid);
  if (!cached.empty() && KELExists("", cached.c_str())) {
    archive = Brov::PString("cache");
    path = (std::string("thumbnails/") + static_cast<const char*>(kuid.GetLogString()) + ".jpg").c_str();
    return 1;
  }
  const AssetIndexRec* record = KELGetAssetIndex().FindAsset(kuid);
  if (!record) return 0;
  if (!record->IsInstalled()) {
    request = true;
    return -1;
  }
  const AssetRef handle = KELOpenAsset(kuid, false, nullptr);
  Brov::File::Path folder;
  if (!handle.IsValid() || !handle.GetAssetPath(archive, folder)) return 0;
  const TagContainer config = KELGetAssetConfig(kuid);

  std::vector<std::string> candidates;
  bool askWhenMissing = false;
  std::string candidate;
  const TagContainer thumbnails = config.IsValid() ? config.GetSubContainer("thumbnails") : TagContainer();
  if (thumbnails.IsValid()) {
    const std::string image = BestThumbnail(thumbnails, size);
    if (!JoinCandidate(folder, image.c_str(), candidate)) return 0;
    candidates.push_back(candidate);
  } else {
    const Brov::PString icon = config.IsValid() ? config.GetString("icon-texture") : Brov::PString();
    const Brov::PString face = config.IsValid() ? config.GetString("face-texture") : Brov::PString();
    if (icon.Length() || face.Length()) {
      if (!JoinCandidate(folder, icon.Length() ? icon.Text() : face.Text(), candidate)) return 0;
      candidates.push_back(candidate);
    } else {
      const Brov::PString named = config.IsValid() ? config.GetString("asset-filename") : Brov::PString();
      const std::string name = named.Length() ? named.Text() : platform::LastPathComponent(folder);
      const std::string art = name + "_art/" + name + (size <= 128 ? "_art_icon.texture" : "_art_512.texture");
      if (JoinCandidate(folder, art.c_str(), candidate)) candidates.push_back(candidate);
      if (JoinCandidate(folder, (name + ".texture").c_str(), candidate)) candidates.push_back(candidate);
      askWhenMissing = true;
    }
  }
  for (const std::string& c : candidates) {
    Brov::PString found;
    if (!KELTextureFileExists(archive, c.c_str(), found)) continue;
    if (archive.Length()) {
      path = found.Text();
      return 1;
    }
    return SplitBelowRoot(found.Text(), archive, path) ? 1 : 0;
  }
  request = askWhenMissing;
  return 0;
}

}  // namespace

int32_t KELGetAssetThumbnail(KUID kuid, int32_t size, Brov::PString& archive, Brov::File::Path& path) {
  bool request = false;
  const int32_t found = LookUp(kuid, size, archive, path, request);
  // Asked outside the database's hold.
  if (request) KELGetAssetRequestSink().RequestThumbnail(kuid);
  return found;
}
