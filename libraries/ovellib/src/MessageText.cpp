/*
 * Looks up message texts by number in the data store and fills in their arguments. Without a store
 * the result is an empty PString, so callers must allow for a null Text().
 */
#include "MessageText.h"

#include <vector>

#include "DataManager.h"
#include "brov/base/AnsiString.h"

namespace OvelLib {

Brov::PString MessageText(int n) {
  const DataManager* store = DataManager::Instance();
  return store ? store->GetMessage(n) : Brov::PString();
}

Brov::PString FormatMessage(int n, std::initializer_list<ResultArgument> arguments) {
  const Brov::PString text = MessageText(n);
  // With no arguments the text comes back as stored, never passing through FormatResultText.
  if (arguments.size() == 0 || !text.Text()) return text;
  // An empty name is an empty text, not a missing one.
  std::vector<ResultArgument> filled(arguments.begin(), arguments.end());
  for (ResultArgument& argument : filled)
    if (argument.GetKind() == ResultArgument::Kind::Text && !argument.Text()) argument = ResultArgument("");
  Brov::AnsiString out;
  FormatResultText(out, text.Text(), filled.data(), filled.size());
  return Brov::PString(out.Text());
}

}  // namespace OvelLib
