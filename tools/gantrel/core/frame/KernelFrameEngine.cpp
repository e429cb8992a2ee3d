/*
 * Forwards the frame's periodic and closing requests to the process-wide database, network and
 * download-service functions. It holds no state of its own, so each answer reflects the moment of
 * the call.
 */
#include "KernelFrameEngine.h"

#include "DownloadTask.h"
#include "OnlineManager.h"
#include "database/KELDatabase.h"
#include "database/KELFolderDatabases.h"
#include "service/KELHaulmark.h"
#include "values/VersionData.h"

namespace gantrel {

namespace {

// A task that does not exist counts as not running.
bool Running(const DownloadTask* task) { return task && !task->IsDone(); }

}  // namespace

bool KernelFrameEngine::IsDatabaseLoading() { return KELIsDatabaseLoading(); }
void KernelFrameEngine::DatabaseIdle() { KELIdle(); }
// The leading :: picks the global function; without it the method would call itself.
void KernelFrameEngine::NetworkIdle() { ::NetworkIdle(); }
void KernelFrameEngine::SampleRunningTime() { YWUpdateRunningTime(); }
bool KernelFrameEngine::IsUpdateSearchRunning() { return Running(KELHaulmark::GetUpdateSearchTask()); }
bool KernelFrameEngine::IsAssetListDownloadRunning() { return Running(KELHaulmark::GetAssetListTask()); }
void KernelFrameEngine::CloseDatabase() { KELCloseDatabase(); }
void KernelFrameEngine::ReleaseFolderDatabases() { KELReleaseFolderDatabases(); }

}  // namespace gantrel
