#pragma once
// The asset search job: runs the database's search for the criteria the main view handed in
// and builds one block of list rows for the result, filled on the worker's thread.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

#include "search/KELSearchCriteria.h"

namespace gantrel {

class ResultBlock;

class CQRLAssetInteraction {
 public:
  CQRLAssetInteraction() = default;
  // Frees its block and criteria, then the deferred blocks.
  virtual ~CQRLAssetInteraction();
  CQRLAssetInteraction(const CQRLAssetInteraction&) = delete;
  CQRLAssetInteraction& operator=(const CQRLAssetInteraction&) = delete;

  // Replaces the criteria (null: none); safe while a search copies them.
  void SetCriteria(std::unique_ptr<KELSearchCriteria> criteria);
  bool HasCriteria() const;

  // The search: without criteria nothing; else the old block is freed and a new one holds a
  // row per asset found, in the search's order. Once `stop` is set (any thread) the search ends
  // soon without a block, and answers false.
  bool Run(const std::atomic<bool>* stop = nullptr);
  void FreeResults();
  // The block is the view's now: forgotten here without being freed.
  void ForgetResults();

  ResultBlock* GetResults() const { return results_; }
  size_t GetResultCount() const { return resultCount_; }

 private:
  ResultBlock* results_ = nullptr;
  size_t resultCount_ = 0;
  mutable std::mutex criteriaLock_;
  std::unique_ptr<KELSearchCriteria> criteria_;
};

}  // namespace gantrel
