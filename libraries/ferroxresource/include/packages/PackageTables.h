#pragma once
// What a content package's assets hold, kept beside the package as its assets are added, so
// that adding one asset costs what that asset holds and not what the package holds: each KUID's
// first asset (for look-ups), and the three KUID tables ("contents-table", "kuid-table",
// "obsolete-table") with exactly the entries and order that building them from every asset in
// turn gives.
//
// The index serves one package tree, whose root it holds, and follows its "assets" block: it
// takes in the assets appended to it since the last look, and starts again from the first asset
// when the block is another one or has fewer assets than it took in. A caller that changes the
// assets in another way (removes one, places one before the last, replaces one under its name,
// changes one's KUID or references) calls Reset.
//
// The table blocks it writes are its own: entries are appended to them in place, and a KUID
// that leaves a table from its middle (an asset added that an earlier one needed or declared
// obsolete) marks the block stale until Complete writes it again, once, however many left.
#include <cstdint>
#include <vector>

#include "tags/TagContainer.h"
#include "values/KUID.h"
#include "values/KUIDHashTable.h"

class PackageTables {
 public:
  PackageTables() = default;
  PackageTables(const PackageTables&) = delete;
  PackageTables& operator=(const PackageTables&) = delete;

  // Whether the index serves the tree of root; Serve makes it serve that tree, from nothing.
  bool Serves(const ACSChunkRef& root) const { return root.Get() == m_root.Get(); }
  void Serve(const ACSChunkRef& root);
  // Forgets the assets and tables taken in; the tree served stays.
  void Reset();
  // Brings the index in step with the package's "assets" block (invalid when there is none).
  void Follow(const TagContainer& assets);
  // The position of the first asset whose "kuid" is kuid, or -1; Follow first.
  int Find(const KUID& kuid) const;

  // After Follow: sets the three tables in the package, each after the ones before it and
  // at the end of the package, as setting freshly written tables would. A table block the
  // package no longer holds, or that someone else holds too, is replaced by a new one written
  // whole; one of ours gets the entries added since it was written, or stays stale.
  void Place(TagContainer& package);
  // Writes the stale tables of ours that the package still holds, in place.
  void Complete(const TagContainer& package);

  static const char* const kNames[3];

 private:
  // One table: its KUIDs in order, the null KUID where one left, and what of them its block holds.
  struct Table {
    std::vector<KUID> items;
    KUIDHashTable places;  // each KUID held, with its place in items
    TagContainer block;    // the block written, or none
    uint32_t writtenItems = 0;  // items[0, writtenItems) are in the block
    uint32_t writtenCount = 0;  // the block's entries
    bool stale = false;         // an item in the block left since

    bool Add(const KUID& kuid);
    bool Contains(const KUID& kuid) const { return places.Contains(kuid); }
    void Remove(const KUID& kuid);
    // Appends items[writtenItems, end) to the block.
    void Append();
    // Writes every item into the block, emptied first, and closes the items' gaps.
    void Rewrite();
  };

  // Takes in the asset at position (the next one of the block).
  void Take(const TagContainer& asset, int position);

  ACSChunkRef m_root;    // the tree served (held, so no other tree takes its address)
  ACSChunkRef m_assets;  // the block followed (held, so no other block takes its address)
  int m_taken = 0;       // its assets taken in
  KUIDHashTable m_first;  // each KUID with the position of its first asset
  int m_firstNull = -1;   // the first asset whose "kuid" is the null KUID (or missing)
  Table m_tables[3];      // contents, needed from elsewhere, obsolete
};
