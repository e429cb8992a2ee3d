/*
 * Holds the one store that the rest of the library reaches through Instance(): texts and lists
 * from the template folder, registries of tags and containers, the preview scene, and the meshes
 * loaded for inspection. Init reads the language, messages and lists, while the main template is
 * put together on the first call to LoadTemplateFile. SetAssetFolder picks the database, and
 * LoadMeshForInspection then resolves mesh paths against it and keeps one mesh per container.
 * Registries hold plain pointers, so tags and containers must be taken out before they are
 * destroyed. Shutdown saves the personal details and takes everything down in a fixed order.
 */
#include "DataManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Container.h"
#include "ErrorHandler.h"
#include "MeshData.h"
#include "MessageText.h"
#include "OvelLib.h"
#include "PreviewScene.h"
#include "Tag.h"
#include "TextHelpers.h"
#include "brov/load/ResourceSystem.h"
#include "brov/scene/Particle.h"
#include "database/FerroxResourceDatabase.h"
#include "files/ProductRegistry.h"
#include "files/RootPath.h"
#include "log/FerroxLog.h"
#include "platform/FileSystem.h"
#include "platform/PathScan.h"

namespace OvelLib {

namespace {

// Set and cleared by Init and Shutdown. The mesh maker and the scene host below live outside the
// store, so they can be set before Init and outlast Shutdown.
DataManager* gInstance = nullptr;
std::unique_ptr<MeshMaker> gMeshMaker;
std::unique_ptr<PreviewSceneHost> gSceneHost;

// A mesh path that leaves the asset's folder (absolute or with a ".." step).
constexpr int kMeshOutsideFolderMessage = 192;

// Lines of the line lists and the kind list are read in pieces of at most this many bytes.
constexpr int kDataLineSize = 256;

// The string table's suffix for a language; none for English and unknown languages.
const char* StringTableSuffix(const std::string& language) {
  static const char* const kSuffixed[] = {"DE", "FR", "IT", "RU", "CZ", "PL", "ES", "CH", "SE", "CN", "NL"};
  const std::string upper = [&] {
    std::string u = language;
    for (char& c : u)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
  }();
  // The match ignores ASCII case, so "de" and "DE" both give "DE". The result points to a static
  // string and stays valid.
  for (const char* code : kSuffixed)
    if (upper == code) return code;
  return nullptr;
}

// Avoids a doubled separator and leaves a name without a folder relative: "a" and "b" give "a/b",
// "a/" and "b" give "a/b", and "" and "b" give "b".
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return platform::EndsWithSeparator(folder) ? folder + name : folder + "/" + name;
}

// Reads a line of at most kDataLineSize - 1 bytes without its trailing CR and LF; false at the end.
bool ReadLine(std::FILE* file, std::string& line) {
  // A longer line comes back in several calls: 300 characters give a piece of 255 and then one of
  // 45, and callers treat the two as separate lines.
  char buffer[kDataLineSize];
  if (!std::fgets(buffer, sizeof buffer, file)) return false;
  size_t n = std::strlen(buffer);
  while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) --n;
  line.assign(buffer, n);
  return true;
}

