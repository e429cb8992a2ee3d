#pragma once
// The application object's side of the frame's commands: its link of the command chain (About
// and the three selection commands of the Edit menu), and the part of the commands' host that
// the application answers (the signed-in user, log-in, the panels' workers, the "noupdate"
// switch, the download service's asset list, the asset database's file queries). The frame
// derives its host from AppCommandHost and adds the windows.
#include "CommandRouter.h"
#include "DatabaseAssetFiles.h"
#include "FrameCommands.h"

namespace gantrel {

class CGantrelApp;

class ApplicationCommands : public CommandTarget {
 public:
  explicit ApplicationCommands(CGantrelApp& app) : app_(app) {}
  bool Handles(int id) const override;
  void OnUpdate(int, CommandUI&) override {}
  // About and the selection commands change no asset.
  void OnCommand(int id, ChangedAssets& changed) override;

 private:
  CGantrelApp& app_;
};

class AppCommandHost : public FrameCommandHost {
 public:
  explicit AppCommandHost(CGantrelApp& app) : app_(app) {}
  AssetFileQueries& Files() override { return files_; }
  int GetUserId() override;
  void AutoLogIn() override;
  void ReleasePanelWorkers() override;
  bool NoUpdate() override;
  void RequestAssetUpdate() override;

 protected:
  CGantrelApp& app_;

 private:
  DatabaseAssetFiles files_;
};

}  // namespace gantrel
