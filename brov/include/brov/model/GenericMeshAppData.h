#pragma once
// Brov::GenericMeshAppData: one named block of application bytes carried by a mesh file. The
// mesh layer only stores it; which names exist and what their bytes mean is up to the
// producers and users of the files.
#include <cstdint>

#include "brov/base/PString.h"
#include "brov/base/ReferenceCount.h"

namespace Brov {

class GenericMeshAppData : public ReferenceCount {
 public:
  // A buffer of size bytes (zeroed) is made when size is above 0, for the creator to fill.
  GenericMeshAppData(const PString& name, uint32_t size);

  const PString& GetName() const { return name_; }
  uint32_t GetSize() const { return size_; }
  uint8_t* GetData() { return data_; }
  const uint8_t* GetData() const { return data_; }

 protected:
  ~GenericMeshAppData() override;

 private:
  PString name_;
  uint32_t size_;
  uint8_t* data_ = nullptr;
};

}  // namespace Brov
