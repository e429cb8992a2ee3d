#pragma once
// The application's outside services in the windowed program: the toolkit runs when the
// program made its QApplication, sizes come from the style, and the owner-drawn menus' hook is
// the cool menu's.
#include "app/AppSystem.h"

#include <memory>

namespace gantrel::qt {

class QtAppSystem : public DefaultAppSystem {
 public:
  explicit QtAppSystem(bool toolkitRunning);
  ~QtAppSystem() override;
  SystemMetrics& Metrics() override;
  bool StartToolkit() override { return toolkitRunning_; }
  bool CanAskUser() override { return toolkitRunning_; }
  void RemoveMenuHook() override;

 private:
  bool toolkitRunning_;
  std::unique_ptr<SystemMetrics> metrics_;
};

}  // namespace gantrel::qt
