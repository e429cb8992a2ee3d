/*
 * Unregisters a factory on destruction, provided the specs manager still exists.
 */
#include "QBSpecFactory.h"

#include "SpecsManager.h"

QBSpecFactory::~QBSpecFactory() {
  if (gSpecsManager) gSpecsManager->UnregisterFactory(this);
}
