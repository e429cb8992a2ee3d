#include "ValidationRules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DataManager.h"
#include "ErrorHandler.h"
#include "MeshData.h"
#include "MessageText.h"
#include "TextHelpers.h"
#include "platform/CrtNumbers.h"
#include "search/KELAssetAttributes.h"
#include "search/KELCategoryList.h"
#include "search/KELDependencyQueries.h"
#include "values/KUID.h"

namespace OvelLib {

namespace {

struct NamedRule {
  const char* name;
  TagRule rule;
};

constexpr NamedRule kTagRules[] = {
    {"snapmodezero", ValidateSnapModeZero},
    {"istracksidetype", ValidateIsTracksideType},
    {"needcollatemeshes", ValidateNeedCollateMeshes},
    {"ispositive", ValidateIsPositive},
    {"isnotzero", ValidateIsNotZero},
    {"range", ValidateRange},
    {"notownparent", ValidateNotOwnParent},
    {"mustbeownparent", ValidateMustBeOwnParent},
    {"mustbeinlightcontainer", ValidateMustBeInLightContainer},
    {"mustbepaired", ValidateMustBePaired},
};

// The tokens of a value, split at blanks and commas; empty ones are left out.
std::vector<std::string> Tokens(const char* text) {
  std::vector<std::string> tokens;
  std::string token;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == ' ' || *p == ',') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += *p;
    }
  }
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

void Error(int message, std::initializer_list<ResultArgument> arguments, Tag& tag) {
  if (ErrorHandler* handler = ErrorHandler::Instance()) handler->AddError(FormatMessage(message, arguments), &tag);
}

// The first of the container's tags (not its header tags) of that name other than except.
Tag* FirstTagNamed(const Container* container, const char* name, const Tag* except = nullptr) {
  if (!container) return nullptr;
  const Brov::PString wanted(name);
  Tag* first = container->FindNonHeaderTag(wanted);
  if (!first || first != except) return first;
  // The first of that name is the one left out: the next one, if any.
  for (Tag* tag : container->GetTags())
    if (tag != except && tag->name == wanted) return tag;
  return nullptr;
}

Container* Grandparent(const Tag& tag) {
  Container* parent = tag.owner ? tag.owner->GetParent() : nullptr;
  return parent ? parent->GetParent() : nullptr;
}

}  // namespace

std::vector<float> ParseFloatList(const char* text) {
  std::vector<float> numbers;
  for (const std::string& token : Tokens(text)) numbers.push_back(static_cast<float>(platform::CrtAtof(token.c_str())));
  if (numbers.empty()) numbers.push_back(0.0f);
  return numbers;
}

bool FitsFloat(const char* number) {
  const char* p = number ? number : "";
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  if (*p == '+' || *p == '-') ++p;
  const auto startsNoCase = [p](const char* word) {
    for (size_t i = 0; word[i]; ++i)
      if ((p[i] | 0x20) != word[i]) return false;
    return true;
  };
  if (startsNoCase("inf") || startsNoCase("nan") || std::strncmp(p, "1.#", 3) == 0) return false;
  // The smallest magnitude a float rounds to infinity: halfway between the largest float and
  // the next power of two. Below it the number rounds to a finite float (3.4028235e38 to the
  // largest one).
  constexpr double kFloatOverflow = 0x1.ffffffp127;
  return std::fabs(platform::CrtAtof(number ? number : "")) < kFloatOverflow;
}

std::optional<std::string> FirstNumberNotFitting(const char* text) {
  for (const std::string& token : Tokens(text))
    if (!FitsFloat(token.c_str())) return token;
  return std::nullopt;
}

TagRule FindTagRule(const char* name) {
  if (!name) return nullptr;
  for (const NamedRule& row : kTagRules)
    if (std::string(name) == row.name) return row.rule;
  return nullptr;
}

