#pragma once
// The validation library's store of everything that outlives one asset: the templates that
// say what a configuration may hold, the numbered message texts, the line lists of allowed
// values, the kinds a new configuration may have, the author's personal details, the preview
// scene, and, for the asset being validated, its resource database, the meshes inspected for
// it and the registries that combo-box checks consult. One store per process, made by
// OvelLib::Init and released by OvelLib::Shutdown.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "LookupHashes.h"
#include "OrderedPointers.h"
#include "PersonalDetails.h"
#include "brov/base/PString.h"
#include "tags/TagContainer.h"

class FerroxResourceDatabase;

namespace Brov {
class Particle;
class RenderKernel;
class ResourceSystem;
}  // namespace Brov

namespace OvelLib {

class Container;
class MeshData;
class MeshMaker;
class OwnedObject;
class PreviewSceneHost;
class SceneObject;
class Tag;
struct StartupRecord;

// One line of a line list: its first word and the rest.
struct ListLine {
  Brov::PString first;
  Brov::PString rest;
};

class DataManager {
 public:
  using LineList = std::vector<ListLine>;

  virtual ~DataManager();
  // Builds the preview scene with the record's engine objects; true.
  virtual bool CreatePreviewScene(const StartupRecord& record);
  virtual void OnMeshLoaded(Container* container);
  virtual void AddTagSource(const Brov::PString& source, Tag* tag);
  virtual void AddContainerSource(const Brov::PString& name, Container* container);
  virtual void OnSourcesChanged();
  virtual void OnAttachmentTagsChanged();
  virtual void OnUniqueAttachmentTagsChanged();
  virtual void AddAttachmentTag(Tag* tag);
  virtual void AddUniqueAttachmentTag(Tag* tag);
  // True when a container registered under the source has the name value, or a cached mesh
  // has an attachment point of that name.
  virtual bool IsTagValueAPotentialComboSource(const Brov::PString& value, const Brov::PString& source);

  static DataManager* Instance();
  // Makes the store on the folder and loads it; false (and no store) when the folder is
  // missing.
  static bool Init(const char* folder);
  // Saves the personal details, frees the store's contents and deletes it.
  static void Shutdown();

  // The makers of inspected meshes and the render system's side of the preview scene, kept
  // for the process (across Init and Shutdown). Null removes them.
  static void SetMeshMaker(std::unique_ptr<MeshMaker> maker);
  static void SetPreviewSceneHost(std::unique_ptr<PreviewSceneHost> host);
  // The installed mesh maker, or null.
  static MeshMaker* GetMeshMaker();

  // Registers the simulator's bump vertex type ("PNTA_Ferrox") with the store's render kernel,
  // lists the simulator's alpha-blend cache and loads the simulator's and the engine's materials
  // once, so that previews and inspected meshes find them. Needs a started store; a second call
  // does nothing. Failures only write log lines.
  static void RegisterFerroxBumpVertexType();
  // Undoes the registration (nothing when there is none); called before OvelLib::Shutdown.
  static void UnregisterFerroxBumpVertexType();
  // The geometry chunks the registration made (0 without one).
  static int GetFerroxBumpChunkCount();

  // The main template: the named entries of the three template files, read once per process.
  TagContainer GetMainTemplate() const { return m_mainTemplate; }
  void LoadTemplateFile();
  // Message n of the message table (unformatted); empty outside it.
  Brov::PString GetMessage(int n) const;
  int GetMessageCount() const { return static_cast<int>(m_messages.size()); }

  // The asset being validated: a database name (empty: taken from the folder, which must then
  // lie below the asset-database root) and the asset's folder. The previous asset's resource
  // database is released.
  void SetAssetFolder(const char* name, const char* folder);
  // The database name, else the asset-database root.
  Brov::PString GetRootFolder() const;
  const Brov::PString& GetDatabaseName() const { return m_databaseName; }
  const Brov::PString& GetAssetFolder() const { return m_assetFolder; }
  FerroxResourceDatabase* GetResourceDatabase() const { return m_database; }
  // Deletes every inspected mesh and lets the resource system drop unused resources.
  void ReleaseMeshes();

  // Loads the mesh a configuration names for inspection, for the owner; the mesh or null.
  MeshData* LoadMeshForInspection(const Brov::PString& path, Container* owner);
  void RemoveContainerMesh(Container* container);
  MeshData* GetContainerMesh(Container* container) const;
  MeshData* GetCurrentMesh() const { return m_currentMesh; }
  const std::map<Container*, MeshData*>& GetMeshCache() const { return m_meshCache; }

