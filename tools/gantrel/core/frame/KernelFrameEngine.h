#pragma once
// The frame's periodic and closing work on the process's asset database, download-service
// client and network layer.
#include "FrameNeighbours.h"

namespace gantrel {

class KernelFrameEngine : public FrameEngine {
 public:
  bool IsDatabaseLoading() override;
  void DatabaseIdle() override;
  void NetworkIdle() override;
  void SampleRunningTime() override;
  bool IsUpdateSearchRunning() override;
  bool IsAssetListDownloadRunning() override;
  void CloseDatabase() override;
  void ReleaseFolderDatabases() override;
};

}  // namespace gantrel
