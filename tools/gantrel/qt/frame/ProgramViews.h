#pragma once
// The program's two panes of the main window: the activity panel host on the left and the main
// asset view on the right, and what the frame asks of them (connecting, the timer steps, the
// tabs, closing). The frame reaches them only through FrameViews.
#include <QWidget>
#include <functional>

namespace gantrel {
class CGantrelApp;
}

namespace gantrel::qt {

// Makes the activity panel host in the frame's splitter; the host registers itself with the
// application (SetHomePanel). Until set, the program's CCtrlHomePanel (MakeProgramPanelHost).
std::function<QWidget*(QWidget* parent)>& PanelHostMaker();

// Makes the frame take its panes from here: the panel host above and a CCtrlHomeView.
void InstallProgramViews(CGantrelApp& app);

}  // namespace gantrel::qt
