/*
 * Loads a mesh from the resource database, makes an instance of it with a skeleton and an
 * animator, and then records its attachments and bones and checks its textures. Problems go to the
 * error handler, under the mesh's container if it has one. Init has to succeed before
 * LoadAnimation can work, because it makes the animator. The render kernel is one pointer shared
 * by all meshes and should be set before Init, as the texture check finds no texture without it.
 */
#include "MeshData.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "Container.h"
#include "DataManager.h"
#include "ErrorHandler.h"
#include "FerroxGeometryBaseResource.h"
#include "FerroxIndexedMeshDefinition.h"
#include "FerroxIndexedMeshInstance.h"
#include "LODMeshData.h"
#include "MessageText.h"
#include "OvelLib.h"
#include "TextHelpers.h"
#include "brov/gfx/Material.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/TextureManager.h"
#include "brov/model/AnimationModifier.h"
#include "brov/model/Animator.h"
#include "brov/model/IndexedMeshInstance.h"
#include "brov/model/ParticleBone.h"
#include "brov/model/SkeletonModifier.h"
#include "brov/scene/Light.h"
#include "database/FerroxResourceDatabase.h"
#include "files/RootPath.h"
#include "log/FerroxLog.h"
#include "platform/FileSystem.h"
#include "platform/PathScan.h"

