#include "KELFolderDatabases.h"

#include "FerroxResourceDatabase.h"

// The data folders' set-up owns the definition where it is linked in; this one stands in for
// programs without it.
__attribute__((weak)) FerroxResourceDatabase* gKELFolderDatabases[7] = {};

void KELReleaseFolderDatabases() {
  for (FerroxResourceDatabase*& database : gKELFolderDatabases) {
    if (!database) continue;
    ReleaseResourceDatabase(database);
    database = nullptr;
  }
}
