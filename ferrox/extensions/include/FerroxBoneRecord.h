#pragma once
// FerroxBoneRecord: one bone of a simulator LOD mesh as the LOD file and the LOD definition
// hold it: its name, its parent's name (empty for a root), its rest pose in the parent's
// frame and, per level of detail, the vertices it moves in each chunk of that level.
//
// An influence keeps, after its weight, three values that the mesh layers exchange as the
// offset of Brov::InfluenceRecord; the LOD file writes them back unchanged.
#include <vector>

#include "brov/base/Matrix3.h"
#include "brov/base/PString.h"
#include "brov/base/Vector3.h"
#include "brov/model/InfluenceDefinition.h"

struct FerroxBoneRecord {
  // The entries of one level: {chunk index within the level, influences}.
  using Table = std::vector<Brov::InfluenceDefinition::Entry>;

  Brov::PString name;
  Brov::PString parentName;
  Brov::Vector3 position{0, 0, 0};
  Brov::Matrix3 rotation{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  std::vector<Table> tables;  // one per level of detail
};
