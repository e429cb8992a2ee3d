#pragma once
// How the program makes its main window: the application's frame maker builds a CWndMain
// over the process's asset database and network layer, the application object, the views and
// the frame resources of the command table.
#include "CWndMain.h"

#include <functional>

namespace gantrel::qt {

// The command table's main menu and tool bar, with the program's own images.
FrameResources DefaultResources();
// Registers the maker with the application (see MainFrame.h).
void RegisterMainWindowFactory();
// Where the frame takes its menu, menu images and tool bar from; until set, a frame with
// only File and Exit and no tool-bar buttons.
void SetFrameResourcesSource(std::function<FrameResources()> source);
// Where it takes its two panes and what the frame asks of the views; until set, empty panes
// whose stand-in shows the frame at the first periodic step.
void SetFrameViewsSource(std::function<FrameViewFactories()> factories, std::function<FrameViews*()> views);

}  // namespace gantrel::qt
