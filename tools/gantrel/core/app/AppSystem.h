// The services start-up and shutdown of the application object call that reach beyond the
// program's own state: where it runs, the toolkit, the single-instance check, the engine, the
// validation library, the internet cache and the menu hook. DefaultAppSystem calls the real
// libraries; the windows' side adds the toolkit; tests record the calls with a fake.
#pragma once
#include <string>

namespace gantrel {

class SystemMetrics;

class AppSystem {
 public:
  virtual ~AppSystem() = default;

  // The process's current folder and the running executable's full path.
  virtual std::string CurrentDirectory() = 0;
  virtual std::string ExecutablePath() = 0;
  // The system's sizes (small icon, edges) for the caption height.
  virtual SystemMetrics& Metrics() = 0;

  // False when a running instance took the request (or the hand-over failed): this one ends.
  virtual bool CheckSingleInstance(const std::string& arguments) = 0;
  // The windowing toolkit's start; false when it cannot run.
  virtual bool StartToolkit() = 0;
  // True when a message box reaches a user who can answer it; false when boxes only go to
  // standard error with their default answer.
  virtual bool CanAskUser() = 0;

  // The engine: its OS object (empty module name, the given options), log and resource
  // system on the same options; then the render kernel (no scene graph, 8.0).
  virtual void StartEngine(const char* options) = 0;
  virtual void StartRenderKernel() = 0;
  // The validation library on "<data folder>OvelData" with the resource system and render
  // kernel, then its bump vertex type.
  virtual void StartValidation(const std::string& dataFolder) = 0;
  // Releases the bump vertex type, then shuts the validation library down.
  virtual void StopValidation() = 0;
  // Destroys the render kernel, the resource system and the OS object, in this order.
  virtual void StopEngine() = 0;

  // Opens the internet cache (the download manager) in the given folder.
  virtual void OpenInternetCache(const std::string& folder) = 0;
  // Flushes the downloads and closes the cache (which writes its index); nothing when none.
  virtual void CloseInternetCache() = 0;

  // Removes the owner-drawn menus' hook.
  virtual void RemoveMenuHook() = 0;
};

// The real services of a program without windows: the toolkit is taken to run, the
// metrics are the classic ones (small icon 16, edge 2), the menu hook is not there.
class DefaultAppSystem : public AppSystem {
 public:
  DefaultAppSystem();
  ~DefaultAppSystem() override;
  std::string CurrentDirectory() override;
  std::string ExecutablePath() override;
  SystemMetrics& Metrics() override;
  bool CheckSingleInstance(const std::string& arguments) override;
  bool StartToolkit() override { return true; }
  bool CanAskUser() override { return false; }
  void StartEngine(const char* options) override;
  void StartRenderKernel() override;
  void StartValidation(const std::string& dataFolder) override;
  void StopValidation() override;
  void StopEngine() override;
  void OpenInternetCache(const std::string& folder) override;
  void CloseInternetCache() override;
  void RemoveMenuHook() override {}

 private:
  struct Engine;
  Engine* engine_ = nullptr;
};

}  // namespace gantrel
