#include "AppSystem.h"

#include "SingleInstance.h"
#include "frame/Painter.h"

#include "DownloadManager.h"
#include "DataManager.h"
#include "KernelSceneHost.h"
#include "OvelLib.h"
#include "brov/base/Log.h"
#include "brov/base/OS.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/load/ResourceSystem.h"
#include "platform/Module.h"

#include <unistd.h>

#include <memory>

namespace gantrel {

namespace {

// The classic sizes of the system the program's layout was made for.
class ClassicMetrics : public SystemMetrics {
 public:
  int SmallIconSize() override { return 16; }
  int Edge() override { return 2; }
  int Frame() override { return 4; }
  int DialogFrame() override { return 3; }
  int PixelsPerInch() override { return 96; }
};

}  // namespace

struct DefaultAppSystem::Engine {
  // The OS object keeps a pointer to its command line, so the text lives here as long.
  std::string options;
  std::unique_ptr<Brov::OS> os;
  std::unique_ptr<Brov::ResourceSystem> resources;
  std::unique_ptr<Brov::RenderKernel> kernel;
  std::unique_ptr<DownloadManager> cache;
  ClassicMetrics metrics;
};

DefaultAppSystem::DefaultAppSystem() : engine_(new Engine) {}

DefaultAppSystem::~DefaultAppSystem() { delete engine_; }

std::string DefaultAppSystem::CurrentDirectory() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string DefaultAppSystem::ExecutablePath() { return platform::ProgramFile(); }

SystemMetrics& DefaultAppSystem::Metrics() { return engine_->metrics; }

bool DefaultAppSystem::CheckSingleInstance(const std::string& arguments) {
  return gantrel::CheckSingleInstance(arguments);
}

void DefaultAppSystem::StartEngine(const char* options) {
  engine_->options = options;
  engine_->os = std::make_unique<Brov::OS>("", engine_->options.c_str());
  engine_->os->Init();
  Brov::Log::Init(engine_->os->GetOptions());
  engine_->resources = std::make_unique<Brov::ResourceSystem>();
  engine_->resources->Init(engine_->os->GetOptions());
}

// No scene graph and 8.0; no display selector, and the answer is not needed: every selector
// gets the software display.
void DefaultAppSystem::StartRenderKernel() {
  engine_->kernel = std::make_unique<Brov::RenderKernel>(nullptr, 8.0f);
  engine_->kernel->Init(engine_->os.get(), nullptr);
}

// The program goes on without the validation library when it cannot start (its template folder
// is missing): every entry point of the library then answers false or does nothing. The
// render system's side of the preview scene goes in first, so that the library's scene root
// joins the render kernel's scene graph; the record holds no scene object, so no light is made.
void DefaultAppSystem::StartValidation(const std::string& dataFolder) {
  OvelLib::DataManager::SetPreviewSceneHost(std::make_unique<OvelLib::KernelSceneHost>());
  OvelLib::StartupRecord record;
  record.resourceSystem = engine_->resources.get();
  record.renderKernel = engine_->kernel.get();
  if (OvelLib::Init(dataFolder.c_str(), record)) OvelLib::DataManager::RegisterFerroxBumpVertexType();
}

// The materials go before the library that holds their render kernel.
void DefaultAppSystem::StopValidation() {
  OvelLib::DataManager::UnregisterFerroxBumpVertexType();
  OvelLib::Shutdown();
  OvelLib::DataManager::SetPreviewSceneHost(nullptr);
}

// The engine's log is buffered (its flush switch is off by default): closing it here writes
// what is still held, so the lines of the whole run reach the log file.
void DefaultAppSystem::StopEngine() {
  engine_->kernel.reset();
  engine_->resources.reset();
  Brov::Log::Shutdown();
  engine_->os.reset();
}

void DefaultAppSystem::OpenInternetCache(const std::string& folder) {
  engine_->cache = std::make_unique<DownloadManager>(folder.c_str());
}

void DefaultAppSystem::CloseInternetCache() {
  if (!engine_->cache) return;
  engine_->cache->FlushDownloads();
  engine_->cache.reset();
}

}  // namespace gantrel
