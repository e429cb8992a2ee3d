/*
 * Stores cached data per asset in a tree of tag containers with three levels: user id, KUID, and
 * an entry named "name#number". The tree hangs in the asset cache table of the process's index
 * tables, so it is read and written with them. Lookups walk down the levels and may create them on
 * the way, and changes touch the asset index.
 */
#include "index/KELAssetCache.h"

#include <cstdio>

#include "database/KELDatabase.h"
#include "index/KELIndexFileTable.h"

namespace {

// The slot can be given another table through KELSetIndexFileTable. If that is not an asset cache
// table the cast gives null, and the callers act as if there were no cache.
TagContainer* Root() {
  auto* table = dynamic_cast<KELAssetCacheTable*>(KELGetProcessIndexTables().slots[KEL_SLOT_ASSET_CACHE]);
  return table ? &table->GetContainer() : nullptr;
}

Brov::PString UserLevel(const KUID& kuid) {
  // Room for the longest 32-bit number, "-2147483648", and its closing zero.
  char text[16];
  std::snprintf(text, sizeof text, "%d", kuid.userid);
  return Brov::PString(text);
}

Brov::PString EntryName(const char* name, int32_t number) {
  char text[300];
  std::snprintf(text, sizeof text, "%s#%d", name ? name : "", number);
  return Brov::PString(text);
}

// The named level below parent, made when missing and create is set.
TagContainer Level(TagContainer& parent, const Brov::PString& name, bool create, bool& made) {
  TagContainer level = parent.GetSubContainer(name);
  if (level.IsValid() || !create) return level;
  TagContainer fresh;
  fresh.Create(false);
  parent.SetSubContainer(name, fresh);
  made = true;
  // Fetched again from the parent, so the caller works on what the parent holds.
  return parent.GetSubContainer(name);
}

}  // namespace

TagContainer KELGetAssetCache(const KUID& kuid, const char* name, int32_t number, bool create) {
  TagContainer* root = Root();
  if (!root) return TagContainer();
  if (!root->IsValid()) {
    if (!create) return TagContainer();
    root->Create(false);
  }
  bool made = false;
  TagContainer user = Level(*root, UserLevel(kuid), create, made);
  if (!user.IsValid()) return TagContainer();
  TagContainer asset = Level(user, kuid.GetString(), create, made);
  if (!asset.IsValid()) return TagContainer();
  // Reset so that only a new entry touches the index; finding an existing one changes nothing.
  made = false;
  TagContainer entry = Level(asset, EntryName(name, number), create, made);
  if (made) KELGetAssetIndex().Touch(1);
  return entry;
}

// Walks the same levels as KELGetAssetCache but creates none, so asking leaves the tree and the
// index unchanged.
bool KELHasAssetCache(const KUID& kuid, const char* name, int32_t number) {
  TagContainer* root = Root();
  if (!root || !root->IsValid()) return false;
  const TagContainer user = root->GetSubContainer(UserLevel(kuid));
  if (!user.IsValid()) return false;
  const TagContainer asset = user.GetSubContainer(kuid.GetString());
  return asset.IsValid() && asset.GetSubContainer(EntryName(name, number)).IsValid();
}

void KELClearAssetCache(const KUID& kuid) {
  TagContainer* root = Root();
  if (root && root->IsValid()) {
    TagContainer user = root->GetSubContainer(UserLevel(kuid));
    if (user.IsValid()) {
      user.RemoveSubTag(kuid.GetString());
      // The last asset of a user takes the user level with it, so empty levels do not pile up.
      if (user.GetSubTagCount() == 0) root->RemoveSubTag(UserLevel(kuid));
    }
  }
  KELGetAssetIndex().Touch(1);
}
