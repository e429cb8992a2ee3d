#pragma once
// The validation library's entry points: starting and stopping it, and asking whether a
// configuration's kind has a template. The library keeps process-wide state; every entry
// point takes the library's lock, so two validations never run at the same time. Before a
// successful Init every entry point answers false or does nothing.
#include <cstdint>
#include <mutex>

#include "brov/base/files/FilePath.h"
#include "brov/base/PString.h"
#include "brov/base/Quaternion.h"

class ResultsLog;
class TagContainer;

namespace Brov {
class Particle;
class RenderKernel;
class ResourceSystem;
}  // namespace Brov

namespace OvelLib {

class Container;

// An object the template store owns once Init has it; deleted when the store is released.
class OwnedObject {
 public:
  virtual ~OwnedObject();
};

// The scene of a preview window, owned by the template store once Init has it: the store
// hangs its scene root here, and the preview light takes this orientation.
class SceneObject {
 public:
  virtual ~SceneObject();
  Brov::Particle* sceneRoot = nullptr;
  Brov::Quaternion orientation;
};

// What the program hands Init. The program passes the resource system and the render kernel
// and leaves the other fields empty.
struct StartupRecord {
  Brov::ResourceSystem* resourceSystem = nullptr;
  Brov::RenderKernel* renderKernel = nullptr;
  OwnedObject* ownedObject = nullptr;
  uint32_t unused = 0;
  uint32_t keptWord = 0;
  SceneObject* sceneObject = nullptr;
};

// Starts the message list and the template store on the template folder, then builds the
// preview scene. False when the folder is missing; no store is kept then, and the record's
// objects stay the caller's.
bool Init(const char* folder, const StartupRecord& record);
// Deletes the message list and releases the template store (saving the personal details).
// The asset database's validation interface is removed first.
void Shutdown();
// Validates the configuration file of an asset of the named database (empty: the database is
// taken from the file's folder) into the container, or into one of its own when null (which
// takes the inspected meshes with it when it goes). Errors and warnings are copied to the log
// (when given); true when the walk passed.
bool ValidateAsset(const Brov::PString& name, Brov::File::Path configPath, ResultsLog* log, Container* container);
// Proves that a validated container writes cleanly and that the asset's texture descriptions
// hold; stores nothing. True and nothing logged when both hold; otherwise the findings of the
// export are copied to the log.
bool ExportContainer(Container* container, ResultsLog* log);
// True when the configuration's "kind", lower-cased, is in the kind list.
bool IsKnownKind(const TagContainer& config);
// True between a successful Init and Shutdown.
bool IsStarted();

// The lock every entry point holds while it runs.
std::recursive_mutex& LibraryLock();

}  // namespace OvelLib
