#pragma once
// One container of a configuration read against the templates: its tags and nested
// containers, each built from an entry of the template store's main template, which fixes a
// tag's type, default and allowed values and which children a container may have. A
// container owns its tags, its possible tags and its children; when it goes, nothing in the
// message list or the template store's registries names it or its tags any more.
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "LookupHashes.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/PString.h"
#include "tags/TagContainer.h"

namespace OvelLib {

class Container;
class MeshData;
class Tag;

// A rule attached to a container by its template, with its argument container.
using ContainerRule = bool (*)(Container& container, TagContainer& arguments);

class Container {
 public:
  // An empty container to validate a configuration into.
  Container();
  Container(const Brov::PString& name, Container* parent, const Brov::PString& elementType, int index,
            const TagContainer& mainTemplate, const TagContainer& configuration, const Brov::PString& savingName);
  virtual ~Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  // Reads a whole configuration into this (fresh, top) container: tidies and upgrades the
  // configuration in place, finds its kind's template and walks it. False when the kind or
  // its template is missing or a nested walk failed; the findings are in the message list.
  virtual bool ReadConfiguration(TagContainer& configuration);
  // Takes in the tags the template (and the templates it inherits) allows: optional value
  // entries become possible tags; compulsory ones become tags unless the configuration is to
  // supply them.
  virtual void AddSubPossibilities(const TagContainer& templ, bool fromConfiguration);
  // Writes the tree back into output, each tag by the writer of its type and each child into
  // a nested container, running the rules on the way; true when everything wrote cleanly.
  virtual bool Write(TagContainer* output);
  // Tags named "kind", "kuid" or "username" are held apart until MoveHeaderTags.
  virtual void AddTag(Tag* tag);
  // The entry of that name in the main template; null when none.
  virtual TagContainer GetTemplate(const Brov::PString& name);
  // The walk: matches one configuration container against one template, filling owner with
  // tags and children. Called on the top container. False when a child could not be made or
  // a nested walk failed.
  virtual bool ReadContainer(const TagContainer& configuration, const TagContainer& templ, Container* owner);