// The components of a path ('/' and '\' separate), "." dropped and ".." resolved; false when a
// ".." would climb above the start.
bool Components(const std::string& path, std::vector<std::string>& parts) {
  // Works on the text alone, without asking the file system: "/a/./b/../c" gives "a" and "c". The
  // leading separator leaves no component, so absolute and relative paths give the same parts, and
  // callers that care must test for that themselves.
  parts.clear();
  for (size_t start = 0;;) {
    const size_t end = platform::FindSeparator(path, start);
    const std::string part = path.substr(start, end == std::string::npos ? end : end - start);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// Whether a component of the path is "..".
bool HasParentStep(const std::string& path) {
  for (size_t start = 0;;) {
    const size_t end = platform::FindSeparator(path, start);
    const size_t i = end == std::string::npos ? path.size() : end;
    // The length test makes this a match on the whole component, so a name such as "a..b" or "..."
    // is not taken for a step up.
    if (path.compare(start, i - start, "..") == 0 && i - start == 2) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

bool IsAbsolute(const std::string& path) {
  // Both separators count on every platform, and so does a colon in second place, so "C:x" is
  // absolute too.
  return !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

}  // namespace

DataManager::DataManager(const char* folder) : m_templateFolder(folder ? folder : "") {}

DataManager::~DataManager() = default;

DataManager* DataManager::Instance() { return gInstance; }

// A second call while a store exists succeeds at once and ignores its folder argument.
bool DataManager::Init(const char* folder) {
  if (gInstance) return true;
  auto* store = new DataManager(folder);
  // The store is published before it is initialised, so code called during InternalInit can
  // already reach it through Instance().
  gInstance = store;
  if (!store->InternalInit()) {
    // Nothing was taken over yet: the store goes without saving anything.
    gInstance = nullptr;
    delete store;
    return false;
  }
  return true;
}

void DataManager::Shutdown() {
  if (!gInstance) return;
  // Release runs while Instance() still returns the store, so objects destroyed there can still
  // call back into it. The pointer is cleared last.
  gInstance->Release();
  delete gInstance;
  gInstance = nullptr;
}

void DataManager::SetMeshMaker(std::unique_ptr<MeshMaker> maker) { gMeshMaker = std::move(maker); }

void DataManager::SetPreviewSceneHost(std::unique_ptr<PreviewSceneHost> host) { gSceneHost = std::move(host); }

MeshMaker* DataManager::GetMeshMaker() { return gMeshMaker.get(); }

bool DataManager::InternalInit() {
  // The order matters: the string table's file name depends on the language found just before.
  InitLanguage();
  LoadStringTable();
  // A missing template folder is the one condition that makes the start fail; missing files inside
  // it are tolerated by the loaders.
  if (!platform::IsDirectory(Str(m_templateFolder).c_str())) return false;
  LoadPersonalDetails();
  LoadFormTemplates();
  return true;
}

void DataManager::InitLanguage() {
  // The newest installed product of the classic class tells the user's language.
  const int count = EnumerateProducts("FerroxClassic", "FerroxClassic");
  // Starting from 0 means a product whose build reads as 0 is not considered, and with equal
  // builds the first one listed wins. If none qualifies, the language stays empty and the locale
  // is left alone.
  int best = 0;
  char language[kProductTextSize] = {};
  for (int i = 0; i < count; ++i) {
    OpenProductByIndex(i);
    int build = 0;
    GetProductBuild(build);
    if (build > best) {
      best = build;
      GetProductLanguage(language);
    }
    CloseProduct();
  }
  ReleaseProductList();
  m_language = language;
  if (language[0]) {
    char code[kProductTextSize];
    std::memcpy(code, language, sizeof code);
    SetLanguageLocale(code, sizeof code);
    ApplyThreadLocale();
  }
}

void DataManager::LoadStringTable() {
  std::string name = "stringtable";
  if (const char* suffix = StringTableSuffix(Str(m_language))) name += std::string("-") + suffix;
  name += ".txt";
  std::string path = Join(Str(m_templateFolder), name);
  // The project ships English texts; a language without its table falls back to them.
  if (!platform::PathExists(path.c_str())) path = Join(Str(m_templateFolder), "stringtable.txt");
  // The old texts go before the new table is read, so a failed read leaves no messages, and
  // GetMessage then answers with empty strings.
  m_messages.clear();
  TagContainer table;
  if (!table.Read(nullptr, path.c_str())) return;
  const int count = table.GetSubTagCount();
  // The number of tags sets the size, and message n is read from the tag named n, so the table has
  // to be numbered from 0 without gaps.
  m_messages.resize(static_cast<size_t>(std::max(count, 0)));
  for (int n = 0; n < count; ++n) m_messages[static_cast<size_t>(n)] = table.GetString(std::to_string(n).c_str());
}

Brov::PString DataManager::GetMessage(int n) const {
  // The sign is tested first, because a negative number cast to size_t would become a huge index.
  if (n < 0 || static_cast<size_t>(n) >= m_messages.size()) return Brov::PString();
  return m_messages[static_cast<size_t>(n)];
}

void DataManager::LoadPersonalDetails() {
  const std::string path = Join(Str(m_templateFolder), "personalDetails.txt");
  // Without the file the details keep the values they already have, which is the normal case on a
  // first start.
  if (!platform::PathExists(path.c_str())) return;
  TagContainer details;
  details.Read(nullptr, path.c_str());
  m_personalDetails.author = details.GetString("author");
  m_personalDetails.organisation = details.GetString("organisation");
  m_personalDetails.email = details.GetString("email");
  m_personalDetails.website = details.GetString("website");
  m_personalDetails.license = details.GetString("license");
  m_personalDetails.bannerOn = details.GetInt("isbanneron", 0) != 0;
  m_personalDetails.inputBoxOn = details.GetInt("isinputboxon", 0) != 0;
}

void DataManager::SavePersonalDetails() {
  TagContainer details;
  details.Create();
  const PersonalDetails& d = m_personalDetails;
  // A detail that was not set may have a null text; it is written as an empty string, so the saved
  // file has the same set of tags each time.
  auto text = [](const Brov::PString& value) { return value.Text() ? value : Brov::PString(""); };
  details.SetString("author", text(d.author));
  details.SetString("organisation", text(d.organisation));
  details.SetString("email", text(d.email));
  details.SetString("website", text(d.website));
  details.SetString("license", text(d.license));
  details.SetInt("isbanneron", d.bannerOn ? 1 : 0);
  details.SetInt("isinputboxon", d.inputBoxOn ? 1 : 0);
  // The file is replaced in one step, never left half written; it holds the author's contact
  // details, so only its owner may read it.
  const std::string path = Join(Str(m_templateFolder), "personalDetails.txt");
  if (!details.WriteSafelyOwnerOnly(path.c_str()))
    FerroxLog("DataManager::SavePersonalDetails> cannot write '%s'", path.c_str());
}

void DataManager::ReadLineList(const std::string& path, const std::string& name) {
  std::FILE* file = std::fopen(platform::ResolvePath(path.c_str()).c_str(), "rb");
  if (!file) {
    // A file that cannot be opened is reported and leaves an earlier list under the same name as
    // it was.
    if (ErrorHandler* handler = ErrorHandler::Instance()) handler->AddError(MessageText(123));
    return;
  }
  LineList lines;
  std::string line;
  while (ReadLine(file, line)) {
    // Split at the first blank that is not the line's last character.
    size_t split = std::string::npos;
    // Stopping one short of the end keeps a trailing blank in the first part: "rail " is not
    // split. "rail  steel" splits at the first of its two blanks, so the rest is " steel" with one
    // blank in front.
    for (size_t i = 0; i + 1 < line.size(); ++i)
      if (line[i] == ' ' || line[i] == '\t') {
        split = i;
        break;
      }
    ListLine entry;
    if (split == std::string::npos) {
      entry.first = line.c_str();
      entry.rest = "";
    } else {
      entry.first = line.substr(0, split).c_str();
      entry.rest = line.substr(split + 1).c_str();
    }
    lines.push_back(entry);
  }
  std::fclose(file);
  // Lists are filed under the lower-case file name including its extension, and GetLineList lowers
  // its argument in the same way. Reading the same name again replaces the list.
  m_lineLists[Lower(name)] = std::move(lines);
}

void DataManager::LoadFormTemplates() {
  const std::string folder = Str(m_templateFolder);
  std::vector<platform::DirEntry> entries;
  // A folder that cannot be listed is reported, but the kind list below is still tried.
  if (!platform::ListDirectory(folder.c_str(), entries)) {
    if (ErrorHandler* handler = ErrorHandler::Instance()) handler->AddError(MessageText(124));
  } else {
    for (const platform::DirEntry& entry : entries) {
      // A folder is a file that cannot be opened.
      if (entry.info.attrib & platform::kAttribDirectory) {
        if (ErrorHandler* handler = ErrorHandler::Instance()) handler->AddError(MessageText(123));
        continue;
      }
      ReadLineList(Join(folder, entry.name), entry.name);
    }
  }
  const std::string kinds = Join(folder, "newFormTemplate.txt");
  if (std::FILE* file = std::fopen(platform::ResolvePath(kinds.c_str()).c_str(), "rb")) {
    std::string line;
    while (ReadLine(file, line)) m_kinds.push_back(Brov::PString(Lower(line).c_str()));
    std::fclose(file);
  }
  // Added after the file's own lines, so "bridge" is a known kind even when the kind file is
  // missing.
  m_kinds.push_back(Brov::PString("bridge"));
}

// Returns a pointer into the store, or null for a file that was not read. It is good until the
// list is read again or Release clears the lists, so callers should not keep it.
const DataManager::LineList* DataManager::GetLineList(const Brov::PString& fileName) const {
  const auto it = m_lineLists.find(Lower(Str(fileName)));
  return it == m_lineLists.end() ? nullptr : &it->second;
}

void DataManager::LoadTemplateFile() {
  // The files are merged once per store. The flag is also set when a file could not be read, so
  // later calls do not try again.
  if (m_templatesLoaded) return;
  m_mainTemplate = TagContainer();
  m_mainTemplate.Create();
  for (const char* name : {"inheritance.txt", "kind.txt", "container.txt"}) {
    TagContainer file;
    if (!file.Read(nullptr, Join(Str(m_templateFolder), name).c_str())) continue;
    for (int i = 0; i < file.GetSubTagCount(); ++i) {
      // Just sub-containers are taken over from the top level of the files; plain values there are
      // ignored.
      TagContainer entry = file.GetSubContainerAt(i);
      if (entry.IsValid()) m_mainTemplate.SetSubContainer(file.GetSubTagName(i), entry);
    }
  }
  m_templatesLoaded = true;
}

// ---- The preview scene

bool DataManager::CreatePreviewScene(const StartupRecord& record) {
  // The store takes over ownedObject and sceneObject, which Release deletes, whereas the resource
  // system and the render kernel are merely borrowed. No scene may exist yet, since these pointers
  // are overwritten without freeing what they held.
  m_resourceSystem = record.resourceSystem;
  m_renderKernel = record.renderKernel;
  m_ownedObject = record.ownedObject;
  m_keptWord = record.keptWord;
  m_sceneObject = record.sceneObject;
  m_sceneRoot = new Brov::Particle;
  // The host is optional: without it the root still exists, but there is no light and nothing is
  // registered with the kernel.
  if (gSceneHost) gSceneHost->AddScene(m_renderKernel, m_sceneRoot);
  if (m_sceneObject) {
    m_sceneObject->sceneRoot = m_sceneRoot;
    if (gSceneHost) {
      PreviewLightSettings settings;
      settings.orientation = m_sceneObject->orientation;
      // The light belongs to the store from here on and is deleted in Release, before the root it
      // is added to.
      m_light = gSceneHost->CreateLight(settings);
      gSceneHost->SetFog(m_renderKernel, 1e-18f, 3);
      if (m_light) m_sceneRoot->Add(m_light);
    }
  }
  MeshData::SetRenderKernel(m_renderKernel);
  return true;
}

void DataManager::OnMeshLoaded(Container*) {}

// The order follows the links between the objects. Meshes and light go before the scene root they
// were added to, the host unlinks the root while it still exists, and the scene object's pointer
// to the root is cleared before either is deleted.
void DataManager::Release() {
  SavePersonalDetails();
  ReleaseMeshes();
  ReleaseDatabase();
  m_meshCache.clear();
  MeshesChanged();
  m_attachmentTags.Clear();
  m_uniqueAttachmentTags.Clear();
  if (m_sceneRoot && gSceneHost) gSceneHost->UnlinkScene(m_renderKernel, m_sceneRoot);
  if (m_sceneObject) m_sceneObject->sceneRoot = nullptr;
  delete m_sceneObject;
  m_sceneObject = nullptr;
  delete m_ownedObject;
  m_ownedObject = nullptr;
  delete m_light;  // leaves the root first
  m_light = nullptr;
  delete m_sceneRoot;
  m_sceneRoot = nullptr;
  m_lineLists.clear();
}

// ---- Registries

void DataManager::AddTagSource(const Brov::PString& source, Tag* tag) {
  m_tagSources[Str(source)].Add(tag);
  OnSourcesChanged();
}

void DataManager::AddContainerSource(const Brov::PString& name, Container* container) {
  const std::string key = Str(name);
  ContainerSource& list = m_containerSources[key];
  list.containers.Add(container);
  // The name counts of this list are now out of date; the next combo box question rebuilds them.
  list.namesBuilt = false;
  // A reverse index from container to list name, which lets RemoveContainer go straight to the
  // lists concerned instead of searching them all.
  if (container) m_sourceNamesOf.emplace(container, key);
  OnSourcesChanged();
}

void DataManager::OnSourcesChanged() {}
void DataManager::OnAttachmentTagsChanged() {}
void DataManager::OnUniqueAttachmentTagsChanged() {}

void DataManager::AddAttachmentTag(Tag* tag) {
  // A tag may be offered more than once; it is listed a single time, but the change hook runs on
  // each call.
  if (!m_attachmentTags.Contains(tag)) m_attachmentTags.Add(tag);
  OnAttachmentTagsChanged();
}

void DataManager::AddUniqueAttachmentTag(Tag* tag) {
  m_uniqueAttachmentTags.Add(tag);
  OnUniqueAttachmentTagsChanged();
}

// Tells whether a value names something a combo box could offer: a container registered under the
// source or, failing that, an attachment point of a loaded mesh. The second test does not depend
// on the source, so it also applies to sources nobody registered.
bool DataManager::IsTagValueAPotentialComboSource(const Brov::PString& value, const Brov::PString& source) {
  // Every combo box of a configuration asks: the names are counted once, not walked per box.
  const auto it = m_containerSources.find(Str(source));
  if (it != m_containerSources.end()) {
    ContainerSource& list = it->second;
    const uint64_t changes = Container::NameChanges();
    // Two things make the counts stale: a change of the list, which clears namesBuilt, and a
    // renamed container, which shows as a different value of the global change counter. Dropping
    // either test would let old names answer.
    if (!list.namesBuilt || list.nameChanges != changes) {
      list.names.clear();
      for (const Container* container : list.containers.Items()) ++list.names[container->GetName()];
      list.namesBuilt = true;
      list.nameChanges = changes;
    }
    if (list.names.count(value)) return true;
  }
  // The attachment points of all cached meshes are gathered into one table, rebuilt on the first
  // question after MeshesChanged has discarded it.
  if (!m_meshPointNamesBuilt) {
    m_meshPointNames.clear();
    for (const auto& [owner, mesh] : m_meshCache)
      for (const AttachmentRecord& record : mesh->GetAttachmentRecords()) ++m_meshPointNames[record.name];
    m_meshPointNamesBuilt = true;
  }
  return m_meshPointNames.count(value) > 0;
}

// Must follow each change to m_meshCache; otherwise combo boxes would go on accepting the points
// of meshes that are gone.
void DataManager::MeshesChanged() {
  m_meshPointNames.clear();
  m_meshPointNamesBuilt = false;
}

// Must be called before a tag is destroyed, since the lists keep plain pointers to it.
void DataManager::RemoveTag(Tag* tag) {
  // The sources are the few names the templates give combo boxes.
  for (auto& [source, tags] : m_tagSources) tags.Remove(tag);
  m_attachmentTags.Remove(tag);
  m_uniqueAttachmentTags.Remove(tag);
}

// Takes the container out of the source lists and the reverse index. Its mesh is a separate
// matter: RemoveContainerMesh handles that.
void DataManager::RemoveContainer(Container* container) {
  const auto [first, last] = m_sourceNamesOf.equal_range(container);
  for (auto it = first; it != last; ++it) {
    // A list emptied by ClearSources may be gone.
    const auto list = m_containerSources.find(it->second);
    if (list == m_containerSources.end()) continue;
    list->second.containers.Remove(container);
    list->second.namesBuilt = false;
  }
  m_sourceNamesOf.erase(first, last);
}

void DataManager::ClearSources() {
  // The reverse index keeps its entries for these lists, which is why RemoveContainer has to cope
  // with names whose list no longer exists. Pointers obtained earlier from GetContainerSources for
  // these names become invalid.
  for (const char* name : {"mesh-table", "attached-track", "queues"}) m_containerSources.erase(name);
}

const std::vector<Container*>* DataManager::GetContainerSources(const Brov::PString& name) const {
  // Uses find and not the index operator, so asking for an unknown name does not create an empty
  // list. The returned pointer refers to the live list and changes with it.
  const auto it = m_containerSources.find(Str(name));
  return it == m_containerSources.end() ? nullptr : &it->second.containers.Items();
}

const std::vector<Tag*>* DataManager::GetTagSources(const Brov::PString& source) const {
  const auto it = m_tagSources.find(Str(source));
  return it == m_tagSources.end() ? nullptr : &it->second.Items();
}

// ---- The asset and its meshes

void DataManager::ReleaseDatabase() {
  if (m_database) ReleaseResourceDatabase(m_database);
  m_database = nullptr;
}

void DataManager::SetAssetFolder(const char* name, const char* folder) {
  // The lock is recursive, so a thread that already holds it can call in here again.
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  // The old database is let go before a new one is chosen, so each early return below leaves the
  // store without a database, not with the previous one.
  ReleaseDatabase();
  // A given name is taken as it is, and the folder is then stored unchanged. Without a name both
  // are worked out from the folder below.
  if (name && *name) {
    m_databaseName = name;
    m_database = NewResourceDatabase(m_databaseName, KELGetRootPath());
    m_assetFolder = folder ? folder : "";
    return;
  }
  m_databaseName = "";
  m_assetFolder = "";
  // The folder names its database by its first component below the root; a folder outside
  // the root names none (KELTargetPath logs it).
  Brov::File::Path target;
  if (!folder || !KELTargetPath("DataManager::SetAssetFolder", "", folder, target)) return;
  std::vector<std::string> rootParts, parts;
  // A folder equal to the root has no component left to name a database, so it is turned away
  // here.
  if (!Components(KELGetRootPath(), rootParts) || !Components(target.Text(), parts) ||
      parts.size() <= rootParts.size())
    return;
  // With the root "/data" and the folder "/data/local/kit/car", the database is "local" and the
  // asset folder becomes "kit/car".
  m_databaseName = parts[rootParts.size()].c_str();
  std::string rest;
  for (size_t i = rootParts.size() + 1; i < parts.size(); ++i) rest += (rest.empty() ? "" : "/") + parts[i];
  m_assetFolder = rest.c_str();
  m_database = NewResourceDatabase(m_databaseName, KELGetRootPath());
}

Brov::PString DataManager::GetRootFolder() const {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  // With a database set, the answer is its bare name and not a full path; the root path is
  // returned only when there is none.
  if (m_databaseName.Length() > 0) return m_databaseName;
  return Brov::PString(KELGetRootPath());
}

void DataManager::ReleaseMeshes() {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  std::map<Container*, MeshData*> cache;
  // The cache is emptied before the meshes are deleted, so code reached from a mesh's destructor
  // finds no half-deleted entries through GetContainerMesh.
  cache.swap(m_meshCache);
  MeshesChanged();
  m_currentMesh = nullptr;
  for (auto& [owner, mesh] : cache) delete mesh;
  // Comes after the deletions, because resources held by the meshes count as unused only once
  // those are gone. Without a resource system from the startup record, the global one is asked.
  if (Brov::ResourceSystem* system = m_resourceSystem ? m_resourceSystem : Brov::ResourceSystem::Get())
    system->DumpUnusedResourcesFromCache();
}

MeshData* DataManager::GetContainerMesh(Container* container) const {
  const auto it = m_meshCache.find(container);
  return it == m_meshCache.end() ? nullptr : it->second;
}

// Loads the mesh a tag refers to, makes it the one shown and caches it for the owner. The store
// keeps ownership: the result is good until the owner's mesh is replaced or removed, or the meshes
// are released. Null does not necessarily mean a failure, since an animation file that was applied
// also gives null.
MeshData* DataManager::LoadMeshForInspection(const Brov::PString& pathText, Container* owner) {
  std::string path = Str(pathText);
  const size_t slash = platform::FindLastSeparator(path);
  const size_t dot = path.find_last_of('.');
  // The dot must lie behind the last separator: "a.b/mesh" has no extension. Such paths are
  // dropped quietly, without setting the mesh-problem flag.
  if (path.empty() || dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  // Configurations come from packages: a mesh is looked for only inside the asset's database.
  std::vector<std::string> parts;
  if (IsAbsolute(path)) {
    std::vector<std::string> base;
    const std::string databaseRoot = Join(KELGetRootPath(), Str(m_databaseName));
    // An absolute path inside the database is made relative to it: with the database root
    // "/data/local", "/data/local/kit/a.im" becomes "kit/a.im". Components are compared after ".."
    // is resolved, so "/data/local/../other/a.im" does not match and stays absolute, as does
    // "/data/local2/a.im".
    if (Components(databaseRoot, base) && Components(path, parts) && parts.size() > base.size() &&
        std::equal(base.begin(), base.end(), parts.begin())) {
      std::string relative;
      for (size_t i = base.size(); i < parts.size(); ++i) relative += (relative.empty() ? "" : "/") + parts[i];
      path = relative;
    }
  }
  // A relative path with a ".." step is refused even if it would end inside the folder, as in
  // "kit/../a.im".
  const bool escapes = IsAbsolute(path) || HasParentStep(path);
  if (escapes) {
    // Such a mesh is never looked for. The owner is told; the mesh-problem flag stays as it
    // was, so the asset's other mesh checks still run.
    FerroxLog("DataManager::LoadMeshForInspection> mesh outside the asset's database: '%s'", path.c_str());
    ErrorHandler* handler = ErrorHandler::Instance();
    if (owner && handler) {
      Brov::File::Path shown(path.c_str());
      shown.ExtractFirstPath();
      handler->AddError(FormatMessage(kMeshOutsideFolderMessage, {shown.Text()}), owner);
    }
    return nullptr;
  }
  const std::string extension = Lower(path.substr(path.find_last_of('.') + 1));
  MeshData* mesh = nullptr;
  if (extension == "im") {
    mesh = gMeshMaker ? gMeshMaker->MakeMesh() : nullptr;
  } else if (extension == "lm") {
    mesh = gMeshMaker ? gMeshMaker->MakeLODMesh() : nullptr;
  } else if (extension == "txt") {
    // Drops ".txt" and asks for "lm" beneath it: "body.lm.txt" goes on as "body.lm", while
    // "readme.txt" is no mesh and gives null. The mesh is then initialised with the shortened
    // path.
    path.resize(path.size() - 4);
    const size_t inner = path.find_last_of('.');
    const size_t innerSlash = platform::FindLastSeparator(path);
    if (inner == std::string::npos || (innerSlash != std::string::npos && inner < innerSlash) ||
        Lower(path.substr(inner + 1)) != "lm")
      return nullptr;
    mesh = gMeshMaker ? gMeshMaker->MakeLODMesh() : nullptr;
  } else if (extension == "pm") {
    m_meshProblem = true;
    if (ErrorHandler* handler = ErrorHandler::Instance()) handler->AddWarning(MessageText(122));
    return nullptr;
  } else if (extension == "kin") {
    // An animation is no mesh of its own: it is applied to the current mesh, so the mesh has to be
    // loaded before its animation.
    if (m_currentMesh && m_currentMesh->IsLoaded()) {
      m_currentMesh->LoadAnimation(path.c_str());
      return nullptr;
    }
    // Once a mesh problem is known, or for an alias, a missing mesh is expected and no message is
    // added. Setting the flag below also means that a run of animation files gives one error, not
    // one each.
    if (m_meshProblem || m_alias) return nullptr;
    m_meshProblem = true;
    if (ErrorHandler* handler = ErrorHandler::Instance()) handler->AddError(FormatMessage(88, {path.c_str()}), owner);
    return nullptr;
  } else {
    return nullptr;
  }
  // Without a maker nothing can be inspected; the checks that need meshes stay quiet.
  if (!mesh || !mesh->Init(path.c_str(), owner)) {
    m_meshProblem = true;
    delete mesh;
    return nullptr;
  }
  if (mesh->GetPath().Length() == 0) mesh->SetPath(path.c_str());
  // The old mesh is hidden before the owner's previous one is deleted, because the two may be the
  // same object; in that case the current pointer is cleared too, so it does not dangle.
  if (m_currentMesh) m_currentMesh->SetShown(false);
  if (MeshData* previous = GetContainerMesh(owner)) {
    if (previous == m_currentMesh) m_currentMesh = nullptr;
    delete previous;
  }
  m_currentMesh = mesh;
  if (m_sceneRoot) m_sceneRoot->Add(mesh);
  mesh->SetShown(true);
  m_meshCache[owner] = mesh;
  // Has to come after the new mesh is in the cache, so that the next table of attachment points
  // includes it.
  MeshesChanged();
  OnAttachmentTagsChanged();
  OnUniqueAttachmentTagsChanged();
  OnMeshLoaded(owner);
  if (m_light) mesh->JoinLightingTarget(m_light);
  return mesh;
}

void DataManager::RemoveContainerMesh(Container* container) {
  const auto it = m_meshCache.find(container);
  if (it == m_meshCache.end()) return;
  MeshData* mesh = it->second;
  if (mesh == m_currentMesh) m_currentMesh = nullptr;
  // The entry and the current pointer go before the mesh itself, so a lookup during its
  // destruction cannot return it. The hooks run last, when the mesh is gone.
  m_meshCache.erase(it);
  MeshesChanged();
  delete mesh;
  OnAttachmentTagsChanged();
  OnUniqueAttachmentTagsChanged();
}

}  // namespace OvelLib
