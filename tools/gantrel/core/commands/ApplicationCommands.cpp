/*
 * Passes the frame's commands and questions on to the application object, the asset list request
 * going to the download service class instead.
 */
#include "ApplicationCommands.h"

#include "CommandIds.h"
#include "app/CGantrelApp.h"
#include "service/KELHaulmark.h"

namespace gantrel {

bool ApplicationCommands::Handles(int id) const {
  return id == cmd::About || id == cmd::SelectAll || id == cmd::SelectNone || id == cmd::InvertSelection;
}

// The id is not checked again here, so callers are expected to ask Handles first.
void ApplicationCommands::OnCommand(int id, ChangedAssets&) { app_.OnCommand(static_cast<uint32_t>(id)); }

int AppCommandHost::GetUserId() { return CGantrelApp::GetUserId(); }
void AppCommandHost::AutoLogIn() { app_.AutoLogIn(); }
void AppCommandHost::ReleasePanelWorkers() { app_.ReleasePanelWorkers(); }
bool AppCommandHost::NoUpdate() { return app_.IsNoUpdate(); }
void AppCommandHost::RequestAssetUpdate() { KELHaulmark::RequestAssetUpdate(); }

}  // namespace gantrel
