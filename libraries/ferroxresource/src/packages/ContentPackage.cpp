#include "packages/ContentPackage.h"

#include <unistd.h>

#include <string>

#include "brov/base/files/FilePath.h"
#include "files/TFile.h"
#include "packages/PackageFolder.h"
#include "platform/FileSystem.h"
#include "search/KELAssetDependencies.h"
#include "tags/TDBBinaryFile.h"
#include "values/KUIDSetContainer.h"

namespace {

TagContainer Assets(const TagContainer& package) { return package.GetSubContainer("assets"); }

}  // namespace

int ContentPackage::GetAssetCount() const {
  const TagContainer assets = Assets(*this);
  return assets.IsValid() ? assets.GetSubTagCount() : 0;
}

PackageAsset ContentPackage::GetAssetAt(int index) const {
  const TagContainer assets = Assets(*this);
  if (!assets.IsValid() || index < 0 || index >= assets.GetSubTagCount()) return PackageAsset(TagContainer());
  return PackageAsset(assets.GetSubContainer(assets.GetSubTagName(index)));
}

PackageTables& ContentPackage::Tables() const {
  const ACSChunkRef root = TagContainer::GetChunk();
  if (!m_tables->Serves(root)) {
    // Pointed at another tree than the index's: a copy that still holds that tree keeps it.
    if (m_tables.use_count() > 1) m_tables = std::make_shared<PackageTables>();
    m_tables->Serve(root);
  }
  return *m_tables;
}

int ContentPackage::FindAsset(const KUID& kuid) const {
  PackageTables& tables = Tables();
  tables.Follow(Assets(*this));
  return tables.Find(kuid);
}

ACSChunkRef ContentPackage::GetChunk() const {
  Tables().Complete(*this);
  return TagContainer::GetChunk();
}

TagContainer ContentPackage::GetSubContainer(const Brov::PString& name) const {
  for (const char* table : PackageTables::kNames)
    if (name == table) Tables().Complete(*this);
  return TagContainer::GetSubContainer(name);
}

void ContentPackage::Clear() {
  TagContainer::Clear();
  Tables();
}

void CollectAssetObsoletes(const TagContainer& asset, KUIDSetBuilder& list) {
  KUIDList obsolete;
  ReadKUIDSetFromContainer(asset.GetSubContainer("obsolete-table"), obsolete);
  for (auto it = obsolete.Begin(); it != obsolete.End(); ++it) list.Add(*it);
  list.Add(asset.GetAsKUID("obsoletes-kuid", KUID()));
  list.Remove(asset.GetAsKUID("kuid", KUID()));
}

void CollectAssetObsoletes(const TagContainer& asset, KUIDList& list) {
  KUIDSetBuilder set(list);
  CollectAssetObsoletes(asset, set);
}

void ContentPackage::GetDependencies(KUIDList& list) const {
  const TagContainer assets = Assets(*this);
  const int count = assets.IsValid() ? assets.GetSubTagCount() : 0;
  KUIDSetBuilder set(list);
  for (int i = 0; i < count; ++i) {
    const TagContainer asset = assets.GetSubContainer(assets.GetSubTagName(i));
    if (asset.IsValid()) CollectAssetDependencies(asset, asset.GetAsKUID("kuid", KUID()), set);
  }
}

void ContentPackage::GetObsoletes(KUIDList& list) const {
  const TagContainer assets = Assets(*this);
  const int count = assets.IsValid() ? assets.GetSubTagCount() : 0;
  KUIDSetBuilder set(list);
  for (int i = 0; i < count; ++i) {
    const TagContainer asset = assets.GetSubContainer(assets.GetSubTagName(i));
    if (asset.IsValid()) CollectAssetObsoletes(asset, set);
  }
}

void ContentPackage::UpdateTables() {
  PackageTables& tables = Tables();
  tables.Reset();
  tables.Follow(Assets(*this));
  tables.Place(*this);
  SetString("kind", "archive");
  SetInt("package-version", 1);
}

Brov::PString ReadPackageFile(ContentPackage& package, const char* path) {
  package.Clear();
  Brov::PString ext;
  if (!path || !GetExtension(path, ext) || !(EqualsNoCase(ext, "cdp") || EqualsNoCase(ext, "cdp2")) ||
      !package.Read(nullptr, path))
    package.Clear();
  const Brov::PString kind = package.GetString("kind");
  if (!kind.Text() || !EqualsNoCase(kind.Text(), "archive")) {
    package.Clear();
    return "Content could not be read, as the file is not a valid CDP";
  }
  const TagContainer contents = package.GetSubContainer("contents-table");
  const int contentCount = contents.IsValid() ? contents.GetSubTagCount() : 0;
  if (contentCount != package.GetAssetCount()) {
    package.Clear();
    return "Content could not be read, as the CDP file is damaged";
  }
  if (package.GetInt("package-version", 0) != 1) {
    package.Clear();
    return "This content requires a newer Ferrox version";
  }
  return Brov::PString();
}

