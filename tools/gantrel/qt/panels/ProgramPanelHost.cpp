#include "ProgramPanelHost.h"

#include "CCtrlHomePanel.h"
#include "PanelHostServices.h"
#include "app/CGantrelApp.h"

#include <QObject>

namespace gantrel::qt {

QWidget* MakeProgramPanelHost(CGantrelApp& app, QWidget* parent) {
  auto* host = new CCtrlHomePanel(std::make_unique<AppPanelHostServices>(app), parent);
  HomePanelAccess* asPanel = host;
  SearchAccess* asSearch = host;
  app.SetHomePanel(asPanel);
  app.SetSearch(asSearch);
  // The application asks nothing more of a host that went (it set both, so both go).
  QObject::connect(host, &QObject::destroyed, [&app, asPanel] {
    if (app.GetHomePanel() != asPanel) return;
    app.SetHomePanel(nullptr);
    app.SetSearch(nullptr);
  });
  return host;
}

}  // namespace gantrel::qt
