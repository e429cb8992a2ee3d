#pragma once
// One container of a configuration read against the templates: its tags and nested
// containers, each built from an entry of the template store's main template, which fixes a
// tag's type, default and allowed values and which children a container may have. A
// container owns its tags, its possible tags and its children; when it goes, nothing in the
// message list or the template store's registries names it or its tags any more.
#include <vector>

#include "TagContainer.h"
#include "brov/PString.h"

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

  // Takes in the tags the template (and the templates it inherits) allows: optional value
  // entries become possible tags; compulsory ones become tags unless the configuration is to
  // supply them.
  virtual void AddSubPossibilities(const TagContainer& templ, bool fromConfiguration);
  // Tags named "kind", "kuid" or "username" are held apart until MoveHeaderTags.
  virtual void AddTag(Tag* tag);
  // The entry of that name in the main template; null when none.
  virtual TagContainer GetTemplate(const Brov::PString& name);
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
  void SetName(const Brov::PString& name) { m_name = name; }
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
  // The tag of that name among the tags and header tags, or null.
  Tag* FindTag(const Brov::PString& name) const;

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
};

}  // namespace OvelLib
