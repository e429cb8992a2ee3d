#include "Tag.h"

#include "DataManager.h"
#include "ErrorHandler.h"

namespace OvelLib {

Tag::Tag(int index_, Container* owner_, const Brov::PString& name_) : name(name_), index(index_), owner(owner_) {}

Tag::~Tag() {
  if (ErrorHandler* handler = ErrorHandler::Instance()) handler->RemoveTagEntries(this);
  if (DataManager* store = DataManager::Instance()) store->RemoveTag(this);
}

}  // namespace OvelLib