  // Registries of the combo-box checks. A configuration decides how long they grow; every tag
  // and container leaves them when it is freed, at a cost that does not grow with them. The
  // lists read are in the order of registration.
  void RemoveTag(Tag* tag);
  void RemoveContainer(Container* container);
  // Empties the container sources "mesh-table", "attached-track" and "queues".
  void ClearSources();
  const std::vector<Container*>* GetContainerSources(const Brov::PString& name) const;
  const std::vector<Tag*>* GetTagSources(const Brov::PString& source) const;
  const std::vector<Tag*>& GetAttachmentTags() const { return m_attachmentTags.Items(); }
  const std::vector<Tag*>& GetUniqueAttachmentTags() const { return m_uniqueAttachmentTags.Items(); }

  // The line list of a template-folder file (by file name, without regard to case), or null.
  const LineList* GetLineList(const Brov::PString& fileName) const;
  const std::vector<Brov::PString>& GetKindList() const { return m_kinds; }
  PersonalDetails& GetPersonalDetails() { return m_personalDetails; }
  const Brov::PString& GetLanguage() const { return m_language; }
  const Brov::PString& GetTemplateFolder() const { return m_templateFolder; }

  float GetConfigurationBuild() const { return m_configurationBuild; }
  void SetConfigurationBuild(float build) { m_configurationBuild = build; }
  bool HasMeshProblem() const { return m_meshProblem; }
  void SetMeshProblem(bool problem) { m_meshProblem = problem; }
  bool IsAlias() const { return m_alias; }
  void SetAlias(bool alias) { m_alias = alias; }

  Brov::Particle* GetSceneRoot() const { return m_sceneRoot; }
  Brov::Particle* GetPreviewLight() const { return m_light; }
  Brov::ResourceSystem* GetResourceSystem() const { return m_resourceSystem; }
  Brov::RenderKernel* GetRenderKernel() const { return m_renderKernel; }

 protected:
  explicit DataManager(const char* folder);

 private:
  bool InternalInit();
  void InitLanguage();
  void LoadStringTable();
  void LoadPersonalDetails();
  void SavePersonalDetails();
  void LoadFormTemplates();
  void ReadLineList(const std::string& path, const std::string& name);
  void Release();
  void ReleaseDatabase();
  void MeshesChanged();

  Brov::PString m_templateFolder;
  Brov::PString m_assetFolder;
  TagContainer m_mainTemplate;
  Brov::ResourceSystem* m_resourceSystem = nullptr;
  Brov::RenderKernel* m_renderKernel = nullptr;
  OwnedObject* m_ownedObject = nullptr;
  uint32_t m_keptWord = 0;
  SceneObject* m_sceneObject = nullptr;
  Brov::Particle* m_sceneRoot = nullptr;
  Brov::Particle* m_light = nullptr;
  bool m_templatesLoaded = false;
  std::map<Container*, MeshData*> m_meshCache;
  // The names of the inspected meshes' attachment points (a mesh's points are read when it is
  // inspected and stay as they are), built when a value is looked up and dropped when the
  // meshes change.
  std::unordered_map<Brov::PString, size_t, TextHash> m_meshPointNames;
  bool m_meshPointNamesBuilt = false;
  MeshData* m_currentMesh = nullptr;
  PersonalDetails m_personalDetails;
  // The containers registered under one name, and how many of them have each name (built when
  // a value is looked up, again after the list or a container's name changed).
  struct ContainerSource {
    OrderedPointers<Container> containers;
    std::unordered_map<Brov::PString, size_t, TextHash> names;
    bool namesBuilt = false;
    uint64_t nameChanges = 0;
  };
  std::map<std::string, ContainerSource> m_containerSources;
  // The names each container is registered under in m_containerSources (the names come from the
  // configuration, so a container leaves only its own lists).
  std::unordered_multimap<const Container*, std::string, AddressHash> m_sourceNamesOf;
  std::map<std::string, OrderedPointers<Tag>> m_tagSources;
  OrderedPointers<Tag> m_attachmentTags;
  OrderedPointers<Tag> m_uniqueAttachmentTags;
  std::map<std::string, LineList> m_lineLists;
  std::vector<Brov::PString> m_kinds;
  FerroxResourceDatabase* m_database = nullptr;
  Brov::PString m_databaseName;
  float m_configurationBuild = 2.8f;
  bool m_meshProblem = false;
  bool m_alias = false;
  Brov::PString m_language;
  std::vector<Brov::PString> m_messages;
};

}  // namespace OvelLib
