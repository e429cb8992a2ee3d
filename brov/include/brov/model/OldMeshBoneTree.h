#pragma once
// Brov::OldMeshBoneTree: the skeleton of an older-layout mesh, built from bone records that
// name their parents by name (the influence table of the binary file, or the bones of a text
// description). The first parentless record is the root; each other record hangs under the
// first record of its parent's name. A record whose parent cannot hold it hangs under the root
// instead: an unknown parent, itself, or a parent chain that never reaches a parentless record
// (the scene tree refuses cycles, so such bones would otherwise fall out of the skeleton).
// Further parentless records hang under the root as well, so no bone is lost.
#include <cstdint>
#include <vector>

#include "brov/base/PString.h"
#include "brov/base/Quaternion.h"
#include "brov/base/Vector3.h"

namespace Brov {

class ParticleBone;

class OldMeshBoneTree {
 public:
  // Deepest skeleton accepted, in levels (the root is level 1).
  static constexpr uint32_t kMaxDepth = 256;
  enum Results : int { RES_OK = 0, RES_FORMAT = 3 };

  struct Record {
    PString name;
    PString parentName;  // empty for a root
    Vector3 position{0, 0, 0};
    Quaternion orientation{0, 0, 0, 1};
  };

  // Builds the tree: RES_OK with root the new tree (the caller owns it), or null when no record
  // is parentless (nothing is made then); RES_FORMAT, root null, when the tree would be deeper
  // than kMaxDepth. Each bone takes its record's name, and its position and orientation as
  // both its reference frame and its frame pose.
  static int Build(const std::vector<Record>& records, ParticleBone*& root);
};

}  // namespace Brov
