#pragma once
// Brov::InfluenceDefinition: one bone of a skinned mesh as a mesh definition reads it: its
// name and parent's name, its rest pose in the parent's frame, and per geometry chunk the
// vertices it moves with their weights and their positions in the bone's frame. Copies share
// the entries (a counted block), so a copied definition sees the same entries and nothing is
// freed twice.
#include <cstdint>
#include <memory>
#include <vector>

#include "brov/base/Matrix3.h"
#include "brov/base/String.h"
#include "brov/base/Vector3.h"

namespace Brov {

// One vertex a bone moves: 20 bytes as the mesh layers exchange them.
struct InfluenceRecord {
  uint32_t vertex = 0;
  float weight = 0;
  Vector3 offset{0, 0, 0};
};

class InfluenceDefinition {
 public:
  struct Entry {
    uint32_t chunk = 0;
    std::vector<InfluenceRecord> influences;
  };

  String name;
  String parentName;  // empty for a root
  Vector3 position{0, 0, 0};
  Matrix3 rotation{{1, 0, 0, 0, 1, 0, 0, 0, 1}};

  uint32_t EntryCount() const { return entries_ ? static_cast<uint32_t>(entries_->size()) : 0; }
  const Entry& GetEntry(uint32_t i) const { return (*entries_)[i]; }
  // The entries for filling; made on first use and shared with every copy.
  std::vector<Entry>& Entries();

 private:
  std::shared_ptr<std::vector<Entry>> entries_;
};

}  // namespace Brov
