/*
 * Turns template entries into the tags of a container, and keeps the lists and name indexes
 * through which a tree of containers is searched and torn down. AddSubPossibilities flattens a
 * template with those it inherits, and CreateTag gives each resulting value entry a tag whose
 * value is settled before CreateGUIBasedOnType picks its type and does the checks that are
 * possible that early. AddTag then files the tag, holding the header tags apart until
 * MoveHeaderTags puts them in front. Lookups by name go through indexes that are rebuilt when a
 * counter of name changes has moved. The data manager and the message handler are process-wide and
 * may be absent, so they are tested before use. A container owns its tags and children, and
 * deleting the root also releases the store's meshes and sources.
 */
#include "Container.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "DataManager.h"
#include "ErrorHandler.h"
#include "MeshData.h"
#include "MessageText.h"
#include "Tag.h"
#include "TextHelpers.h"
#include "platform/CrtNumbers.h"
#include "values/KUID.h"

namespace OvelLib {

namespace {

// Templates inherit one another by name; a chain deeper than this is a loop in the templates.
constexpr int kMaxInheritDepth = 32;

// Named template entries gathered in order; a later entry replaces one of the same name.
class EntrySet {
 public:
  // A replaced entry keeps its first position: putting a, b and then a again leaves the new a
  // before b. The tags are later made in this order.
  void Put(const Brov::PString& name, const TagContainer& entry) {
    for (auto& [n, e] : m_entries)
      if (n == name) {
        e = entry;
        return;
      }
    m_entries.emplace_back(name, entry);
  }
  void Merge(const TagContainer& block) {
    for (int i = 0; i < block.GetSubTagCount(); ++i) Put(block.GetSubTagName(i), block.GetSubContainerAt(i));
  }
  const std::vector<std::pair<Brov::PString, TagContainer>>& Entries() const { return m_entries; }

