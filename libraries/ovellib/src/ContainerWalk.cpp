// Reading a configuration into a container tree: tidying, kind mapping, the walk against the
// templates, and the container rules the templates attach.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Container.h"
#include "DataManager.h"
#include "ErrorHandler.h"
#include "MessageText.h"
#include "Tag.h"
#include "TextHelpers.h"
#include "ValidationRules.h"
#include "values/KUID.h"

namespace OvelLib {

namespace {

// Templates inherit one another by name; a chain deeper than this is a loop in the templates.
constexpr int kMaxWalkInheritDepth = 32;

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Gathers the numbered tags prefix0, prefix1, ... into one ';'-separated list, removing them.
// Number 0 may be missing; any later gap ends the list. A configuration may hold any number of
// them: they are taken out together, in one pass over the configuration.
std::string GatherNumbered(TagContainer& configuration, const char* prefix, bool upper, bool eraSuffix) {
  // The result follows the numbers and not the order in the file. With prefix "category-region-"
  // and tags 0 = "au", 1 = "nz" and 3 = "us", the list becomes "AU;NZ" when upper is set; the gap
  // at 2 stops the loop, so tag 3 stays in the configuration.
  std::string list;
  std::vector<Brov::PString> gathered;
  for (int n = 0;; ++n) {
    const std::string name = prefix + std::to_string(n);
    // An empty value reads the same as a missing tag, so it ends the list as well. Such a tag is
    // not added to gathered and therefore stays where it is.
    std::string text = Str(configuration.GetString(name.c_str()));
    if (text.empty()) {
      if (n == 0) continue;
      break;
    }
    if (upper) text = Upper(text);
    // The text is known to be non-empty here, which back() needs. "1980" becomes "1980s", while
    // "1990s" is left as it is.
    if (eraSuffix && text.back() != 's') text += 's';
    list += (list.empty() ? "" : ";") + text;
    gathered.emplace_back(name.c_str());
  }
  configuration.RemoveSubTags(gathered);
  return list;
}

// The kind template's name for a configuration's kind: some kinds have several templates,
// told apart by what the configuration holds.
std::string MappedKind(const TagContainer& configuration, const std::string& kind) {
  // The sign of the height picks the template, with a small band around zero for float noise: -5
  // gives "bridge", 8 gives "tunnel", and 0.0005 or a missing height gives "double-track".
  if (kind == "bridge") {
    const float height = configuration.GetFloat("height", 0.0f);
    if (height < -0.001f) return "bridge";
    if (height > 0.001f) return "tunnel";
    return "double-track";
  }
  // The first mesh tag found decides, so the order matters: a track holding both "chunky_mesh" and
  // "unit_mesh" is a "chunky-track".
  if (kind == "track") {
    if (configuration.HasSubTag("chunky_mesh")) return "chunky-track";
    if (configuration.HasSubTag("unit_mesh")) return "mesh-reducing-track";
    if (configuration.HasSubTag("hybrid_mesh")) return "hybrid-reducing-track";
    return "track";
  }
  if (kind == "scenery" && configuration.HasSubTag("trackside")) return "scenery-trackside";
  return kind;
}

// Adds the "validation" blocks of the templates a template inherits, depth first, into rules.
void InheritedRules(Container& walker, const TagContainer& templ, std::vector<std::pair<Brov::PString, TagContainer>>& rules,
                    std::set<std::string>& visiting) {
  // The walker is needed just for its GetTemplate. Rules are merged by name into the list the
  // caller has already filled, so the caller's own rules keep their places in front.
  const TagContainer inherit = templ.GetSubContainer("inherit");
  for (int i = 0; i < inherit.GetSubTagCount(); ++i) {
    const Brov::PString name = inherit.GetSubTagName(i);
    const TagContainer base = walker.GetTemplate(name);
    // The insert has to come last, so that a name is entered only when the template is really
    // visited and the erase below matches it. The set holds the names on the current path, not
    // those seen so far: A inheriting B inheriting A stops at the repeated name, while a base
    // reached by two separate paths is read both times.
    if (!base.IsValid() || visiting.size() >= kMaxWalkInheritDepth || !visiting.insert(Str(name)).second) continue;
    // Going down before reading this base's own block lets the base override what it inherits,
    // because a later block replaces the arguments of an earlier one.
    if (base.HasSubTag("inherit")) InheritedRules(walker, base, rules, visiting);
    visiting.erase(Str(name));
    const TagContainer validation = base.GetSubContainer("validation");
    for (int r = 0; r < validation.GetSubTagCount(); ++r) {
      const TagContainer arguments = validation.GetSubContainerAt(r);
      if (!arguments.IsValid()) continue;
      const Brov::PString ruleName = validation.GetSubTagName(r);
      // A rule name occurs once in the result from here on: a repeat replaces the arguments in
      // place, so the rule is not attached twice.
      auto it = std::find_if(rules.begin(), rules.end(), [&](const auto& rule) { return rule.first == ruleName; });
      if (it != rules.end())
        it->second = arguments;
      else
        rules.emplace_back(ruleName, arguments);
    }
  }
}

}  // namespace

// Works directly on the caller's configuration, so the tidied tags are what the later steps read.
// Running it again on the result changes nothing more unless numbered tags remain after a gap.
void Container::CleanUpConfiguration(TagContainer& configuration) {
  // An existing username wins and leaves "name" alone. Otherwise "name" is moved, with the old tag
  // removed, whereas "asset-filename" is copied and kept.
  if (configuration.GetString("username").Length() == 0) {
    const Brov::PString name = configuration.GetString("name");
    const Brov::PString assetFilename = configuration.GetString("asset-filename");
    if (name.Length() > 0) {
      configuration.SetString("username", name);
      configuration.RemoveSubTag("name");
    } else if (assetFilename.Length() > 0) {
      configuration.SetString("username", assetFilename);
    }
  }
  // GetAsKUID falls back to the default KUID, so a region that is missing, unreadable or equal to
  // the default is treated as not set and dropped for maps.
  if (configuration.GetString("kind") == "map" && configuration.GetAsKUID("region", KUID()) == KUID())
    configuration.RemoveSubTag("region");
  for (const char* name : {"thumbnail", ".cache", "__filename", "__dir"}) configuration.RemoveSubTag(name);
  const std::string regions = GatherNumbered(configuration, "category-region-", true, false);
  // The joined list replaces an existing "category-region". Without numbered tags the list is
  // empty and the existing value must survive, hence the test.
  if (!regions.empty()) configuration.SetString("category-region", regions.c_str());
  const std::string eras = GatherNumbered(configuration, "category-era-", false, true);
  if (!eras.empty()) configuration.SetString("category-era", eras.c_str());
  if (configuration.GetString("license").Length() == 0) configuration.RemoveSubTag("license");
  for (const char* name : {";", "\"", "rem", "licence", "licence:", "licence:-"}) configuration.RemoveSubTag(name);
}

// Makes this container the root of a new tree. A false result can come after the configuration has
// been tidied and upgraded, so the caller's copy may have changed even on failure. Problems with
// single tags are reported to the error handler and do not by themselves make the result false.
bool Container::ReadConfiguration(TagContainer& configuration) {
  DataManager* store = DataManager::Instance();
  ErrorHandler* handler = ErrorHandler::Instance();
  if (!store || !handler) return false;
  // A configuration without a build number counts as 1.3, which is below 2.5, so it goes through
  // the upgrade as well.
  const float build = configuration.GetFloat("ferrox-build", 1.3f);
  store->SetConfigurationBuild(build);
  // Each configuration starts as no alias: the flag quiets the mesh checks of this asset only.
  store->SetAlias(false);
  CleanUpConfiguration(configuration);
  if (build < 2.5f) UpgradeOlderConfiguration(configuration);
  // The kind is read after tidying and upgrading, because both may change the configuration and
  // the template is chosen from what it holds now.
  const std::string kind = Str(configuration.GetString("kind"));
  if (kind.empty()) {
    handler->AddError(MessageText(115));
    return false;
  }
  const Brov::PString mapped(MappedKind(configuration, kind).c_str());
  const TagContainer templ = GetKindTemplate(mapped);
  if (!templ.IsValid()) {
    handler->AddError(MessageText(112));
    return false;
  }
  // From here on the container's own state is replaced. The checks above return first, so a
  // configuration without a usable kind leaves the stored configuration, name and parent
  // untouched.
  SetConfiguration(configuration);
  SetMainTemplate(store->GetMainTemplate());
  m_parent = nullptr;
  m_index = 0;
  // The root is named after the mapped kind, not the one written in the file: a "track" with
  // "unit_mesh" yields a root called "mesh-reducing-track". Messages about its tags show this
  // name.
  SetName(mapped);
  m_elementType = mapped;
  AddSubPossibilities(templ, true);
  AddContainerValidationFunctions(templ, this);
  if (configuration.HasSubTag("alias")) {
    store->SetAlias(true);
    handler->AddWarning(MessageText(119));
  }
  // This object plays two parts in the first call: it walks, and it is the owner that receives
  // tags and children. In the recursive calls it still walks, while the owner becomes the child.
  return ReadContainer(configuration, templ, this);
}

// Splits the configuration's tags into sub-containers, which are created, attached and read
// recursively, and values, which become tags of the owner. Compulsory tags left over at the end
// are then added from the templates. An unknown sub-container is reported and skipped; false means
// that a child could not be created or a manager is missing, and it ends the whole walk.
bool Container::ReadContainer(const TagContainer& configuration, const TagContainer& templ, Container* owner) {
  DataManager* store = DataManager::Instance();
  ErrorHandler* handler = ErrorHandler::Instance();
  if (!owner || !store || !handler) return false;

  // The templates this one inherits (one level deep; a name without an entry keeps its place).
  std::vector<TagContainer> inherited;
  const TagContainer inherit = templ.GetSubContainer("inherit");
  for (int i = 0; i < inherit.GetSubTagCount(); ++i) inherited.push_back(GetTemplate(inherit.GetSubTagName(i)));
  // This is a checklist: names are struck off as values turn up, and what remains is filled in
  // after the loop. Names from the bases go in front, so they are added before the template's own.
  std::vector<Brov::PString> compulsory = GetCompulsoryTags(templ);
  for (const TagContainer& base : inherited) {
    const std::vector<Brov::PString> names = GetCompulsoryTags(base);
    compulsory.insert(compulsory.begin(), names.begin(), names.end());
  }
  // The obsolete names gather on the walking container, not on the owner, so names added for an
  // outer container still count while its children are read.
  AddObsoleteTags(templ);
  for (const TagContainer& base : inherited)
    if (base.IsValid()) AddObsoleteTags(base);

  // Finds the template entry of a value, the specific before the general: the template's own
  // "subpossibilities", then for each base its "subpossibilities" and its "tagarray", and last the
  // template's own "tagarray". The first base with a "tagarray" therefore ends the search before
  // later bases are asked.
  const auto lookup = [&](const Brov::PString& name) {
    TagContainer entry = templ.GetSubContainer("subpossibilities").GetSubContainer(name);
    if (entry.IsValid()) return entry;
    for (const TagContainer& base : inherited) {
      entry = base.GetSubContainer("subpossibilities").GetSubContainer(name);
      if (entry.IsValid()) return entry;
      entry = base.GetSubContainer("tagarray");
      if (entry.IsValid()) return entry;
    }
    return templ.GetSubContainer("tagarray");
  };

  // Numbers the created children, not the tags: with a value, a container, a value and a
  // container, the two children get 0 and 1.
  int counter = 0;
  const ACSChunkRef chunk = configuration.GetChunk();
  const int count = configuration.GetSubTagCount();
  for (int i = 0; i < count; ++i) {
    const Brov::PString name = configuration.GetSubTagName(i);
    const ACSChunkRef sub = chunk->GetSubTagAt(i);
    if (sub && sub->GetFormat() == ACSFormatSoup) {
      const TagContainer childConfiguration(sub);
      TagContainer childTemplate;
      // The template itself is asked first and the bases in their listed order, until one knows
      // the name.
      bool found = ObtainTheChildTemplate(templ, name, owner, childTemplate);
      for (size_t b = 0; !found && b < inherited.size(); ++b)
        if (inherited[b].IsValid()) found = ObtainTheChildTemplate(inherited[b], name, owner, childTemplate);
      if (!found) {
        // An obsolete tag is a mere warning, but only under a template that inherits something;
        // otherwise the unknown name is an error. Either way the sub-container is left out of the
        // tree and the walk goes on.
        const bool obsolete = std::find(GetObsoleteTags().begin(), GetObsoleteTags().end(), name) != GetObsoleteTags().end();
        if (inherit.GetSubTagCount() > 0 && obsolete)
          handler->AddWarning(FormatMessage(117, {name, owner->GetName()}));
        else
          handler->AddError(FormatMessage(107, {name, owner->GetName()}), owner);
        if (name == ".cache") handler->AddError(MessageText(145));
        continue;
      }
      Container* child = nullptr;
      TagContainer childTempl;
      // The three branches differ in where the child's template comes from. With "container-type0"
      // the element type depends on the child's own "kind"; with "element" the entry names it;
      // with the "smoke" icon the entry itself serves as the template.
      if (childTemplate.HasSubTag("container-type0")) {
        const Brov::PString elementType = FetchElementType(childTemplate, childConfiguration.GetString("kind"));
        child = CreateContainer(name, owner, elementType, counter++, configuration);
        if (!child) return false;
        store->AddContainerSource(owner->GetName(), child);
        childTempl = GetTemplate(elementType);
        child->AddSubPossibilities(childTempl, true);
      } else if (childTemplate.GetString("kind") == "element") {
        Brov::PString elementType = childTemplate.GetString("element-type");
        // A missing element type can have a null text, so it is replaced by an empty string before
        // it is passed on.
        if (!elementType.Text()) elementType = "";
        child = CreateContainer(name, owner, elementType, counter++, configuration);
        if (!child) return false;
        childTempl = GetTemplate(elementType);
        if (childTempl.HasSubTag("tagarray")) child->SetTagArrayTemplate(childTempl.GetSubContainer("tagarray"));
        if (childTempl.HasSubTag("subpossibilities")) child->AddSubPossibilities(childTempl, true);
      } else if (childTemplate.GetString("icon") == "smoke") {
        child = CreateContainer(name, owner, "smoke", counter++, configuration);
        if (!child) return false;
        childTempl = childTemplate;
        child->AddSubPossibilities(childTempl, true);
      } else {
        const Brov::PString kind = childTemplate.GetString("kind");
        handler->AddError(FormatMessage(113, {kind.Text() ? kind : Brov::PString("")}), owner);
        continue;
      }
      // The rules and the parent link are set before the recursion, so the child is already part
      // of the tree while its own tags are created and reported.
      AddContainerValidationFunctions(childTempl, child);
      owner->AddChild(child);
      if (!ReadContainer(childConfiguration, childTempl, child)) return false;
      continue;
    }

    // A value.
    if (configuration.GetString(name).Length() == 0) continue;
    const auto it = std::find(compulsory.begin(), compulsory.end(), name);
    if (it != compulsory.end()) compulsory.erase(it);
    const std::string text = Str(name);
    // Language variants share the entry of the plain tag: "description-fr" is looked up as
    // "description". The tag keeps its full name, and because the striking off above uses that
    // full name, "description-fr" does not stand in for a compulsory "description".
    const Brov::PString lookupName = StartsWith(text, "description-") ? Brov::PString("description")
                                     : StartsWith(text, "username-")  ? Brov::PString("username")
                                                                      : name;
    const TagContainer entry = lookup(lookupName);
    if (Tag* tag = CreateTag(owner, name, entry, &configuration)) {
      tag->AddTagValidationFunctions(entry);
      owner->AddTag(tag);
    }
  }

  static const char* const kParticleTags[] = {"lifetime", "maxsize", "minsize", "rate", "velocity"};
  for (const Brov::PString& name : compulsory) {
    const TagContainer entry = lookup(name);
    const bool particleTag =
        std::any_of(std::begin(kParticleTags), std::end(kParticleTags), [&](const char* t) { return name == t; });
    // With a "file" tag on the owner, the five particle values are not demanded. This relies on
    // the loop above having already added the owner's tags.
    if (particleTag && owner->FindTag("file")) continue;
    if (Tag* tag = CreateTag(owner, name, entry, &configuration)) {
      tag->AddTagValidationFunctions(entry);
      // The warning is tied to the new tag, so the tag has to exist before the message is made.
      handler->AddWarning(FormatMessage(114, {name}), tag);
      owner->AddTag(tag);
    }
  }
  // Each container's header tags join its tags, so they are written back and checked.
  owner->MoveHeaderTags();
  return true;
}

// Collects the template's own rules first, then merges in the inherited ones, and attaches those
// it has a function for. "uniquenames" is the one name mapped here; other names are passed over
// without a message.
void Container::AddContainerValidationFunctions(const TagContainer& templ, Container* container) {
  if (!container) return;
  std::vector<std::pair<Brov::PString, TagContainer>> rules;
  const TagContainer own = templ.GetSubContainer("validation");
  // Own rules are taken even without an argument block, unlike inherited ones;
  // AddContainerValidation supplies an empty block for them.
  for (int i = 0; i < own.GetSubTagCount(); ++i) rules.emplace_back(own.GetSubTagName(i), own.GetSubContainerAt(i));
  std::set<std::string> visiting;
  InheritedRules(*this, templ, rules, visiting);
  for (auto& [name, arguments] : rules)
    if (name == "uniquenames") container->AddContainerValidation(ValidateUniqueNames, arguments);
}

// The rule and its arguments are kept in two parallel lists, so both must grow together: entry i
// of one belongs to entry i of the other.
void Container::AddContainerValidation(ContainerRule rule, const TagContainer& arguments) {
  if (!rule) return;
  TagContainer copy = arguments;
  // A rule is handed a valid container even if the template gave no arguments, so it can read
  // settings from it without testing first.
  if (!copy.IsValid()) copy.Create();
  containerRules.push_back(rule);
  containerRuleArguments.push_back(copy);
}

bool Container::RunContainerValidation() {
  bool ok = true;
  // A failed rule does not stop the loop, so the remaining rules still run and can report their
  // own problems in the same pass.
  for (size_t i = 0; i < containerRules.size() && i < containerRuleArguments.size(); ++i)
    if (!containerRules[i](*this, containerRuleArguments[i])) ok = false;
  return ok;
}

}  // namespace OvelLib
