#pragma once
// What the application asks of the main frame when it acts on a request.
#include <string>

namespace gantrel {

class FrameAccess {
 public:
  virtual ~FrameAccess() = default;
  // Opens a package or archive; true when something was done.
  virtual bool OpenFile(const std::string& path) = 0;
  // Shows the results window titled by string `titleId` when it holds a row.
  virtual void ShowResults(int mode, int titleId) = 0;
  // Acts on a request of the download service's web pages.
  virtual void HandleWebRequest(const std::string& request) = 0;
  // Restores the frame when it is minimised and brings it to the foreground.
  virtual void RestoreAndRaise() = 0;
};

}  // namespace gantrel
