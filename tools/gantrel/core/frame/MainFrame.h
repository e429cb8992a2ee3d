#pragma once
// What start-up and shutdown need of the program's main frame, and the factory that makes it.
// The window itself lives with the windows (qt/); it registers its maker here so that the
// application object can create it without knowing the toolkit. Without a registered maker
// start-up cannot create a frame and ends there.
#include "FrameAccess.h"
#include "app/SingleInstance.h"

#include <functional>
#include <memory>

namespace gantrel {

class CGantrelApp;

// Later starts of the program reach the frame as a SecondInstanceReceiver once start-up made
// it the shared main window.
class MainFrame : public FrameAccess, public SecondInstanceReceiver {
 public:
  // Loads the frame's window (its bars, client and menus); the result is not acted on.
  virtual bool LoadFrame() = 0;
  // Lays the frame out for its first showing and connects the views (see the frame).
  virtual void RestoreLayout() = 0;
  // Installs the owner-drawn menus' hook on the user-interface thread.
  virtual void InstallMenus() = 0;
  // Hides the frame; it shows itself once the main view has its first results.
  virtual void Hide() = 0;
  // Gives the keyboard focus to the main asset list.
  virtual void FocusAssetList() = 0;
};

// Makes the main frame for the application; null when it cannot be created. The application
// owns the frame and destroys it at exit, after it stopped listening for later starts.
using MainFrameFactory = std::function<std::unique_ptr<MainFrame>(CGantrelApp& app)>;

// Registers the process's frame maker (an empty one unregisters); the last one set is used.
void SetMainFrameFactory(MainFrameFactory factory);
// The registered maker; empty when none is.
const MainFrameFactory& GetMainFrameFactory();

}  // namespace gantrel
