#pragma once
// The save-filter dialog's rules: how long a name may be, when "&Save" can be pressed, and
// what saving under a name that a filter has already (in any case) does.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace gantrel {

class FilterSaveRules {
 public:
  static constexpr size_t kMaxNameLength = 128;

  static bool SaveEnabled(const std::string& name) { return !name.empty(); }

  enum class Outcome { Close, BackToEdit };
  // "&Save" with that name: a clash with an existing filter beeps (the question sound) and asks
  // string 255 under caption 254 through ask(text, caption); no returns to the edit.
  static Outcome Save(const std::string& name, const std::vector<std::string>& existing,
                      const std::function<void()>& beep,
                      const std::function<bool(const std::string& text, const std::string& caption)>& ask);
};

}  // namespace gantrel
