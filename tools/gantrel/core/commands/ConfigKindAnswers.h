#pragma once
// What the rule of the content-creator tool's command asks of each selected asset (whether its
// configuration is of a kind the validation library knows), kept per asset so that opening a
// menu reads no file. An answer is kept with the asset's state it was found in (its status
// words and the time the database last changed the asset, as the list's row read them) and
// with the validation library asked; it holds while both are as they were. Assets open for edit
// are asked each time: when they have no other copy, the configuration read is the editing
// copy's, which other programs change without the database knowing.
// The assets of a new selection can be asked ahead (Expect, then AskAhead a little at a time
// while the program is idle), so that the first menu opened over thousands of them finds their
// answers kept.
// Answers read elsewhere (off the window thread) are kept with Keep and looked up with Held,
// which reads no file: there an asset open for edit keeps its last answer too, for the rule to
// answer with until the asset has been read again.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "values/KUID.h"
#include "values/KUIDKey.h"

namespace gantrel {

class ConfigKindAnswers {
 public:
  struct AssetState {
    uint8_t status = 0;
    uint8_t editStatus = 0;
    uint64_t lastModified = 0;
  };
  using Ask = std::function<bool(const KUID&)>;

  // The answer for the asset in that state under `library`; `ask` reads it from the asset's
  // files when no kept answer holds.
  bool Known(const KUID& kuid, const AssetState& state, const void* library, const Ask& ask);
  size_t Kept() const { return answers_.size(); }

  // The kept answer for the asset in that state under `library`, the last one read for an asset
  // open for edit included; none when there is none. Reads nothing.
  std::optional<bool> Held(const KUID& kuid, const AssetState& state, const void* library);
  // Keeps an answer read for the asset in that state under `library`; an answer found under
  // another library than the one asked last is dropped. Answers whether what is kept for the
  // asset changed (a first answer, another answer, or the one for another state).
  bool Keep(const KUID& kuid, const AssetState& state, const void* library, bool known);

  // The assets a rule will ask next, in the order it asks them; replaces those expected before.
  void Expect(std::vector<std::pair<KUID, AssetState>> assets);
  // Asks the expected assets that have no answer that holds, in order, until `budget` has
  // passed (at least one is asked) or one answers no (the rule stops there too). Answers
  // whether some are left to ask.
  bool AskAhead(std::chrono::steady_clock::duration budget, const void* library, const Ask& ask);

 private:
  struct Answer {
    AssetState state;
    bool known = false;
  };
  // The kept answer that holds for the asset in that state, or null.
  const Answer* Holding(const KUID& kuid, const AssetState& state) const;
  // Forgets every answer when the library is another than the one they were found under.
  void UseLibrary(const void* library);

  std::unordered_map<KUID, Answer, KUIDKeyedStdHash> answers_;
  const void* library_ = nullptr;
  std::vector<std::pair<KUID, AssetState>> expected_;
  size_t nextExpected_ = 0;
};

}  // namespace gantrel
