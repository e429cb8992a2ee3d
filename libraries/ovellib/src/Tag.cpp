/*
 * Collects the rules named in an entry's "validation" container, runs them in that order on
 * request, and withdraws the tag from the error handler and the store when it is destroyed.
 */
#include "Tag.h"

#include "DataManager.h"
#include "ErrorHandler.h"
#include "ValidationRules.h"

namespace OvelLib {

Tag::Tag(int index_, Container* owner_, const Brov::PString& name_) : name(name_), index(index_), owner(owner_) {}

Tag::~Tag() {
  if (ErrorHandler* handler = ErrorHandler::Instance()) handler->RemoveTagEntries(this);
  if (DataManager* store = DataManager::Instance()) store->RemoveTag(this);
}

void Tag::AddTagValidationFunctions(const TagContainer& entry) {
  const TagContainer validation = entry.GetSubContainer("validation");
  for (int i = 0; i < validation.GetSubTagCount(); ++i) {
    const Brov::PString ruleName = validation.GetSubTagName(i);
    const TagRule rule = FindTagRule(ruleName.Text());
    // An unknown name is skipped before either list grows, so callback i still pairs with
    // arguments i.
    if (!rule) continue;
    validationCallbacks.push_back(rule);
    // A rule given as a plain value has no arguments: an empty container.
    TagContainer arguments = validation.GetSubContainerAt(i);
    if (!arguments.IsValid()) arguments.Create();
    validationArguments.push_back(arguments);
  }
}

bool Tag::Validate() {
  bool ok = true;
  // A failed rule does not stop the loop, so later rules can still report their errors.
  for (size_t i = 0; i < validationCallbacks.size() && i < validationArguments.size(); ++i)
    if (!validationCallbacks[i](*this, validationArguments[i])) ok = false;
  return ok;
}

}  // namespace OvelLib
