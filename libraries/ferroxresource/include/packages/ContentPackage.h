#pragma once
// A content package: one file (".cdp" or ".cdp2", a binary tag container) that carries one or
// more complete assets, each as a package asset under "assets" named by its KUID's text form,
// with three KUID tables kept up to date: what the package holds ("contents-table"), what its
// assets need from elsewhere ("kuid-table") and what they declare obsolete ("obsolete-table").
//
// Adding an asset costs what that asset holds: the package keeps an index of its assets beside
// it (PackageTables.h), and a table that loses an entry from its middle is written again only
// when it is next read through this class: GetSubContainer, GetChunk and the writers below. A
// reader that looks at a package through a plain TagContainer may meet such a table as it was
// before. A copy of a package shares its tree (as a TagContainer's copy does) and so its index
// too: a change through either is a change of both, and either writes the tables complete. Not
// for use from two threads at once, copies included, even to read: reading completes the tables.
//
// An asset added to a package read from a file goes after its other assets, as in a fresh build,
// and is set as a copy of the asset given (the file's record of changes holds what is set in it);
// a package built in memory holds the asset's own container.
//
// Operations answer an error text; the empty text is success.
#include <memory>

#include "PackageAsset.h"
#include "PackageTables.h"
#include "files/TStream.h"
#include "tags/TagContainer.h"
#include "values/KUIDSet.h"
#include "values/KUIDSetBuilder.h"

class ContentPackage : public TagContainer {
 public:
  int GetAssetCount() const;
  PackageAsset GetAssetAt(int index) const;
  // The index of the first asset whose "kuid" is kuid, or -1.
  int FindAsset(const KUID& kuid) const;
  // Builds the three tables again from every asset.
  void UpdateTables();
  void GetDependencies(KUIDList& list) const;
  void GetObsoletes(KUIDList& list) const;

  // As TagContainer's, with the tables complete.
  ACSChunkRef GetChunk() const;
  TagContainer GetSubContainer(const Brov::PString& name) const;
  // As TagContainer's; the index goes too.
  void Clear();

 private:
  friend Brov::PString AddAssetToPackage(ContentPackage& package, const PackageAsset& asset);

  // The index of the tree the package holds: the one its copies share, or a fresh one when
  // the package was pointed at another tree since.
  PackageTables& Tables() const;

  mutable std::shared_ptr<PackageTables> m_tables = std::make_shared<PackageTables>();
};

// A refused file leaves the package empty.
Brov::PString ReadPackageFile(ContentPackage& package, const char* path);
// The file is replaced only once the new one is complete.
Brov::PString WritePackageFile(const ContentPackage& package, const char* path);
void WritePackageToStream(const ContentPackage& package, TStream& stream);
void ReadPackageFromStream(ContentPackage& package, TStream& stream);

Brov::PString AddAssetToPackage(ContentPackage& package, const PackageAsset& asset);
Brov::PString RemoveAssetFromPackage(ContentPackage& package, int index);

// The obsolete KUIDs one asset declares, appended to list (never the asset itself).
void CollectAssetObsoletes(const TagContainer& asset, KUIDList& list);
// The same into a set that is being built, for a caller that collects many assets' obsoletes.
void CollectAssetObsoletes(const TagContainer& asset, KUIDSetBuilder& list);
