// The two cached dependency checks of the asset index. Each record keeps its answer with a
// "known" bit, so lists and searches ask freely; RefreshRecord drops the answers of a record and
// of everything depending on it.
//
// A dependency cycle ends at a record whose check is under way: it answers false for now. The
// records whose answer relied on such a provisional false are remembered during the walk; when the
// outermost check ends true, one of those provisional answers may be wrong, so their known bits
// are cleared and they are worked out again when next asked. When it ends false, every check of
// the walk ended false and the answers stand.
//
// Readers share the database lock, so fills may start on several threads: one fill walk runs at a
// time, the flag bytes change atomically and the change effects go through Touch.
#include <mutex>
#include <vector>

#include "index/AssetIndex.h"
#include "search/KELDependencyTable.h"

namespace {

std::mutex& FillLock() {
  static std::mutex lock;
  return lock;
}

struct CheckKind {
  uint8_t known;
  uint8_t result;
  bool missing;  // the missing check (else the broken check)
};

constexpr CheckKind kMissing{AssetIndexRec::MISSING_DEPENDENCIES_KNOWN, AssetIndexRec::HAS_MISSING_DEPENDENCIES, true};
constexpr CheckKind kBroken{AssetIndexRec::BROKEN_DEPENDENCIES_KNOWN, AssetIndexRec::HAS_BROKEN_DEPENDENCIES, false};

// One walk: the checks under way and the answers that relied on one of them.
struct Walk {
  AssetIndex& index;
  const CheckKind& kind;
  std::vector<AssetIndexRec*> underWay;
  std::vector<AssetIndexRec*> provisional;

  static bool Holds(const std::vector<AssetIndexRec*>& list, const AssetIndexRec* record) {
    for (const AssetIndexRec* r : list)
      if (r == record) return true;
    return false;
  }

  // The cached check of a record; provisional tells whether the answer relied on a check under way.
  bool Check(AssetIndexRec* record, bool& provisionalAnswer) {
    if (record->flags1.Test(kind.known)) {
      if (Holds(underWay, record) || Holds(provisional, record)) provisionalAnswer = true;
      return record->flags1.Test(kind.result);
    }
    record->flags1.Put(kind.known, true);
    record->flags1.Put(kind.result, false);
    bool relied = false;
    if (record->IsInstalled()) {
      underWay.push_back(record);
      KUIDList dependencies;
      index.GetDependencyTable().GetDependencies(record->kuid, dependencies, &index);
      for (auto it = dependencies.Begin(); it != dependencies.End(); ++it) {
        if (Dependency(*it, relied)) {
          record->flags1.Put(kind.result, true);
          break;
        }
      }
      underWay.pop_back();
    }
    const bool result = record->flags1.Test(kind.result);
    if (!result && relied) {
      provisional.push_back(record);
      provisionalAnswer = true;
    }
    index.Touch(1);
    return result;
  }

  // The question asked of each dependency: absent or not installed counts as missing; a faulty
  // record counts as broken.
  bool Dependency(const KUID& kuid, bool& relied) {
    AssetIndexRec* record = index.LookUp(kuid);
    if (kind.missing) {
      if (!record || !record->IsInstalled()) return true;
    } else {
      if (!record) return false;
      if (record->flags1.Test(AssetIndexRec::FAULTY)) return true;
    }
    return Check(record, relied);
  }

  bool Run(AssetIndexRec* record) {
    bool relied = false;
    const bool result = Check(record, relied);
    if (result)
      for (AssetIndexRec* r : provisional) r->flags1.Put(kind.known, false);
    return result;
  }
};

bool CachedCheck(AssetIndex& index, AssetIndexRec* record, const CheckKind& kind) {
  if (!record) return false;
  // Read under the fill lock too: a walk on another thread sets known bits before their answers
  // are final.
  std::lock_guard<std::mutex> hold(FillLock());
  if (record->flags1.Test(kind.known)) return record->flags1.Test(kind.result);
  Walk walk{index, kind, {}, {}};
  return walk.Run(record);
}

}  // namespace

bool AssetIndex::HasMissingDependencies(AssetIndexRec* record) { return CachedCheck(*this, record, kMissing); }

bool AssetIndex::HasBrokenDependencies(AssetIndexRec* record) { return CachedCheck(*this, record, kBroken); }
