#include "OvelLib.h"

#include <algorithm>
#include <memory>
#include <string>

#include "Container.h"
#include "DataManager.h"
#include "DatabaseInterface.h"
#include "MeshData.h"
#include "ErrorHandler.h"
#include "MessageText.h"
#include "files/RootPath.h"
#include "tags/TagContainer.h"
#include "TextHelpers.h"

namespace OvelLib {

namespace {
// A configuration that does not write back, when nothing else says why.
constexpr int kNotWrittenMessage = 193;

bool gListStarted = false;
bool gStoreStarted = false;

// The asset database reaches the library through this while it is started.
DatabaseInterface& Interface() {
  static DatabaseInterface link;
  return link;
}
}  // namespace

OwnedObject::~OwnedObject() = default;
SceneObject::~SceneObject() = default;

std::recursive_mutex& LibraryLock() {
  static std::recursive_mutex lock;
  return lock;
}

bool IsStarted() {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  return gStoreStarted && DataManager::Instance();
}

bool Init(const char* folder, const StartupRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  if (gStoreStarted) return true;
  ErrorHandler::Init();
  gListStarted = true;
  if (!DataManager::Init(folder)) return false;
  gStoreStarted = true;
  if (!DataManager::Instance()->CreatePreviewScene(record)) return false;
  ErrorHandler::Instance()->SetEcho(true);
  // Meshes are inspected by the library's own loaders unless another maker was put in place.
  if (!DataManager::GetMeshMaker()) DataManager::SetMeshMaker(std::make_unique<StandardMeshMaker>());
  KELSetValidationLibrary(&Interface());
  return true;
}

void Shutdown() {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  if (KELGetValidationLibrary() == &Interface()) KELSetValidationLibrary(nullptr);
  // The materials must not outlive the store that holds their render kernel.
  DataManager::UnregisterFerroxBumpVertexType();
  if (gListStarted) ErrorHandler::Shutdown();
  gListStarted = false;
  if (gStoreStarted && DataManager::Instance()) {
    DataManager::Instance()->ReleaseMeshes();
    DataManager::Shutdown();
  }
  gStoreStarted = false;
}

bool IsKnownKind(const TagContainer& config) {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  if (!IsStarted()) return false;
  const std::string kind = Lower(Str(config.GetString("kind")));
  if (kind.empty()) return false;
  const Brov::PString name(kind.c_str());
  for (const Brov::PString& known : DataManager::Instance()->GetKindList())
    if (known == name) return true;
  return false;
}

bool ValidateAsset(const Brov::PString& name, Brov::File::Path configPath, ResultsLog* log, Container* container) {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  if (!IsStarted()) return false;
  DataManager* store = DataManager::Instance();
  ErrorHandler* handler = ErrorHandler::Instance();
  store->LoadTemplateFile();
  Brov::File::Path folder = configPath;
  folder.DelName(true);
  store->SetAssetFolder(name.Text() ? name.Text() : "", folder.Text());
  handler->Clear();
  // A file that cannot be read leaves the configuration empty: the walk reports its missing
  // kind.
  TagContainer configuration;
  if (!configuration.Read(name.Length() > 0 ? name.Text() : nullptr, configPath.Text()) || !configuration.IsValid()) {
    configuration = TagContainer();
    configuration.Create();
  }
  std::unique_ptr<Container> own;
  if (!container) {
    own = std::make_unique<Container>();
    container = own.get();
  }
  store->LoadTemplateFile();
  const bool passed = container->ReadConfiguration(configuration);
  if (log) handler->CopyToLog(*log);
  own.reset();
  return passed;
}

bool ExportContainer(Container* container, ResultsLog* log) {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  if (!IsStarted() || !container) return false;
  DataManager* store = DataManager::Instance();
  ErrorHandler* handler = ErrorHandler::Instance();
  handler->Clear();
  // The asset's folder on disk: the database root, the database and the asset's folder in it.
  std::string folder = KELGetRootPath();
  if (store->GetDatabaseName().Length() > 0) folder = JoinPath(folder, Str(store->GetDatabaseName()));
  folder = JoinPath(folder, Str(store->GetAssetFolder()));
  const bool texturesHold = container->CheckTextureFiles(Brov::File::Path(folder.c_str()));
  // The written configuration only proves that the tree writes; it is not kept.
  TagContainer written;
  written.Create();
  const bool writes = container->Write(&written);
  if (writes && texturesHold) return true;
  // Some rules refuse a value without a message of their own (an empty one): the user is
  // still told that the configuration failed.
  const auto& entries = handler->GetEntries();
  const bool explained = std::any_of(entries.begin(), entries.end(),
                                     [](const ErrorEntry* entry) { return entry->severity == ErrorHandler::kError; });
  if (!explained) handler->AddError(MessageText(kNotWrittenMessage));
  if (log) handler->CopyToLog(*log);
  return false;
}

}  // namespace OvelLib
