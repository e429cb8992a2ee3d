#include "OvelLib.h"

#include "DataManager.h"
#include "ErrorHandler.h"
#include "TagContainer.h"
#include "TextHelpers.h"

namespace OvelLib {

namespace {
bool gListStarted = false;
bool gStoreStarted = false;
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
  return true;
}

void Shutdown() {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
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

}  // namespace OvelLib
