/*
 * Looks for the name among the existing ones without regard to case, and only on a clash beeps and
 * lets the answer to a question decide.
 */
#include "FilterSaveRules.h"

#include <cstdio>

#include "app/StringTable.h"
#include "platform/CodePage.h"

namespace gantrel {

FilterSaveRules::Outcome FilterSaveRules::Save(
    const std::string& name, const std::vector<std::string>& existing, const std::function<void()>& beep,
    const std::function<bool(const std::string& text, const std::string& caption)>& ask) {
  bool clash = false;
  for (const std::string& other : existing)
    if (platform::Stricmp(other.c_str(), name.c_str()) == 0) clash = true;
  if (!clash) return Outcome::Close;
  if (beep) beep();
  const std::string format = LoadString(255);
  std::string text(format.size() + name.size() + 1, '\0');
  const int size = std::snprintf(text.data(), text.size(), format.c_str(), name.c_str());
  // A formatting error gives an empty question.
  text.resize(size > 0 ? static_cast<size_t>(size) : 0);
  // Without an ask callback a clash goes back to the edit.
  return ask && ask(text, LoadString(254)) ? Outcome::Close : Outcome::BackToEdit;
}

}  // namespace gantrel
