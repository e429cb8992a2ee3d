/*
 * Keeps a named, zero-filled byte block that it owns and frees on destruction; a size of 0
 * allocates nothing.
 */
#include "brov/model/GenericMeshAppData.h"

#include <cstring>

#include "brov/base/DebugAlloc.h"

namespace Brov {

GenericMeshAppData::GenericMeshAppData(const PString& name, uint32_t size) : name_(name), size_(size) {
  if (size_ > 0) {
    data_ = static_cast<uint8_t*>(BROV_NEW(size_));
    std::memset(data_, 0, size_);
  }
}

GenericMeshAppData::~GenericMeshAppData() {
  if (data_) BROV_DELETE(data_);
}

}  // namespace Brov