  // The writers, one per tag type: each runs the tag's checks and rules and stores the value
  // in output (also after a problem); false when a check or rule failed.
  virtual bool WriteFloatTag(Tag* tag, TagContainer* output);
  virtual bool WriteTextTag(Tag* tag, TagContainer* output);
  virtual bool WriteIntTag(Tag* tag, TagContainer* output);
  virtual bool WriteBoolTag(Tag* tag, TagContainer* output);
  virtual bool WriteVector2Tag(Tag* tag, TagContainer* output);
  virtual bool WriteVector3Tag(Tag* tag, TagContainer* output);
  virtual bool WriteVector4Tag(Tag* tag, TagContainer* output);
  virtual bool WriteVector5Tag(Tag* tag, TagContainer* output);
  virtual bool WriteFloatListTag(Tag* tag, TagContainer* output);
  virtual bool WriteComboBoxTag(Tag* tag, TagContainer* output);
  virtual bool WriteIntComboBoxTag(Tag* tag, TagContainer* output);
  virtual bool WriteListBoxTag(Tag* tag, TagContainer* output);
  virtual bool WriteKUIDTag(Tag* tag, TagContainer* output);
  virtual bool WriteStringKUIDTag(Tag* tag, TagContainer* output);
  virtual bool WriteDoubleStringTag(Tag* tag, TagContainer* output);
  virtual bool WriteFilePathTag(Tag* tag, TagContainer* output);
  virtual bool WriteFilePathEditTag(Tag* tag, TagContainer* output);
  virtual bool WriteKUIDBrowserTag(Tag* tag, TagContainer* output);
  virtual bool WriteStringKUIDBrowserTag(Tag* tag, TagContainer* output);
  virtual bool WriteStringTag(Tag* tag, TagContainer* output);
  // Whether the value is the first word of a line of the entry's "source" list.
  virtual bool IsComboBoxValue(const Brov::PString& value, const TagContainer& entry);
  virtual bool IsIntComboBoxValue(const Brov::PString& value, const TagContainer& entry);
  // Whether any ';'-separated item of the value is allowed.
  virtual bool IsListBoxValue(const Brov::PString& value, const TagContainer& entry);
  // Takes the first possible tag of the container with the tag's name off its possible tags.
  virtual void RemovePossibleTag(Tag* tag, Container* container);
  // Sets the tag's type code and does its type's work; false for the types that are not
  // shown alone ("doublestring", "stringkuid", "stringkuidbrowser").
  virtual bool CreateGUIBasedOnType(Tag* tag, const TagContainer& entry, const TagContainer* configuration,
                                    Container* owner);
  // The template entry of a child of that name; false when there is none.
  virtual bool ObtainTheChildTemplate(const TagContainer& templ, const Brov::PString& name, Container* owner,
                                      TagContainer& childTemplate);
  // The first "container-type%i" text holding the kind; else "container-type0".
  virtual Brov::PString FetchElementType(const TagContainer& entry, const Brov::PString& kind);
  virtual std::vector<Brov::PString> GetCompulsoryTags(const TagContainer& templ);
  virtual void AddObsoleteTags(const TagContainer& templ);
  virtual TagContainer FindChildTemplate(const TagContainer& entry, const Brov::PString& name);
  virtual Tag* NewTag(int index, Container* owner, const Brov::PString& name);
  // A tag of the owner made from the entry and the configuration (or null when none); null
  // when the owner has a tag of that name already. The tag is not added to the owner.
  virtual Tag* CreateTag(Container* owner, const Brov::PString& name, const TagContainer& entry,
                         const TagContainer* configuration);
  // A container made from the element type's template; null (and message 110 for the
  // parent) when there is none. The parent does not list it yet.
  virtual Container* CreateContainer(const Brov::PString& name, Container* parent, const Brov::PString& elementType,
                                     int index, const TagContainer& configuration);
  virtual void SetExtensions(const TagContainer& extensions);
  // Attaches the container rules that the template, or any template it inherits, lists.
  virtual void AddContainerValidationFunctions(const TagContainer& templ, Container* container);

  // The tidying step of ReadConfiguration: user name, regions and eras gathered from their
  // numbered tags, and tags no build reads removed.
  void CleanUpConfiguration(TagContainer& configuration);
  // Rewrites a configuration of a build before 2.5, in place, into the layout of build 2.8.
  // Reports nothing; meshes it needs that do not load leave their steps out.
  void UpgradeOlderConfiguration(TagContainer& configuration);
  // Checks every texture description below the folder (on disk): its images must exist, load,
  // have power-of-two sides and one size. False when a size check failed.
  bool CheckTextureFiles(const Brov::File::Path& folder);
  // How many attachment points the mesh has named by the pattern ("a.name%d") with 0, 1, 2...
  // in a row; 0 when the mesh does not load.
  int CountNumberedAttachments(const Brov::File::Path& meshPath, const char* pattern);
  void AddContainerValidation(ContainerRule rule, const TagContainer& arguments);
  // Runs every container rule; true when all passed (or there are none).
  bool RunContainerValidation();

  // The kind template (a main-template entry with "top-level"), loading the templates when
  // the first lookup fails; null when none.
  TagContainer GetKindTemplate(const Brov::PString& kind);
  void AddChild(Container* child);
  // Puts the header tags at the front of the tags (in reverse order of their addition).
  void MoveHeaderTags();
  void SetConfiguration(const TagContainer& configuration) { m_configuration = configuration; }
  void SetMainTemplate(const TagContainer& mainTemplate) { m_mainTemplate = mainTemplate; }
  void SetTagArrayTemplate(const TagContainer& tagArray) { m_tagArrayTemplate = tagArray; }

