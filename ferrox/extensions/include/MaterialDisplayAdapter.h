#pragma once
// The material display queries answered by an engine display: the feature query is the
// display's capability query, the stage count is the display's combiner stage count.
#include "FerroxMaterialDisplayTests.h"

namespace Brov {
class Display;
}

class MaterialDisplayAdapter : public MaterialDisplayQueries {
 public:
  // The display must outlive the adapter.
  explicit MaterialDisplayAdapter(const Brov::Display& display) : display_(display) {}

  bool QueryFeature(int which) const override;
  int GetMaxTextureCombinerStages() const override;

 private:
  const Brov::Display& display_;
};
