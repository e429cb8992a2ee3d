#include "QtAppSystem.h"

#include "frame/CCoolMenu.h"
#include "frame/QtAdapters.h"

namespace gantrel::qt {

QtAppSystem::QtAppSystem(bool toolkitRunning)
    : toolkitRunning_(toolkitRunning), metrics_(std::make_unique<QtSystemMetrics>()) {}

QtAppSystem::~QtAppSystem() = default;

SystemMetrics& QtAppSystem::Metrics() {
  return toolkitRunning_ ? *metrics_ : DefaultAppSystem::Metrics();
}

void QtAppSystem::RemoveMenuHook() { CCoolMenu::SetHook(false); }

}  // namespace gantrel::qt