bool ValidateSnapModeZero(Tag& tag, TagContainer&) {
  const Tag* snapmode = FirstTagNamed(tag.owner, "snapmode");
  if (!snapmode) {
    Error(151, {tag.name}, tag);
    return false;
  }
  if (snapmode->value != "0") {
    Error(152, {tag.name}, tag);
    return false;
  }
  return true;
}

bool ValidateIsTracksideType(Tag& tag, TagContainer&) {
  Tag* type = FirstTagNamed(tag.owner, "type");
  if (!type) {
    Error(154, {tag.name, "type", "trackside"}, tag);
    return false;
  }
  if (type->value != "trackside") {
    Error(153, {"type", "trackside", tag.name}, *type);
    return false;
  }
  return true;
}

bool ValidateNeedCollateMeshes(Tag& tag, TagContainer&) {
  if (FirstTagNamed(tag.owner, "collate-meshes")) return true;
  Error(155, {tag.name, "collate-meshes"}, tag);
  return false;
}

bool ValidateIsPositive(Tag& tag, TagContainer&) {
  if (tag.value.Length() == 0) return false;
  for (float number : ParseFloatList(tag.value.Text()))
    if (number < 0) {
      Error(156, {tag.name}, tag);
      return false;
    }
  return true;
}

bool ValidateIsNotZero(Tag& tag, TagContainer&) {
  if (tag.value.Length() == 0) return false;
  for (float number : ParseFloatList(tag.value.Text()))
    if (number == 0) {
      Error(157, {tag.name}, tag);
      return false;
    }
  return true;
}

bool ValidateRange(Tag& tag, TagContainer& arguments) {
  if (tag.value.Length() == 0) return false;
  const Brov::PString minText = arguments.GetString("min");
  const Brov::PString maxText = arguments.GetString("max");
  const double minimum = platform::CrtAtof(minText.Text() ? minText.Text() : "");
  const double maximum = platform::CrtAtof(maxText.Text() ? maxText.Text() : "");
  // The values are floats: the bounds are compared as floats too, so that a value written as
  // a bound (0.3, -0.1) equals it rather than falling just outside.
  const float low = static_cast<float>(minimum);
  const float high = static_cast<float>(maximum);
  for (float number : ParseFloatList(tag.value.Text()))
    if (number < low || number > high) {
      Error(158, {tag.name, minimum, maximum}, tag);
      return false;
    }
  return true;
}

bool ValidateNotOwnParent(Tag& tag, TagContainer&) {
  if (!tag.owner || tag.name != tag.owner->GetName()) return true;
  Error(160, {}, tag);
  return false;
}

bool ValidateMustBeOwnParent(Tag& tag, TagContainer&) {
  // Without a grandparent there is no mesh to check against: the rule cannot pass.
  const Container* grandparent = Grandparent(tag);
  const DataManager* store = DataManager::Instance();
  const MeshData* mesh = grandparent && store ? store->GetContainerMesh(const_cast<Container*>(grandparent)) : nullptr;
  if (!mesh) return false;
  for (const AttachmentRecord& record : mesh->GetAttachmentRecords())
    if (record.name == tag.value) return true;
  Error(161, {}, tag);
  return false;
}

bool ValidateMustBeInLightContainer(Tag& tag, TagContainer&) {
  const Container* grandparent = Grandparent(tag);
  const Container* lights = nullptr;
  if (grandparent) {
    const std::vector<Container*>& named = grandparent->FindChildren("lights");
    if (!named.empty()) lights = named.front();
  }
  if (!lights) {
    Error(163, {}, tag);
    return false;
  }
  bool ok = true;
  for (const std::string& token : Tokens(tag.value.Text())) {
    const int k = platform::CrtStrtol(token.c_str(), nullptr, 10);
    const Brov::PString name(std::to_string(k).c_str());
    if (lights->FindChildren(name).empty()) {
      Error(162, {k}, tag);
      ok = false;
    }
  }
  return ok;
}