 private:
  std::vector<std::pair<Brov::PString, TagContainer>> m_entries;
};

struct TypeCode {
  const char* name;
  int code;
};

// Names compare exactly, letter case included. "rgb" and "vector3" share one code, so code that
// must tell them apart has to read the "type" text of the tag's template entry.
constexpr TypeCode kTypeCodes[] = {
    {"float", Tag::kFloat},       {"string", Tag::kString},
    {"int", Tag::kInt},           {"bool", Tag::kBool},
    {"vector2", Tag::kVector2},   {"vector3", Tag::kVector3},
    {"rgb", Tag::kVector3},       {"vector4", Tag::kVector4},
    {"vector5", Tag::kVector5},   {"floatlist", Tag::kFloatList},
    {"combobox", Tag::kComboBox}, {"intcombobox", Tag::kIntComboBox},
    {"listbox", Tag::kListBox},   {"doublestring", Tag::kDoubleString},
    {"kuid", Tag::kKUID},         {"filepath", Tag::kFilePath},
    {"filepathedit", Tag::kFilePathEdit}, {"stringkuid", Tag::kStringKUID},
    {"kuidbrowser", Tag::kKUIDBrowser},   {"stringkuidbrowser", Tag::kStringKUIDBrowser},
};

// An empty or unlisted type gives kOther, which CreateGUIBasedOnType treats as a tag the template
// does not know.
int TypeCodeOf(const std::string& type) {
  for (const TypeCode& t : kTypeCodes)
    if (type == t.name) return t.code;
  return Tag::kOther;
}

// The string tags that a new configuration fills from the personal details.
Brov::PString PersonalDetail(const std::string& name, const PersonalDetails& details, bool& found) {
  // Set for a matching name even when the detail itself is empty, so the caller then replaces the
  // template's default with an empty value.
  found = true;
  if (name == "license") return details.license;
  if (name == "author") return details.author;
  if (name == "contact-email") return details.email;
  if (name == "contact-website" || name == "website") return details.website;
  if (name == "organisation") return details.organisation;
  found = false;
  return Brov::PString();
}

// Looks for the value among the first parts of the lines in the list that the entry's "source"
// names. Without a store, or without a list of that name, no value counts as listed.
bool IsListValue(const Brov::PString& value, const TagContainer& entry) {
  const DataManager* store = DataManager::Instance();
  if (!store) return false;
  const DataManager::LineList* list = store->GetLineList(entry.GetString("source"));
  if (!list) return false;
  for (const ListLine& line : *list)
    if (line.first == value) return true;
  return false;
}

template <class T>
void EraseAll(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Gathers the sub-possibilities and tag arrays of a template: those of the templates it
// inherits first (depth first), then its own, each replacing an entry of the same name.
void TakeIn(Container& container, const TagContainer& templ, EntrySet& subs, EntrySet& arrays,
            std::set<std::string>& visiting) {
  // The names in visiting are those on the current path, not all seen so far. If A inherits B and
  // C, and both inherit D, D is taken in twice, which does no harm because equal names replace one
  // another. If B inherits A again, A is taken in once more under B and stops there, since B is
  // already on the path.
  const TagContainer inherit = templ.GetSubContainer("inherit");
  for (int i = 0; i < inherit.GetSubTagCount(); ++i) {
    const Brov::PString name = inherit.GetSubTagName(i);
    const TagContainer base = container.GetTemplate(name);
    if (!base.IsValid() || visiting.size() >= kMaxInheritDepth || !visiting.insert(Str(name)).second) continue;
    TakeIn(container, base, subs, arrays, visiting);
    visiting.erase(Str(name));
  }
  // The template's own entries come after the loop so that they win over inherited ones of the
  // same name.
  subs.Merge(templ.GetSubContainer("subpossibilities"));
  arrays.Merge(templ.GetSubContainer("tagarray"));
}

}  // namespace

Container::Container() = default;

// Records the parent but does not join its list of children; that is a separate AddChild call.
Container::Container(const Brov::PString& name, Container* parent, const Brov::PString& elementType, int index,
                     const TagContainer& mainTemplate, const TagContainer& configuration,
                     const Brov::PString& savingName)
    : m_index(index),
      m_name(name),
      m_elementType(elementType),
      m_savingName(savingName),
      m_parent(parent),
      m_configuration(configuration),
      m_mainTemplate(mainTemplate) {}

// The order matters: the messages and the store's entries for this container go first, then its
// link from the parent, then its children and tags, and for a root the shared meshes and sources
// last.
Container::~Container() {
  delete m_extensions;
  m_extensions = nullptr;
  if (ErrorHandler* handler = ErrorHandler::Instance()) handler->RemoveContainerEntries(this);
  DataManager* store = DataManager::Instance();
  if (store) {
    store->RemoveContainerMesh(this);
    store->RemoveContainer(this);
  }
  if (m_parent) {
    EraseAll(m_parent->m_children, this);
    // The index may still hold this pointer, so the parent must rebuild it before the next
    // FindChildren.
    m_parent->m_childIndexBuilt = false;
  }
  // The children still name this container as their parent, so they leave the meshes of the
  // rest of the tree alone; each takes itself off its (now empty) list of children.
  std::vector<Container*> children;
  // The list is emptied by swapping because each child's destructor erases itself from m_children,
  // which would otherwise alter the vector being walked.
  children.swap(m_children);
  for (Container* child : children) delete child;
  // Each of these lists owns its tags. A tag must therefore stand in just one of them, or it would
  // be deleted twice; whatever moves a tag between lists has to take it out of the old one.
  for (std::vector<Tag*>* list : {&m_tags, &m_headerTags, &m_possibleTags, &m_retiredTags}) {
    std::vector<Tag*> tags;
    tags.swap(*list);
    for (Tag* tag : tags) delete tag;  // each leaves the message list and the registries
  }
  // Reserved for the root, and done after the whole tree is gone, since the containers below have
  // just been taking their own entries out of the same store.
  if (!m_parent && store) {
    store->ReleaseMeshes();
    store->ClearSources();
  }
}

MeshData* Container::GetMesh() const {
  const DataManager* store = DataManager::Instance();
  return store ? store->GetContainerMesh(const_cast<Container*>(this)) : nullptr;
}

// Makes the tags a template allows. An optional entry becomes a possible tag, held aside and not
// written. A compulsory one becomes a real tag, unless fromConfiguration is set, in which case it
// is passed over here. Entries whose "kind" is not "value" make no tag.
void Container::AddSubPossibilities(const TagContainer& templ, bool fromConfiguration) {
  EntrySet subs, arrays;
  std::set<std::string> visiting;
  TakeIn(*this, templ, subs, arrays, visiting);
  for (const auto& [name, entry] : subs.Entries()) {
    if (name.Length() == 0 || !entry.IsValid()) continue;
    if (entry.GetString("kind") != "value") continue;
    const bool compulsory = entry.GetInt("compulsory", 0) != 0;
    if (!compulsory) {
      // CreateTag answers null when the container already has a tag of this name, so a value that
      // is in use is not offered again as a possible one.
      if (Tag* tag = CreateTag(this, name, entry, nullptr)) {
        tag->AddTagValidationFunctions(entry);
        m_possibleTags.push_back(tag);
      }
    } else if (!fromConfiguration) {
      if (Tag* tag = CreateTag(this, name, entry, nullptr)) {
        tag->AddTagValidationFunctions(entry);
        AddTag(tag);
      }
    }
  }
  // A template without tag arrays leaves the array template of an earlier call in place.
  if (!arrays.Entries().empty()) {
    TagContainer tagArray;
    tagArray.Create();
    for (const auto& [name, entry] : arrays.Entries()) {
      TagContainer copy = entry;
      if (copy.IsValid()) tagArray.SetSubContainer(name, copy);
    }
    m_tagArrayTemplate = tagArray;
  }
}

// Hands the tag over to this container, which deletes it in its destructor. The same tag must not
// be added twice.
void Container::AddTag(Tag* tag) {
  if (!tag) return;
  const std::string name = Lower(Str(tag->name));
  // The header names are matched in lower case, so "Kind" is held apart as well. They wait in
  // their own list until MoveHeaderTags runs, and Write, which walks m_tags, does not see them
  // before that.
  const bool header = name == "kind" || name == "kuid" || name == "username";
  (header ? m_headerTags : m_tags).push_back(tag);
  // A later tag of a name already indexed does not replace the first.
  if (m_tagIndexBuilt) (header ? m_headerTagIndex : m_tagIndex).try_emplace(tag->name, tag);
}

TagContainer Container::GetTemplate(const Brov::PString& name) {
  const DataManager* store = DataManager::Instance();
  // The store is asked on each call rather than the copy taken at construction, so GetKindTemplate
  // can look again after a reload. The copy serves when there is no store.
  const TagContainer main = store ? store->GetMainTemplate() : m_mainTemplate;
  return main.GetSubContainer(name);
}

// Finds the template of a kind, whatever its letter case, provided it is marked "top-level". A
// miss loads the template file and tries once more; a second miss gives an invalid container,
// which the caller must test for.
TagContainer Container::GetKindTemplate(const Brov::PString& kind) {
  const Brov::PString name(Lower(Str(kind)).c_str());
  TagContainer entry = GetTemplate(name);
  if (entry.IsValid() && entry.GetInt("top-level", 0) != 0) return entry;
  DataManager* store = DataManager::Instance();
  if (!store) return TagContainer();
  store->LoadTemplateFile();
  entry = GetTemplate(name);
  return entry.IsValid() && entry.GetInt("top-level", 0) != 0 ? entry : TagContainer();
}

bool Container::IsComboBoxValue(const Brov::PString& value, const TagContainer& entry) {
  return IsListValue(value, entry);
}

bool Container::IsIntComboBoxValue(const Brov::PString& value, const TagContainer& entry) {
  return IsListValue(value, entry);
}

// One listed item is enough. With "a" in the list, "x;a" passes: "x" fails, the search resumes
// after the semicolon, and "a" is found. Items are not trimmed, and an empty value is looked up as
// one empty item.
bool Container::IsListBoxValue(const Brov::PString& value, const TagContainer& entry) {
  const std::string text = Str(value);
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(';', start);
    const std::string item = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (IsListValue(Brov::PString(item.c_str()), entry)) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// Matches by name, so the tag passed in is usually a new one and not the possible tag itself.
void Container::RemovePossibleTag(Tag* tag, Container* container) {
  if (!tag || !container) return;
  std::vector<Tag*>& possible = container->m_possibleTags;
  const auto it =
      std::find_if(possible.begin(), possible.end(), [tag](const Tag* candidate) { return candidate->name == tag->name; });
  if (it == possible.end()) return;
  // The possible tag is retired rather than deleted, so pointers to it stay valid until the
  // container goes.
  container->m_retiredTags.push_back(*it);
  possible.erase(it);
}

// Sets the tag's type, then does what that type needs at creation. The value must be in place
// beforehand, because several cases check or replace it. The answer is false just for the
// double-string and string-KUID types; a rejected value or an unknown name still gives true, and
// CreateTag does not use the answer.
bool Container::CreateGUIBasedOnType(Tag* tag, const TagContainer& entry, const TagContainer* configuration,
                                     Container* owner) {
  DataManager* store = DataManager::Instance();
  ErrorHandler* handler = ErrorHandler::Instance();
  const std::string type = Str(entry.GetString("type"));
  const std::string name = Str(tag->name);
  const Brov::PString ownerName = owner ? owner->GetName() : Brov::PString("");
  tag->type = TypeCodeOf(type);
  tag->templateEntry = entry;
  switch (tag->type) {
    case Tag::kString:
      // A null configuration means the tag is newly made rather than read, and then a personal
      // detail overrides the default that CreateTag has already set.
      if (!configuration && store) {
        bool found = false;
        const Brov::PString detail = PersonalDetail(name, store->GetPersonalDetails(), found);
        if (found) tag->value = detail.Text() ? detail : Brov::PString("");
      }
      return true;
    case Tag::kComboBox:
    case Tag::kIntComboBox:
    case Tag::kListBox: {
      const Brov::PString source = entry.GetString("source");
      tag->source = source;
      const std::string sourceName = Str(source);
      // The choices of these sources are not a fixed list in the templates, so the value cannot be
      // tested yet. The tag is registered with the store instead, and sourceRegistered tells
      // WriteComboBoxTag to do the test when the tree is written.
      if (tag->type == Tag::kComboBox && store) {
        if (sourceName == "attachment") {
          if (entry.GetInt("unique", 0) != 0)
            store->AddUniqueAttachmentTag(tag);
          else
            store->AddAttachmentTag(tag);
          tag->sourceRegistered = true;
          return true;
        }
        if (sourceName == "mesh-table" || sourceName == "attached-track" || sourceName == "queues") {
          store->AddTagSource(source, tag);
          tag->sourceRegistered = true;
          return true;
        }
      }
      // An empty value is accepted at this stage; the box writers report it.
      if (tag->value.Length() == 0) return true;
      const bool allowed = tag->type == Tag::kListBox      ? IsListBoxValue(tag->value, entry)
                           : tag->type == Tag::kComboBox ? IsComboBoxValue(tag->value, entry)
                                                         : IsIntComboBoxValue(tag->value, entry);
      if (!allowed) {
        // The message is built before the value is cleared because it quotes the refused text.
        if (handler) handler->AddWarning(FormatMessage(116, {tag->value, tag->name}), tag);
        tag->value = "";
      }
      return true;
    }
    case Tag::kKUID:
      // Gives the tag the text of a default-made KUID, so that its value is not left empty.
      if (tag->value.Length() == 0) tag->value = KUID().GetString();
      return true;
    case Tag::kFilePath:
    case Tag::kFilePathEdit:
      // Kept for WriteFilePath, which chooses the permitted file extensions by it.
      tag->datatype = entry.GetString("datatype");
      // Every file path except that of "script" is offered for mesh inspection, whatever its
      // datatype. Folder "a" and value "b" give "a/b"; without a folder the value is used alone.
      if (name != "script" && store) {
        const std::string folder = Str(store->GetAssetFolder());
        const std::string value = Str(tag->value);
        const std::string path = folder.empty() ? value : folder + "/" + value;
        store->LoadMeshForInspection(Brov::PString(path.c_str()), owner);
      }
      return true;
    case Tag::kKUIDBrowser:
      // The filter that CheckKUIDTag holds the named asset against. Without the entry the category
      // stays empty.
      if (entry.HasSubTag("category")) tag->category = entry.GetString("category");
      return true;
    case Tag::kDoubleString:
    case Tag::kStringKUID:
    case Tag::kStringKUIDBrowser:
      return false;
    case Tag::kOther: {
      // Comments of configurations older than build 2.5 are silent.
      const bool oldComment =
          store && store->GetConfigurationBuild() < 2.5f && (name == "!" || name == "rem" || name == ";");
      if (oldComment || !handler) return true;
      // The obsolete names are those of the container this is called on, not of owner, so
      // AddObsoleteTags must have run on it first. A name such as "category-era-x" gives a
      // warning, an unknown "foo" an error; in both cases the tag stays and is written as text.
      const bool obsolete =
          std::find(m_obsoleteTags.begin(), m_obsoleteTags.end(), tag->name) != m_obsoleteTags.end() ||
          StartsWith(name, "category-region-") || StartsWith(name, "category-era-");
      if (obsolete)
        handler->AddWarning(FormatMessage(117, {tag->name, ownerName}), tag);
      else
        handler->AddError(FormatMessage(107, {tag->name, ownerName}), tag);
      return true;
    }
    // The number, vector and bool types need nothing here; their texts are interpreted when they
    // are written.
    default:
      return true;
  }
}

// Tries the name itself, then the two families whose members carry a suffix: "string-table-x" uses
// the sibling entry "string-table", and "smoke0" the main template "smoke". On false,
// childTemplate is invalid; just the smoke case has then reported an error.
bool Container::ObtainTheChildTemplate(const TagContainer& templ, const Brov::PString& name, Container* owner,
                                       TagContainer& childTemplate) {
  childTemplate = FindChildTemplate(templ, name);
  if (childTemplate.IsValid()) return true;
  const std::string text = Str(name);
  if (StartsWith(text, "string-table-")) {
    childTemplate = FindChildTemplate(templ, "string-table");
    return childTemplate.IsValid();
  }
  if (StartsWith(text, "smoke")) {
    childTemplate = GetTemplate("smoke");
    if (childTemplate.IsValid()) return true;
    if (ErrorHandler* handler = ErrorHandler::Instance()) handler->AddError(MessageText(108), owner);
    return false;
  }
  return false;
}

// Picks the first "container-type" text that contains the kind. With "scenery" under 0 and
// "track-bridge" under 1, the kind "bridge" gives "track-bridge", while a kind found in neither
// falls back to "scenery". The match is by substring, so an empty kind takes the first text that
// is not empty.
Brov::PString Container::FetchElementType(const TagContainer& entry, const Brov::PString& kind) {
  const std::string wanted = Str(kind);
  for (int i = 0; i < entry.GetSubTagCount(); ++i) {
    const std::string key = "container-type" + std::to_string(i);
    const std::string text = Str(entry.GetString(key.c_str()));
    if (!text.empty() && text.find(wanted) != std::string::npos) return Brov::PString(text.c_str());
  }
  const Brov::PString first = entry.GetString("container-type0");
  return first.Text() ? first : Brov::PString("");
}

// Reads the template's own entries alone; compulsory entries of inherited templates do not appear.
// Those with an "element" are left out.
std::vector<Brov::PString> Container::GetCompulsoryTags(const TagContainer& templ) {
  std::vector<Brov::PString> names;
  const TagContainer subs = templ.GetSubContainer("subpossibilities");
  for (int i = 0; i < subs.GetSubTagCount(); ++i) {
    const TagContainer entry = subs.GetSubContainerAt(i);
    if (entry.IsValid() && entry.GetInt("compulsory", 0) != 0 && !entry.HasSubTag("element"))
      names.push_back(subs.GetSubTagName(i));
  }
  return names;
}

void Container::AddObsoleteTags(const TagContainer& templ) {
  const TagContainer obsolete = templ.GetSubContainer("obsolete-tag");
  for (int i = 0; i < obsolete.GetSubTagCount(); ++i) m_obsoleteTags.push_back(obsolete.GetSubTagName(i));
}

// Goes from the most specific to the most general: an entry of that very name, then the common
// "array-element", then, for numbered names, the first entry marked "numarray".
TagContainer Container::FindChildTemplate(const TagContainer& entry, const Brov::PString& name) {
  const TagContainer subs = entry.GetSubContainer("subpossibilities");
  TagContainer found = subs.GetSubContainer(name);
  if (found.IsValid()) return found;
  found = entry.GetSubContainer("array-element");
  if (found.IsValid()) return found;
  const std::string text = Str(name);
  // The number reading gives 0 both for "0" and for text that is no number, so "0" is matched by
  // itself. "12" and "12abc" both count as numbered; "abc" does not.
  if (text == "0" || (!text.empty() && platform::CrtStrtol(text.c_str(), nullptr, 10) != 0)) {
    for (int i = 0; i < subs.GetSubTagCount(); ++i) {
      const TagContainer candidate = subs.GetSubContainerAt(i);
      if (candidate.IsValid() && candidate.GetInt("numarray", 0) != 0) return candidate;
    }
  }
  return TagContainer();
}

Tag* Container::NewTag(int index, Container* owner, const Brov::PString& name) { return new Tag(index, owner, name); }

// Makes a tag and settles its value, but does not file it: the caller has to pass it to AddTag or
// store it in another owning list. Null means that there is no owner or that the name is taken.
Tag* Container::CreateTag(Container* owner, const Brov::PString& name, const TagContainer& entry,
                          const TagContainer* configuration) {
  if (!owner || owner->FindTag(name)) return nullptr;
  // The index counts the tags in m_tags alone, so tags made in a row without being added there
  // share one index.
  Tag* tag = NewTag(static_cast<int>(owner->m_tags.size()), owner, name);
  const Brov::PString configured = configuration ? configuration->GetString(name) : Brov::PString();
  // The configuration's text comes first, then the template's default, then an empty text. A name
  // configured with an empty text therefore still takes the default.
  if (configured.Length() > 0) {
    tag->value = configured;
  } else if (entry.HasSubTag("default")) {
    const Brov::PString value = entry.GetString("default");
    // The default "parent" stands for the name of the owning container.
    tag->value = value == "parent" ? owner->GetName() : value;
  }
  if (!tag->value.Text()) tag->value = "";
  // An optional tag that the configuration supplies is in use now, so it must no longer be offered
  // as a possible one.
  if (configuration && entry.GetInt("compulsory", 0) == 0) RemovePossibleTag(tag, owner);
  CreateGUIBasedOnType(tag, entry, configuration, owner);
  return tag;
}

// Gives an unattached container, which the caller adds to its parent with AddChild, or null after
// reporting an unknown element type against the parent.
Container* Container::CreateContainer(const Brov::PString& name, Container* parent, const Brov::PString& elementType,
                                      int index, const TagContainer& configuration) {
  const TagContainer templ = GetTemplate(elementType);
  if (!templ.IsValid()) {
    if (ErrorHandler* handler = ErrorHandler::Instance()) handler->AddError(FormatMessage(110, {elementType}), parent);
    return nullptr;
  }
  const DataManager* store = DataManager::Instance();
  const Brov::PString saving = templ.GetString("savingname");
  return new Container(name, parent, elementType, index, store ? store->GetMainTemplate() : m_mainTemplate,
                       configuration, saving.Text() ? saving : Brov::PString(""));
}

// Replaces earlier extensions. Once set, they are all that Write puts out for this container; its
// tags and children are not written.
void Container::SetExtensions(const TagContainer& extensions) {
  delete m_extensions;
  m_extensions = new TagContainer;
  m_extensions->CopyFrom(extensions);
}

// Takes the child into ownership without setting its parent, which must have been given to its
// constructor. An index not yet built is left alone, since building it will find the child.
void Container::AddChild(Container* child) {
  if (!child) return;
  m_children.push_back(child);
  if (m_childIndexBuilt) m_childIndex[child->GetName()].push_back(child);
}

// Gives the children of a name in list order. The reference points into the index, so it must be
// copied before anything that can rebuild the index or change the children.
const std::vector<Container*>& Container::FindChildren(const Brov::PString& name) const {
  static const std::vector<Container*> kNone;
  const uint64_t changes = NameChanges();
  if (!m_childIndexBuilt || m_childIndexNameChanges != changes) {
    m_childIndex.clear();
    m_childIndex.reserve(m_children.size());
    for (Container* child : m_children) m_childIndex[child->GetName()].push_back(child);
    m_childIndexBuilt = true;
    m_childIndexNameChanges = changes;
  }
  const auto it = m_childIndex.find(name);
  return it == m_childIndex.end() ? kNone : it->second;
}

// Headers added as "kind" then "kuid", with a tag "a", become "kuid", "kind", "a". Clearing the
// header list at the end completes the move, as a tag left in both lists would be deleted twice.
void Container::MoveHeaderTags() {
  if (m_headerTags.empty()) return;
  // The header tags go to the front, the last added first.
  std::vector<Tag*> tags(m_headerTags.rbegin(), m_headerTags.rend());
  tags.insert(tags.end(), m_tags.begin(), m_tags.end());
  m_tags.swap(tags);
  if (m_tagIndexBuilt) {
    // Of header tags of one name, the last added now comes first, before any other tag of it.
    for (Tag* tag : m_headerTags) m_tagIndex[tag->name] = tag;
    m_headerTagIndex.clear();
  }
  m_headerTags.clear();
}

void Container::RefreshTagIndex() const {
  // The counter covers the whole process, so a renamed tag in another container also causes a
  // rebuild here. It is read before the index is built, so a change counted meanwhile makes the
  // next lookup build again.
  const uint64_t changes = TagName::Changes();
  if (m_tagIndexBuilt && m_tagIndexNameChanges == changes) return;
  m_tagIndex.clear();
  m_headerTagIndex.clear();
  m_tagIndex.reserve(m_tags.size());
  // try_emplace keeps the first tag of a name, so the index answers as a search from the front of
  // the list would.
  for (Tag* tag : m_tags) m_tagIndex.try_emplace(tag->name, tag);
  for (Tag* tag : m_headerTags) m_headerTagIndex.try_emplace(tag->name, tag);
  m_tagIndexBuilt = true;
  m_tagIndexNameChanges = changes;
}

// Checks a hit against the tag's present name before giving it out. A name absent from the index
// gives null without a search of the list.
Tag* Container::FindIndexed(const TagsByName& index, const std::vector<Tag*>& list, const Brov::PString& name) const {
  const auto it = index.find(name);
  if (it == index.end()) return nullptr;
  if (it->second->name == name) return it->second;
  // A name changed without being counted (through a plain text reference): the list decides.
  m_tagIndexBuilt = false;
  for (Tag* tag : list)
    if (tag->name == name) return tag;
  return nullptr;
}

Tag* Container::FindNonHeaderTag(const Brov::PString& name) const {
  RefreshTagIndex();
  return FindIndexed(m_tagIndex, m_tags, name);
}

Tag* Container::FindTag(const Brov::PString& name) const {
  if (Tag* tag = FindNonHeaderTag(name)) return tag;
  // The first lookup may have marked the indexes as out of date, so they are brought up to date
  // again before the header index is used.
  RefreshTagIndex();
  return FindIndexed(m_headerTagIndex, m_headerTags, name);
}

}  // namespace OvelLib