Brov::PString WritePackageFile(const ContentPackage& package, const char* path) {
  Brov::PString ext;
  if (!path || !GetExtension(path, ext) || !(EqualsNoCase(ext, "cdp") || EqualsNoCase(ext, "cdp2")))
    return "Unable to write archive file. Needs to be .cdp file extension";
  // Written beside the target under a fresh name, made durable, then renamed over it.
  Brov::File::Path temporary(path);
  temporary.Add(".");
  temporary.Add(std::to_string(getpid()).c_str());
  temporary.Add(".tmp");
  if (temporary.IsEmpty()) return "Unable to write content files to disk";
  bool complete = false;
  {
    Brov::File* file = new Brov::File();
    TFile stream(file, true);
    try {
      if (!file->Open(temporary, 0x301).Failed()) {
        complete = TDBBinaryFile::WriteContainer(package.GetChunk(), stream);
        complete = file->Flush() && complete;
        file->Close();
      }
    } catch (...) {
      complete = false;
    }
  }
  if (!complete || !platform::ReplaceFile(platform::ResolvePath(temporary).c_str(), platform::ResolvePath(path).c_str())) {
    Brov::File::Unlink(temporary);
    return "Unable to write content files to disk";
  }
  return Brov::PString();
}

void WritePackageToStream(const ContentPackage& package, TStream& stream) {
  TDBBinaryFile::WriteContainer(package.GetChunk(), stream);
}

void ReadPackageFromStream(ContentPackage& package, TStream& stream) {
  package.Clear();
  TDBBinaryFile* file = new TDBBinaryFile();
  try {
    file->Read(stream);
    ACSChunkRef root = file->GetRoot();
    if (!ACSChunk::IsNull(root.Get())) package.SetChunk(root);
  } catch (...) {
    package.Clear();
  }
  file->Release();
}

Brov::PString AddAssetToPackage(ContentPackage& package, const PackageAsset& asset) {
  const KUID kuid = asset.GetKUID();
  if (kuid.IsNull()) return "Unable to add content as it doesnt not contain a valid KUID";
  if (package.FindAsset(kuid) >= 0)
    return FormatPackageError("Unable to add content as an item with KUID %s is already present", kuid.GetString().Text());
  TagContainer assets = Assets(package);
  if (assets.IsNull()) assets.Create(false);
  // The assets of a package read from a file are a view of it. Set again in the package (which
  // puts them after the others, as a fresh build does), the view would be held by the file's
  // own record of changes and hold the file in turn, a cycle that nothing frees: they are set
  // as a copy that holds nothing of the file, once, and later adds go to that copy.
  if (dynamic_cast<const TDBBinarySoup*>(assets.GetChunk().Get()))
    assets = TagContainer(TDBBinaryFile::CopyOut(*assets.GetChunk()));
  const Brov::PString name = kuid.GetString();
  // An asset of another KUID under the same name gives way to this one: the positions of the
  // others move, and the index starts again.
  const bool replaces = assets.HasSubTag(name);
  TagContainer container = asset.GetContainer();
  // What is set in a package read from a file is held by that file's record of changes. That
  // record copies what would keep its own file alive; the asset is copied here whatever file it
  // holds, so that the package keeps no other file alive either.
  if (dynamic_cast<const TDBBinarySoup*>(package.TagContainer::GetChunk().Get()))
    container = TagContainer(TDBBinaryFile::CopyOut(*container.GetChunk()));
  assets.SetSubContainer(name, container);
  package.SetSubContainer("assets", assets);
  PackageTables& tables = package.Tables();
  // A block that places the asset other than last (a file's view puts it where an asset added
  // since the read was taken out) moves assets the index took in already: it starts again too.
  const int count = assets.GetSubTagCount();
  if (replaces || count == 0 || assets.GetChunk()->GetSubTagAt(count - 1).Get() != container.GetChunk().Get())
    tables.Reset();
  // The tables follow, set after the assets as a fresh build of them would be.
  tables.Follow(assets);
  tables.Place(package);
  package.SetString("kind", "archive");
  package.SetInt("package-version", 1);
  return Brov::PString();
}

Brov::PString RemoveAssetFromPackage(ContentPackage& package, int index) {
  TagContainer assets = package.GetSubContainer("assets");
  if (assets.IsNull() || index < 0 || index >= assets.GetSubTagCount()) return "Unable to remove specified asset";
  assets.RemoveSubTag(assets.GetSubTagName(index));
  package.UpdateTables();
  return Brov::PString();
}
