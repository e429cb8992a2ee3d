/*
 * Holds the process's one frame factory in a function-local static, so it exists whenever it is
 * first used.
 */
#include "MainFrame.h"

#include <utility>

namespace gantrel {

namespace {
MainFrameFactory& Factory() {
  static MainFrameFactory factory;
  return factory;
}
}  // namespace

void SetMainFrameFactory(MainFrameFactory factory) { Factory() = std::move(factory); }

const MainFrameFactory& GetMainFrameFactory() { return Factory(); }

}  // namespace gantrel
