#pragma once
// The assets one command changed (opened for edit, reverted, committed, installed, deleted,
// rated, renamed, enabled or disabled, cloned, reskinned...), by whole KUID, the version too,
// each once and in the order first reported. The command router hands one to every command it
// runs and, once the command returns, has the main list and every panel read exactly these
// assets again in one pass; a command reports an asset when it takes it, never by reading the
// selection again afterwards.
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "values/KUID.h"

namespace gantrel {

class ChangedAssets {
 public:
  // The null KUID names no asset (a failed create or install): it is not reported.
  void Add(const KUID& kuid) {
    if (!kuid.IsNull() && seen_.insert(kuid).second) kuids_.push_back(kuid);
  }
  void Add(const std::vector<KUID>& kuids) {
    for (const KUID& kuid : kuids) Add(kuid);
  }
  bool Empty() const { return kuids_.empty(); }
  const std::vector<KUID>& Assets() const { return kuids_; }
  // The assets reported so far; the collector is empty afterwards.
  std::vector<KUID> Take() {
    seen_.clear();
    return std::exchange(kuids_, {});
  }

 private:
  struct WholeLess {
    bool operator()(const KUID& a, const KUID& b) const {
      return std::tie(a.userid, a.contentid, a.version) < std::tie(b.userid, b.contentid, b.version);
    }
  };
  std::vector<KUID> kuids_;
  std::set<KUID, WholeLess> seen_;
};

}  // namespace gantrel
