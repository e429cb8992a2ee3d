#pragma once
// KELDescriptionRequester: asks the download service for the description of an asset that is
// not installed and stores a non-empty answer in the asset's index record.
#include "KELAssetRequester.h"

class KELDescriptionRequester : public KELAssetRequester {
 public:
  KELDescriptionRequester();
  void Idle() override;
};

// The process's requester.
KELDescriptionRequester& KELGetDescriptionRequester();
