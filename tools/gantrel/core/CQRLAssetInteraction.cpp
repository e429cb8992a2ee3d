/*
 * Runs an asset search on its own copy of the criteria and keeps the outcome as one ResultBlock
 * until it is freed or forgotten. The mutex guards the criteria only; results_ and resultCount_
 * have no lock, so callers must order their access to them.
 */
#include "CQRLAssetInteraction.h"

#include "ResultBlock.h"

namespace gantrel {

CQRLAssetInteraction::~CQRLAssetInteraction() {
  FreeResults();
  {
    std::lock_guard<std::mutex> guard(criteriaLock_);
    criteria_.reset();
  }
  FreeDeferredBlocks();
}

void CQRLAssetInteraction::SetCriteria(std::unique_ptr<KELSearchCriteria> criteria) {
  // Declared before the guard, so the old criteria are destroyed after the mutex is released.
  std::unique_ptr<KELSearchCriteria> old;
  std::lock_guard<std::mutex> guard(criteriaLock_);
  old = std::move(criteria_);
  criteria_ = std::move(criteria);
}

bool CQRLAssetInteraction::HasCriteria() const {
  std::lock_guard<std::mutex> guard(criteriaLock_);
  return criteria_ != nullptr;
}

void CQRLAssetInteraction::Run() {
  std::unique_ptr<KELSearchCriteria> copy;
  {
    std::lock_guard<std::mutex> guard(criteriaLock_);
    if (!criteria_) return;
    copy = std::make_unique<KELSearchCriteria>(*criteria_);
  }
  FreeResults();
  KUIDList found;
  KELSearchAssets(copy.get(), &found);
  ResultBlock* block = ResultBlock::Create(found.Count());
  if (!block) return;
  size_t i = 0;
  for (auto it = found.Begin(); it != found.End(); ++it, ++i) (*block)[i].SetFromKUID(*it);
  results_ = block;
  resultCount_ = block->Count();
}

void CQRLAssetInteraction::FreeResults() {
  ResultBlock::Destroy(results_);
  results_ = nullptr;
  resultCount_ = 0;
}

// Drops the pointer without freeing; whoever fetched the block beforehand now owns it.
void CQRLAssetInteraction::ForgetResults() {
  results_ = nullptr;
  resultCount_ = 0;
}

}  // namespace gantrel
