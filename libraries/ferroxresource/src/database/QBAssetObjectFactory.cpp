/*
 * Unregisters a factory from the specs manager on destruction, if one is set.
 */
#include "database/QBAssetObjectFactory.h"

#include "database/AssetObjectManager.h"

QBSpecFactory::~QBSpecFactory() {
  if (gSpecsManager) gSpecsManager->UnregisterFactory(this);
}
