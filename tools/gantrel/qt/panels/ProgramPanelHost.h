#pragma once
// The running program's activity panel host: a CCtrlHomePanel over the application object,
// registered with the application as its panel host and its search, and let go again when it
// goes.
class QWidget;

namespace gantrel {
class CGantrelApp;
}

namespace gantrel::qt {

QWidget* MakeProgramPanelHost(CGantrelApp& app, QWidget* parent);

}  // namespace gantrel::qt