  int GetIndex() const { return m_index; }
  void SetIndex(int index) { m_index = index; }
  const Brov::PString& GetName() const { return m_name; }
  void SetName(const Brov::PString& name) {
    m_name = name;
    CountNameChange();
  }
  const Brov::PString& GetElementType() const { return m_elementType; }
  void SetElementType(const Brov::PString& elementType) { m_elementType = elementType; }
  const Brov::PString& GetSavingName() const { return m_savingName; }
  Container* GetParent() const { return m_parent; }
  const std::vector<Container*>& GetChildren() const { return m_children; }
  const std::vector<Tag*>& GetTags() const { return m_tags; }
  const std::vector<Tag*>& GetHeaderTags() const { return m_headerTags; }
  const std::vector<Tag*>& GetPossibleTags() const { return m_possibleTags; }
  const std::vector<Brov::PString>& GetObsoleteTags() const { return m_obsoleteTags; }
  const TagContainer& GetTagArrayTemplate() const { return m_tagArrayTemplate; }
  const TagContainer& GetConfiguration() const { return m_configuration; }
  // The mesh inspected for one of its file-path tags (kept by the template store), or null.
  MeshData* GetMesh() const;
  const TagContainer* GetExtensions() const { return m_extensions; }
  // The first tag of that name among the tags, else among the header tags; or null. Found
  // through an index by name beside the lists, whatever their length.
  Tag* FindTag(const Brov::PString& name) const;
  // The first tag of that name among the tags alone (not the header tags), or null.
  Tag* FindNonHeaderTag(const Brov::PString& name) const;
  // The children of that name, in order (none: an empty list). Found through an index by name
  // beside the list of children; the list read stays valid until the children or a
  // container's name change.
  const std::vector<Container*>& FindChildren(const Brov::PString& name) const;
  // How many times a container's name has changed in this process: indexes of containers by
  // name are built again when it moved.
  static uint64_t NameChanges() { return s_nameChanges.load(std::memory_order_acquire); }

  // Rules attached by the templates, with their argument containers (same order).
  std::vector<ContainerRule> containerRules;
  std::vector<TagContainer> containerRuleArguments;

 private:
  int m_index = -1;
  Brov::PString m_name;
  Brov::PString m_elementType;
  Brov::PString m_savingName;
  std::vector<Container*> m_children;
  std::vector<Tag*> m_tags;
  std::vector<Tag*> m_headerTags;
  std::vector<Tag*> m_possibleTags;
  // Possible tags taken off the list when the configuration supplied the tag; kept (their
  // messages stay listed) and freed with the container.
  std::vector<Tag*> m_retiredTags;
  std::vector<Brov::PString> m_obsoleteTags;
  TagContainer m_tagArrayTemplate;
  Container* m_parent = nullptr;
  TagContainer m_configuration;
  TagContainer m_mainTemplate;
  TagContainer* m_extensions = nullptr;

  // The index of FindTag: each name's first tag in m_tags, and in m_headerTags. Built at the
  // first look-up, kept in step by AddTag and MoveHeaderTags, and built again when any tag's
  // name has changed since (TagName counts the changes).
  using TagsByName = std::unordered_map<Brov::PString, Tag*, TextHash>;
  void RefreshTagIndex() const;
  Tag* FindIndexed(const TagsByName& index, const std::vector<Tag*>& list, const Brov::PString& name) const;
  mutable TagsByName m_tagIndex;
  mutable TagsByName m_headerTagIndex;
  mutable bool m_tagIndexBuilt = false;
  mutable uint64_t m_tagIndexNameChanges = 0;

  // The index of FindChildren, built at the first look-up, kept in step by AddChild, and built
  // again after a child left or any container's name changed.
  using ChildrenByName = std::unordered_map<Brov::PString, std::vector<Container*>, TextHash>;
  mutable ChildrenByName m_childIndex;
  mutable bool m_childIndexBuilt = false;
  mutable uint64_t m_childIndexNameChanges = 0;

  static void CountNameChange() { s_nameChanges.fetch_add(1, std::memory_order_acq_rel); }
  inline static std::atomic<uint64_t> s_nameChanges{0};
};

}  // namespace OvelLib
