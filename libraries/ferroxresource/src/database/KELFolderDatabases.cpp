#include "database/KELFolderDatabases.h"

#include "database/FerroxResourceDatabase.h"
#include "packages/KELDataFolders.h"

// The handles are taken by the data folders' set-up (KELCreateDataFolders).

void KELReleaseFolderDatabases() {
  for (FerroxResourceDatabase*& database : gKELFolderDatabases) {
    if (!database) continue;
    ReleaseResourceDatabase(database);
    database = nullptr;
  }
}
