#pragma once
// KELDependencyTable: for each indexed asset the KUIDs it depends on, as an ordered list of
// (asset, dependency) pairs, so that dependencies and dependants are listed without opening
// configurations. It travels inside the index file.
//
// The pairs are indexed both ways (by asset, and by the dependency's author and content id), so
// every call costs in proportion to the pairs of the asset it names, not to the table. Removed
// pairs leave a gap in the list until gaps make up half of it; then the list is closed up. A
// table read from a file is indexed when first asked (a start whose dependency checks are
// stored never asks), each way when first needed: the dependency checks of a start ask only for
// dependencies. Readers sharing the database lock may ask at once, so that step is locked.
//
// Resolving a dependency through the index's obsolete table is a look-up of its own, and most
// dependencies are not obsolete: each pair keeps a note of what the obsolete table answered for
// its dependency (none, or one of a short list of replacements), so that listing dependencies
// reads nothing else. Notes hold for one state of the obsolete table (its generation). They are
// taken in one pass over the pairs when first needed, and again after the obsolete table changed
// once the calls that had to ask have cost about as much as that pass; until then calls ask.
// Pairs set with the index while the notes hold are noted at once: a dependency takes the note
// its list of dependants keeps for its version (each list keeps the note of one version, taken
// with the notes or when set), else it is resolved.
// A table belongs to one index: readers asking at once must ask with the same one.
#include <algorithm>
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "brov/base/LargeBlock.h"

#include "index/KELPositionLists.h"
#include "values/KUID.h"
#include "values/KUIDSet.h"

class AssetIndex;
class TStream;

class KELDependencyTable {
 public:
  struct Pair {
    KUID asset;
    KUID dependency;
    bool operator==(const Pair& other) const { return asset == other.asset && dependency == other.dependency; }
  };

  // Replaces the asset's pairs by one per non-null KUID of the list, in list order. The index is
  // the one dependencies are resolved through, when the caller has it.
  void SetDependencies(const KUID& asset, const KUIDList& dependencies, const AssetIndex* index = nullptr);
  void RemoveAsset(const KUID& asset);
  // KUIDs are resolved through the index's obsolete table when an index is given.
  void GetDependencies(const KUID& asset, KUIDList& list, const AssetIndex* index = nullptr) const;
  // Starts reading where GetDependencies of the asset looks, for a call that follows a little
  // later (a walk over many assets asks for the next ones while it handles one). Only a hint.
  void PrefetchDependencies(const KUID& asset) const {
    if (m_assetsIndexed.load(std::memory_order_acquire)) m_byAsset.Prefetch(AssetKey(asset));
  }
  // Assets depending on this one, or on another version of it.
  void GetDependants(const KUID& asset, KUIDList& list, const AssetIndex* index = nullptr) const;

  // version 0, count, pairs. A null KUID in a pair, another version or a short stream clears
  // the table and fails.
  bool Read(TStream& stream);
  void Write(TStream& stream) const;
  void Clear();
  // The pairs in table order.
  std::vector<Pair> GetPairs() const;
  uint32_t PairCount() const { return static_cast<uint32_t>(m_entries.size()) - m_removed; }
  // The longest walk, in slots, of a look-up by asset or by dependency (of the indexes built).
  uint32_t LongestProbe() const { return std::max(m_byAsset.LongestProbe(), m_byDependency.LongestProbe()); }

 private:
  struct Entry {
    Pair pair;
    // Position in the dependency's list of m_byDependency (while that index is built, the list).
    mutable uint32_t dependantSlot;
    // What resolving the dependency gave when the notes were taken: kNotReplaced, kAsk, or the
    // replacement's place in m_replacements plus one. Fills what was padding.
    mutable uint16_t note;
    bool live;
  };
  static constexpr uint16_t kNotReplaced = 0;
  static constexpr uint16_t kAsk = 0xFFFF;

  void Append(const Pair& pair, uint16_t note);
  // Whether the pairs' notes hold for the index's obsolete table; takes them again when due.
  bool NotesHold(const AssetIndex& index) const;
  // The note of a dependency as the index answers now; a replacement is added to the list.
  uint16_t NoteOf(const KUID& dependency, const AssetIndex& index) const;
  // A dependency's note as its list of dependants keeps it (a version and a note, marked), or
  // kAsk when the list keeps none for this version.
  static uint32_t ListNote(const KUID& dependency, uint16_t note);
  static uint16_t NoteInList(uint32_t kept, const KUID& dependency);
  static uint16_t NoteIn(const Entry& entry);
  // Files every entry in the index by asset, or by dependency, in two passes.
  void IndexAssets() const;
  void IndexDependants() const;
  // Runs of pairs of one asset in table order.
  uint32_t CountRuns() const;
  // Runs index under the lock unless indexed is set, then sets it.
  void IndexOnce(std::atomic<bool>& indexed, void (KELDependencyTable::*index)() const) const;
  // Both indexes, for a change.
  void EnsureIndexed() const;
  void EnsureAssetsIndexed() const;
  void EnsureDependantsIndexed() const;
  void CloseUp();
  static uint64_t VersionlessKey(const KUID& kuid);
  static KELPositionLists::Key AssetKey(const KUID& kuid);
  static KELPositionLists::Key DependencyKey(const KUID& kuid);

  // Table order; removed entries stay until CloseUp. A table read from a large index holds
  // millions of pairs: their memory comes in huge pages where the system has them.
  using Entries = std::vector<Entry, Brov::LargeAllocator<Entry>>;
  Entries m_entries;
  uint32_t m_removed = 0;
  // Positions in m_entries: ascending for an asset; in no order for a dependency (any version).
  mutable KELPositionLists m_byAsset;
  mutable KELPositionLists m_byDependency{true};  // each list keeps a ListNote
  mutable std::atomic<bool> m_assetsIndexed{true};
  mutable std::atomic<bool> m_dependantsIndexed{true};
  mutable std::mutex m_indexLock;
  // The replacements the notes name, and the obsolete table's generation the notes hold for (0:
  // none); the calls that asked since the notes were last taken.
  mutable std::vector<KUID> m_replacements;
  mutable std::atomic<uint64_t> m_notesGeneration{0};
  mutable std::atomic<uint32_t> m_callsUnnoted{0};
};

// The table of the process's asset index.
extern KELDependencyTable gKELDependencyTable;
