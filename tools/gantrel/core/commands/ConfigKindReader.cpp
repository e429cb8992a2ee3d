/*
 * Runs one worker loop over a single waiting slot guarded by lock_. Read fills the slot and wakes
 * the thread; Run empties it, then asks and delivers with the lock released, so Read never waits
 * for an asset to be read. The waiting_ flag both wakes the loop and cuts the current list short.
 */
#include "ConfigKindReader.h"

namespace gantrel {

// The thread starts last, as thread_ is declared last: Run uses the other members at once.
ConfigKindReader::ConfigKindReader(Ask ask, Deliver deliver)
    : ask_(std::move(ask)), deliver_(std::move(deliver)), thread_([this] { Run(); }) {}

ConfigKindReader::~ConfigKindReader() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ConfigKindReader::Read(uint64_t list, const void* library, std::vector<Asset> assets) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    list_ = list;
    library_ = library;
    assets_ = std::move(assets);
    waiting_ = true;
  }
  wake_.notify_all();
}

bool ConfigKindReader::Interrupted() {
  std::lock_guard<std::mutex> hold(lock_);
  return stop_ || waiting_;
}

void ConfigKindReader::Run() {
  for (;;) {
    uint64_t list = 0;
    const void* library = nullptr;
    std::vector<Asset> assets;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return stop_ || waiting_; });
      if (stop_) return;
      list = list_;
      library = library_;
      assets = std::move(assets_);
      assets_.clear();
      // Cleared in the same hold as the move; left set, it would make Interrupted end this list
      // before its first asset.
      waiting_ = false;
    }
    std::vector<Answer> answers;
    answers.reserve(assets.size());
    for (const auto& [kuid, state] : assets) {
      if (Interrupted()) break;
      const bool known = ask_(kuid);
      answers.push_back({kuid, state, known});
      if (!known) break;
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stop_) return;
    }
    deliver_(list, library, std::move(answers));
  }
}

}  // namespace gantrel
