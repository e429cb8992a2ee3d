#pragma once
// KELSearchCriteria: what the views ask of the asset search, one field per filter row, and
// KELSearchAssets, the walk over the index that applies it. Tri-state fields: 0 the property must
// hold, 1 it must not, anything else leaves it untested.
#include <atomic>
#include <cstdint>

#include "brov/base/String.h"
#include "values/KUID.h"
#include "values/KUIDSet.h"

struct KELSearchCriteria {
  int32_t installed = 2;
  int32_t originalOrLocal = 2;
  int32_t currentVersion = 2;
  int32_t obsolete = 2;
  int32_t locallyModified = 2;
  int32_t named = 2;
  int32_t openForEdit = 2;
  int32_t archived = 2;
  int32_t enabled = 2;
  int32_t missingDependencies = 2;
  int32_t faulty = 2;
  int32_t reskin = 2;
  int32_t builtIn = 2;
  int32_t listed = 2;
  int32_t userFlag = 2;
  uint64_t installedFrom = 0;
  uint64_t installedTo = 0;
  uint64_t modifiedFrom = 0;
  uint64_t modifiedTo = 0;
  // The rating is not tested while ratingMin > ratingMax; 255 stands for "not rated".
  int32_t ratingMin = 0;
  int32_t ratingMax = -1;
  // 0: the display name equals nameText; 1: it contains nameText; else no name test.
  int32_t nameMode = 1;
  Brov::String nameText;
  Brov::String categoryExpression;
  // Not 0: the author's user id (no asset has -666, the views' "author not found").
  int32_t authorId = 0;
  Brov::String eraExpression;
  Brov::String keywordExpression;
  // A region code expression ("US|CA") or a region name ("Australia").
  Brov::String regionText;
  KUIDList kuidList;
  KUID mapKuid;
};

// Appends the KUID of every record that passes, in the index's sorted order; found keeps what it
// held (duplicates are appended again). Holds the database lock shared for the whole walk. Once
// `stop` is set (any thread) the walk ends within a few thousand records, and found holds only
// part of the result (the caller drops it).
void KELSearchAssets(const KELSearchCriteria* criteria, KUIDList* found, const std::atomic<bool>* stop = nullptr);