bool ValidateMustBePaired(Tag& tag, TagContainer& arguments) {
  if (tag.name == "initial-count" && tag.value == "0") return true;
  const std::string first = Str(arguments.GetString("0"));
  const std::string second = Str(arguments.GetString("1"));
  const Tag* firstTag = FirstTagNamed(tag.owner, first.c_str());
  const Tag* secondTag = FirstTagNamed(tag.owner, second.c_str(), firstTag);
  if (!firstTag) Error(164, {second.c_str(), first.c_str()}, tag);
  if (!secondTag) Error(164, {first.c_str(), second.c_str()}, tag);
  return firstTag && secondTag;
}

namespace {

// The items of a list whose name an earlier item of the list already has, in the order a walk
// over every pair (first item, later item) meets them for the first time: by the first item of
// their name, then by position. Found by sorting, so that a configuration with very many names
// costs N log N, not a comparison of every pair. Interned names are equal exactly when they are
// the same node; every empty name is one name.
template <class Item, class NameOf>
std::vector<Item*> RepeatedNames(const std::vector<Item*>& items, NameOf nameOf) {
  std::vector<std::pair<const void*, size_t>> byName(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const Brov::PString& name = nameOf(*items[i]);
    byName[i] = {name.Length() ? static_cast<const void*>(name.GetNode()) : nullptr, i};
  }
  std::sort(byName.begin(), byName.end());
  // (position of the name's first item, position of the repeat)
  std::vector<std::pair<size_t, size_t>> repeats;
  for (size_t first = 0, next; first < byName.size(); first = next)
    for (next = first + 1; next < byName.size() && byName[next].first == byName[first].first; ++next)
      repeats.emplace_back(byName[first].second, byName[next].second);
  std::sort(repeats.begin(), repeats.end());
  std::vector<Item*> found;
  found.reserve(repeats.size());
  for (const auto& repeat : repeats) found.push_back(items[repeat.second]);
  return found;
}

}  // namespace

bool ValidateUniqueNames(Container& container, TagContainer&) {
  ErrorHandler* handler = ErrorHandler::Instance();
  // A repeated name is reported once for each item that repeats it.
  const std::vector<Container*> children =
      RepeatedNames(container.GetChildren(), [](const Container& child) -> const Brov::PString& { return child.GetName(); });
  if (handler)
    for (Container* child : children)
      handler->AddError(FormatMessage(149, {child->GetName(), container.GetName()}), child);
  const std::vector<Tag*> tags = RepeatedNames(container.GetTags(), [](const Tag& tag) -> const Brov::PString& { return tag.name; });
  if (handler)
    for (Tag* tag : tags) handler->AddError(FormatMessage(149, {tag->name, container.GetName()}), tag);
  return children.empty() && tags.empty();
}

bool CheckKUIDTag(Tag& tag) {
  if (tag.owner && tag.owner->GetName() == "obsolete-table") return true;
  ErrorHandler* handler = ErrorHandler::Instance();
  const KUID kuid(tag.value.Text() ? tag.value.Text() : "");
  if (kuid == KUID()) {
    if (handler) handler->AddWarning(FormatMessage(165, {tag.name}), &tag);
    return true;
  }
  const KUID newest = KELGetNewestKUID(kuid);
  KELAssetInfo info;
  if (!KELGetAssetInfo(newest, info)) {
    if (handler) handler->AddWarning(FormatMessage(166, {newest.GetString()}), &tag);
    return true;
  }
  if ((info.status & KELAssetInfo::STATUS_INSTALLED) == 0) {
    if (handler) handler->AddWarning(FormatMessage(168, {newest.GetString()}), &tag);
    return true;
  }
  if (tag.category.Length() > 0 && !KELCategoryListMatches(info.categoryClass.Text(), tag.category.Text())) {
    Error(167, {tag.name}, tag);
    return false;
  }
  return true;
}

}  // namespace OvelLib