namespace OvelLib {

namespace {

// Shared by all meshes and never deleted here.
Brov::RenderKernel* gRenderKernel = nullptr;

// Lines of a texture description are read in pieces of at most this many bytes.
constexpr int kDescriptionLine = 512;
// The mode the simulator plays inspected animations in.
constexpr uint32_t kAnimationMode = 5;
// The bytes per pixel of a texture's image on the display.
constexpr int64_t kTextureBytesPerPixel = 4;

// Files the message under the container, or as a plain one without it. Without a handler the
// message is dropped; a repeat for the same container is refused by the handler.
void Report(bool error, const Brov::PString& message, Container* container) {
  ErrorHandler* handler = ErrorHandler::Instance();
  if (!handler) return;
  if (error)
    container ? handler->AddError(message, container) : handler->AddError(message);
  else
    container ? handler->AddWarning(message, container) : handler->AddWarning(message);
}

// The asset's files on disk: the database root and the store's root folder.
std::string DatabaseFolder() {
  DataManager* store = DataManager::Instance();
  std::string folder = KELGetRootPath();
  if (store && store->GetDatabaseName().Length() > 0) folder = JoinPath(folder, Str(store->GetDatabaseName()));
  return folder;
}

// The image a texture description names on its "Primary" line, lower-cased; empty when the
// file cannot be read or has no such line.
std::string PrimaryImage(const std::string& description) {
  std::FILE* file = std::fopen(platform::ResolvePath(description.c_str()).c_str(), "rb");
  if (!file) return std::string();
  std::string image;
  char line[kDescriptionLine];
  while (std::fgets(line, sizeof line, file)) {
    if (std::strncmp(line, "Primary", 7) != 0) continue;
    // The name follows "Primary="; a shorter line names nothing.
    const size_t length = std::strlen(line);
    // "Primary=Skin.dds" with a carriage return and line feed has 18 characters: 10 are taken from
    // position 8, the cut at the carriage return leaves "Skin.dds", and the result is "skin.dds".
    if (length > 8) image.assign(line + 8, length - 8);
    const size_t end = image.find_first_of("\r\n");
    if (end != std::string::npos) image.resize(end);
    break;
  }
  std::fclose(file);
  return Lower(image);
}

// A path without a separator has an empty folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = platform::FindLastSeparator(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

MeshData::~MeshData() {
  // The animations stop before the skeleton they move, and both before the instance.
  delete m_animator;
  m_animator = nullptr;
  delete m_skeleton;
  m_skeleton = nullptr;
}

// Returns false on failure, after giving back the lock and the resource reference it held. With a
// null container these failures are silent and only the result tells of them, while findings of
// the later inspection are then filed as plain ones.
bool MeshData::Init(const Brov::PString& path, Container* container) {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  m_container = container;
  m_path = path;
  // The messages name the mesh below its first folder.
  Brov::File::Path shown(path.Text() ? path.Text() : "");
  shown.ExtractFirstPath();
  const Brov::PString shownText(shown.Text());
  DataManager* store = DataManager::Instance();
  const Brov::ResourceDatabase* database = store ? store->GetResourceDatabase() : nullptr;
  // The lookup uses the lower-cased path, while m_path keeps the spelling it was given.
  Brov::Resource* resource =
      database ? database->Get(Brov::PString(Lower(Str(path)).c_str()), 2) : nullptr;
  if (!resource) {
    if (container && store && !store->IsAlias()) {
      const Brov::PString message = FormatMessage(131, {shownText});
      Report(true, message, container);
      FerroxLog("%s", message.Text() ? message.Text() : "");
    }
    return false;
  }
  // Only reports: each failing path still has to release what it holds.
  const auto refuse = [&] {
    if (container) {
      Report(true, FormatMessage(132, {shownText}), container);
      FerroxLog("%s", shownText.Text() ? shownText.Text() : "");
    }
  };
  auto* mesh = dynamic_cast<FerroxGeometryBaseResource*>(resource);
  if (!mesh) {
    refuse();
    resource->ReleaseReference();
    return false;
  }
  mesh->SetRenderKernel(gRenderKernel);
  std::memset(mesh->GetOptions(), 0, FerroxGeometryBaseResource::kOptionBytes);
  // Anything but 0 means the lock was not obtained, so this path releases the reference but does
  // not unlock. Later failures have to do both.
  if (mesh->Lock() != 0) {
    refuse();
    resource->ReleaseReference();
    return false;
  }
  // The one step that differs between the mesh classes. A particle of the wrong kind has already
  // been deleted when null comes back.
  m_instance = AdoptInstance(mesh->CreateMeshInstance());
  const FerroxIndexedMeshDefinition* definition = mesh->GetDefinition();
  if (!m_instance || !definition) {
    delete m_instance;
    m_instance = nullptr;
    refuse();
    mesh->Unlock();
    resource->ReleaseReference();
    return false;
  }
  m_definition = definition;
  Add(m_instance);
  mesh->Unlock();
  // The skeleton comes first because the animator is given it.
  m_skeleton = new Brov::SkeletonModifier(this, gRenderKernel, 0.5f);
  m_animator = new Brov::Animator(gRenderKernel ? gRenderKernel->GetDisplay() : nullptr, database, m_skeleton);
  m_loaded = true;
  resource->ReleaseReference();
  Inspect(*definition);
  return true;
}

// Converts the made particle to the expected instance type. One of another type is deleted here,
// so the caller has only null to check.
Brov::IndexedMeshInstance* MeshData::AdoptInstance(Brov::Particle* made) {
  auto* instance = dynamic_cast<FerroxIndexedMeshInstance*>(made);
  if (!instance) delete made;
  return instance;
}

void MeshData::Inspect(const FerroxIndexedMeshDefinition& definition) {
  FillInTheAttachments(definition);
  CheckTextures(definition);
  CollectBones(definition);
}

void MeshData::FillInTheAttachments(const FerroxIndexedMeshDefinition& definition) {
  const auto& attachments = definition.GetAttachments();
  m_attachments.assign(attachments.size(), AttachmentRecord());
  for (size_t i = 0; i < attachments.size(); ++i) {
    AttachmentRecord& record = m_attachments[i];
    std::memcpy(record.transform, attachments[i].rotation.m, sizeof attachments[i].rotation.m);
    // The position follows the rotation in the same array, in elements 9 to 11.
    record.transform[9] = attachments[i].position.x;
    record.transform[10] = attachments[i].position.y;
    record.transform[11] = attachments[i].position.z;
    const std::string name = Str(attachments[i].name);
    const size_t slash = name.find_last_of('/');
    // Only the part after the last slash is kept: "body/arm/hand" becomes "hand". A name without a
    // slash stays whole, and one that ends in a slash becomes empty.
    record.name = slash == std::string::npos ? attachments[i].name : Brov::PString(name.substr(slash + 1).c_str());
  }
}

// Reports in two passes. Textures that the definition lists as failed become warnings; then each
// texture named by a material is looked up again, and those not found become errors. Nothing here
// stops the mesh from loading.
void MeshData::CheckTextures(const FerroxIndexedMeshDefinition& definition) {
  DataManager* store = DataManager::Instance();
  const std::string root = DatabaseFolder();
  const std::string assetFolder = JoinPath(root, store ? Str(store->GetAssetFolder()) : std::string());
  for (const Brov::Material::TextureDef& failed : definition.GetFailedTextures()) {
    Brov::File::Path relative(assetFolder.c_str());
    relative.MakeRelativeTo(JoinPath(root, Str(failed.name)).c_str());
    Report(false, FormatMessage(144, {Brov::PString(relative.Text()), m_path}), m_container);
  }
  Brov::TextureManager* textures = gRenderKernel ? gRenderKernel->GetTextureManager() : nullptr;
  const Brov::ResourceDatabase* database = store ? store->GetResourceDatabase() : nullptr;
  const auto& materials = definition.GetMaterials();
  for (uint32_t m = 0; m < materials.Count(); ++m) {
    if (materials[m].IsNull()) continue;
    const Brov::Material* material = &*materials[m];
    const auto& list = material->GetTextureList();
    for (auto it = list.Begin(); it != list.End(); ++it) {
      const std::string name = Str((*it).name);
      std::string description;
      // "skin.txt" is its own description, and "skin.texture" is described by "skin.texture.txt".
      // Other names have no description and go straight to the texture manager.
      if (HasExtension(name, "txt"))
        description = name;
      else if (HasExtension(name, "texture"))
        description = name + ".txt";
      // Names come from the mesh file: one that leaves the database counts as missing.
      if (!StaysBelow(name)) {
        Report(true, FormatMessage(133, {(*it).name}), m_container);
        continue;
      }
      if (!description.empty()) {
        const std::string descriptionPath = JoinPath(root, description);
        // A missing description is not reported by itself; the texture lookup below still decides.
        if (platform::PathExists(descriptionPath.c_str())) {
          const std::string image = PrimaryImage(descriptionPath);
          if (!image.empty()) {
            // The image is sought beside its description and not from the database root. Its name
            // comes from a file too, so it has to pass the same StaysBelow test, and a folder of
            // that name counts as missing.
            const std::string imagePath = JoinPath(FolderOf(descriptionPath), image);
            if (!StaysBelow(image) || !platform::PathExists(imagePath.c_str()) ||
                platform::IsDirectory(imagePath.c_str()))
              Report(true, FormatMessage(133, {Brov::PString(imagePath.c_str())}), m_container);
          }
        }
      }
      // Made only to learn whether it can be; the reference is given back at once.
      Brov::Texture* texture = textures ? textures->FindOrCreateTexture(database, (*it).name) : nullptr;
      if (!texture)
        Report(true, FormatMessage(133, {(*it).name}), m_container);
      else
        texture->Release();
    }
  }
}

void MeshData::CollectBones(const FerroxIndexedMeshDefinition& definition) {
  // Emptied first, so a definition without a root bone leaves an empty list and a repeated call
  // does not add the bones twice.
  m_bones.clear();
  Brov::ParticleBone* root = definition.GetRootBone();
  if (!root) return;
  Brov::FastDynamicArray<Brov::Particle*, 21> below;
  root->EnumerateParticles(below);
  for (auto it = below.Begin(); it != below.End(); ++it) {
    const Brov::Particle* bone = *it;
    BoneRecord record;
    record.name = bone->GetName();
    record.x = bone->GetPosition().x;
    record.y = bone->GetPosition().y;
    record.z = bone->GetPosition().z;
    m_bones.push_back(record);
  }
}

// Adds the animation to the animator and records it only if that succeeds, so m_animations lists
// no failed ones. The lookup uses the lower-cased name; the record and the messages keep the given
// one. Before a successful Init there is no animator, and the call just reports an error.
void MeshData::LoadAnimation(const Brov::PString& name) {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  if (!m_animator) {
    Report(true, FormatMessage(143, {name}), m_container);
    return;
  }
  const Brov::PString lower(Lower(Str(name)).c_str());
  Brov::AnimationModifier* playing = nullptr;
  const uint32_t result = m_animator->Add(&playing, lower, kAnimationMode, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f).Code();
  // Only 0 is success; codes without a message of their own count as a missing animation.
  if (result != 0) {
    const int message = result == 2 ? 142 : result == 4 ? 140 : 141;
    Report(true, FormatMessage(message, {name}), m_container);
    return;
  }
  DataManager* store = DataManager::Instance();
  AnimationRecord record;
  record.name = name;
  // A second modifier is made only to read the frame count and is then deleted; the one added to
  // the animator stays. If none can be made, the animation is still recorded, without its count.
  if (Brov::AnimationModifier* modifier =
          Brov::AnimationModifier::CreateInstance(store ? store->GetResourceDatabase() : nullptr, lower, kAnimationMode)) {
    record.value = modifier->GetTotalFrames();
    delete modifier;
  }
  m_animations.push_back(record);
}

const std::vector<AttachmentRecord>& MeshData::GetAttachmentRecords() const { return m_attachments; }

const std::vector<BoneRecord>& MeshData::GetBones() const { return m_bones; }

const std::vector<AnimationRecord>& MeshData::GetAnimations() const { return m_animations; }

uint32_t MeshData::GetFaceCount() const { return m_instance ? m_instance->GetNumFaces() : 0; }

// Fills one flat list of textures and the number that belongs to each material: counts of 2 and 1
// mean that the first two textures are the first material's and the third is the second's. Null
// materials are skipped in both, so an index into the counts is not always the material's number
// in the mesh. A texture used by two materials appears twice.
void MeshData::GetTextureFigures(std::vector<int32_t>& materialTextureCounts,
                                 std::vector<std::pair<std::string, int32_t>>& textures) const {
  materialTextureCounts.clear();
  textures.clear();
  if (!m_definition) return;
  const auto& materials = m_definition->GetMaterials();
  for (uint32_t m = 0; m < materials.Count(); ++m) {
    if (materials[m].IsNull()) continue;
    const Brov::Material* material = &*materials[m];
    const auto& list = material->GetTextureList();
    materialTextureCounts.push_back(static_cast<int32_t>(list.Count()));
    for (auto it = list.Begin(); it != list.End(); ++it) {
      int64_t bytes = 0;
      if (const Brov::Texture* texture = material->GetTexture((*it).type)) {
        const Brov::Size size = const_cast<Brov::Texture*>(texture)->GetSize();
        // Widened before multiplying, so the product does not overflow 32 bits. A 1024 by 1024
        // texture gives 4194304 bytes; 32768 by 32768 would give 4294967296 and is capped at
        // 2147483647. A texture that the material does not have loaded stays at 0.
        bytes = static_cast<int64_t>(size.width) * size.height * kTextureBytesPerPixel;
        if (bytes < 0 || bytes > INT32_MAX) bytes = bytes < 0 ? 0 : INT32_MAX;
      }
      textures.emplace_back(Str((*it).name), static_cast<int32_t>(bytes));
    }
  }
}

// Particles that are not lights are ignored, as is the call before a mesh is loaded. The HasLight
// test keeps a repeated call from adding the same light twice.
void MeshData::JoinLightingTarget(Brov::Particle* light) {
  auto* source = dynamic_cast<Brov::Light*>(light);
  if (!m_instance || !source) return;
  if (!m_instance->HasLight(source)) m_instance->AddLight(source);
  m_instance->SetUpdateLighting(true);
}

// The zero vector stands in until a definition is loaded.
Brov::Vector3 MeshData::GetOrigin() const {
  return m_definition ? m_definition->GetPosition() : Brov::Vector3(0, 0, 0);
}

Brov::PString MeshData::GetLabel() {
  static const Brov::PString label("some name");
  return label;
}

void MeshData::SetShown(bool shown) { m_shown = shown; }

void MeshData::SetRenderKernel(Brov::RenderKernel* kernel) { gRenderKernel = kernel; }

Brov::RenderKernel* MeshData::GetRenderKernel() { return gRenderKernel; }

MeshMaker::~MeshMaker() = default;

// The mesh is handed over empty; the caller has to run Init on it before it holds anything.
MeshData* StandardMeshMaker::MakeMesh() { return new MeshData(); }

MeshData* StandardMeshMaker::MakeLODMesh() { return new LODMeshData(); }

}  // namespace OvelLib
