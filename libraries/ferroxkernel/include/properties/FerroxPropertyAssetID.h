#pragma once
// A counted property holding an asset's KUID itself: the object that results-log entries
// about an asset refer to.
#include "FerroxProperty.h"
#include "values/KUID.h"

class FerroxPropertyAssetID : public FerroxPropertyRefCounted {
 public:
  FerroxPropertyAssetID(const Brov::PString& name, int32_t userId, int32_t contentId, int32_t version)
      : FerroxPropertyRefCounted(name), m_kuid(userId, contentId, version) {}
  FerroxPropertyAssetID(const Brov::PString& name, const KUID& kuid) : FerroxPropertyRefCounted(name), m_kuid(kuid) {}

  // Reads any KUID text form, leniently; no text, or one that does not parse, gives the null
  // KUID.
  void SetFromString(const Brov::PString& text) override;
  // "<kuid:...>", "<kuid2:...>" or "<NULL>".
  void GetAsString(Brov::PString& text) const override;

  const KUID& GetKUID() const { return m_kuid; }

 private:
  KUID m_kuid;
};
