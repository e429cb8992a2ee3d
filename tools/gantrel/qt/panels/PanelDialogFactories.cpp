/*
 * Holds the one set of panel factories, empty until filled.
 */
#include "PanelDialogFactories.h"

namespace gantrel::qt {

PanelDialogFactories& PanelDialogs() {
  static PanelDialogFactories factories;
  return factories;
}

}  // namespace gantrel::qt
