#include "CQRLAssetInteraction.h"

#include "database/KELDatabase.h"
#include "lists/ResultBlock.h"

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
  std::unique_ptr<KELSearchCriteria> old;
  std::lock_guard<std::mutex> guard(criteriaLock_);
  old = std::move(criteria_);
  criteria_ = std::move(criteria);
}

bool CQRLAssetInteraction::HasCriteria() const {
  std::lock_guard<std::mutex> guard(criteriaLock_);
  return criteria_ != nullptr;
}

bool CQRLAssetInteraction::Run(const std::atomic<bool>* stop) {
  auto stopping = [stop] { return stop && stop->load(std::memory_order_acquire); };
  std::unique_ptr<KELSearchCriteria> copy;
  {
    std::lock_guard<std::mutex> guard(criteriaLock_);
    if (!criteria_) return !stopping();
    copy = std::make_unique<KELSearchCriteria>(*criteria_);
  }
  FreeResults();
  KUIDList found;
  KELSearchAssets(copy.get(), &found, stop);
  if (stopping()) return false;
  ResultBlock* block = ResultBlock::Create(found.Count());
  if (!block) return true;
  // The rows are filled in batches, each under one hold of the database lock: short enough for
  // a change waiting for the lock, long enough that taking it costs nothing a row. A stop is
  // looked at between the batches.
  constexpr size_t kRowsPerHold = 4096;
  size_t i = 0;
  for (auto it = found.Begin(); it != found.End();) {
    if (stopping()) {
      ResultBlock::Destroy(block);
      return false;
    }
    KELDatabaseLock lock;
    for (size_t n = 0; n < kRowsPerHold && it != found.End(); ++n, ++it, ++i) (*block)[i].SetFromKUIDHeld(*it);
  }
  results_ = block;
  resultCount_ = block->Count();
  return true;
}

void CQRLAssetInteraction::FreeResults() {
  ResultBlock::Destroy(results_);
  results_ = nullptr;
  resultCount_ = 0;
}

void CQRLAssetInteraction::ForgetResults() {
  results_ = nullptr;
  resultCount_ = 0;
}

}  // namespace gantrel
