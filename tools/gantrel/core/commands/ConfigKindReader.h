#pragma once
// Reads, on a thread of its own, whether the validation library knows the kinds of assets'
// configurations, for the rule of the content-creator tool: the window thread hands it the
// assets whose answers it does not keep, in the order the rule asks them, and goes on; the
// reader asks them one at a time and stops at the first whose kind is unknown (the rule is
// settled there). What it read goes, on the reader's thread, to `deliver`, which hands it to the
// window thread, with the library the list was made for. A new list replaces the one waiting and ends the one being read after its
// current asset; what was read of that one is still delivered.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "ConfigKindAnswers.h"

namespace gantrel {

class ConfigKindReader {
 public:
  using Asset = std::pair<KUID, ConfigKindAnswers::AssetState>;
  struct Answer {
    KUID kuid;
    ConfigKindAnswers::AssetState state;
    bool known = false;
  };
  // Called on the reader's thread: `ask` reads one asset's answer (it takes what locks the
  // data it reads needs), `deliver` hands a list's answers over, with the list's number and the
  // validation library it was made for.
  using Ask = std::function<bool(const KUID&)>;
  using Deliver = std::function<void(uint64_t list, const void* library, std::vector<Answer> answers)>;

  ConfigKindReader(Ask ask, Deliver deliver);
  // Ends the list being read after its current asset, delivers nothing more, and waits for the
  // thread.
  ~ConfigKindReader();
  ConfigKindReader(const ConfigKindReader&) = delete;
  ConfigKindReader& operator=(const ConfigKindReader&) = delete;

  // Reads these assets next, as list number `list`, made for `library` (see above).
  void Read(uint64_t list, const void* library, std::vector<Asset> assets);

 private:
  void Run();
  // Whether the list being read is to end: a new one waits, or the reader is going.
  bool Interrupted();

  Ask ask_;
  Deliver deliver_;
  std::mutex lock_;
  std::condition_variable wake_;
  // Under lock_: the list waiting, and whether the reader is going.
  bool waiting_ = false;
  bool stop_ = false;
  uint64_t list_ = 0;
  const void* library_ = nullptr;
  std::vector<Asset> assets_;
  std::thread thread_;
};

}  // namespace gantrel
