#pragma once
// One value of a configuration read against its template entry: its name, its value as
// text, the type code its entry gave it, and what the checks of its type need (the source of
// a combo box, the data type of a file path, the category of an asset reference).
#include <vector>

#include "TagName.h"
#include "brov/base/PString.h"
#include "tags/TagContainer.h"

namespace OvelLib {

class Container;
class Tag;

// A rule attached to a tag by its template entry, with its argument container.
using TagRule = bool (*)(Tag& tag, TagContainer& arguments);

class Tag {
 public:
  // The type codes of the template entry's "type".
  enum Type : int {
    kFloat = 0,
    kString = 1,
    kNone = 2,  // never set; a tag with it is not written
    kInt = 3,
    kBool = 4,
    kVector2 = 5,
    kVector3 = 6,
    kVector4 = 7,
    kVector5 = 8,
    kFloatList = 9,
    kComboBox = 10,
    kIntComboBox = 11,
    kListBox = 12,
    kDoubleString = 13,
    kKUID = 14,
    kFilePath = 15,
    kFilePathEdit = 16,
    kStringKUID = 17,
    kKUIDBrowser = 18,
    kStringKUIDBrowser = 19,
    kOther = 20,
  };

  Tag(int index, Container* owner, const Brov::PString& name);
  // Removes the messages naming the tag and drops it from the template store's registries.
  virtual ~Tag();
  Tag(const Tag&) = delete;
  Tag& operator=(const Tag&) = delete;

  // Attaches the rules the entry's "validation" names (unknown names attach nothing).
  virtual void AddTagValidationFunctions(const TagContainer& entry);
  // Runs every rule, also after one failed; true when all passed (or there are none).
  bool Validate();

  TagName name;
  Brov::PString value;
  int type = kNone;
  int index = -1;
  Container* owner = nullptr;
  Brov::PString datatype;
  bool sourceRegistered = false;
  Brov::PString source;
  std::vector<TagRule> validationCallbacks;
  std::vector<TagContainer> validationArguments;
  TagContainer templateEntry;
  Brov::PString category;
};

}  // namespace OvelLib
