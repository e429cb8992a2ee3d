#pragma once
// FerroxResourceHold: keeps one resource locked for as long as it holds it. The simulator's
// mesh instances hold their mesh resource with it; a copy of an instance takes a hold of its
// own. Setting a new resource locks it before the old one is unlocked.
#include "brov/load/Resource.h"

class FerroxResourceHold {
 public:
  FerroxResourceHold() = default;
  ~FerroxResourceHold() { Set(nullptr); }
  FerroxResourceHold(const FerroxResourceHold&) = delete;
  FerroxResourceHold& operator=(const FerroxResourceHold&) = delete;

  void Set(Brov::Resource* resource) {
    if (resource) resource->Lock();
    if (resource_) resource_->Unlock();
    resource_ = resource;
  }
  Brov::Resource* Get() const { return resource_; }

 private:
  Brov::Resource* resource_ = nullptr;
};
