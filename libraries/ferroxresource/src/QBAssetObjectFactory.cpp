/*
 * Takes a dying factory off the specs manager's list, if there is a manager.
 */
#include "QBAssetObjectFactory.h"

#include "AssetObjectManager.h"

QBSpecFactory::~QBSpecFactory() {
  if (gSpecsManager) gSpecsManager->UnregisterFactory(this);
}
