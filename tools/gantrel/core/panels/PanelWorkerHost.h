#pragma once
// What a panel list's dependency worker tells the windows around it. The worker calls these on
// its own thread; the program's side posts each to the user-interface thread, so no window is
// touched from the worker.
#include <cstdint>
#include <string>

#include "values/KUID.h"

namespace gantrel {

class PanelWorkerHost {
 public:
  virtual ~PanelWorkerHost() = default;
  virtual void SetStatusText(const std::string& text) = 0;
  // The downloads dialog's state text ("SEARCHING", "IDLE").
  virtual void SetStateText(const std::string& text) = 0;
  // A message to the panel (WM_USER+0x7D: summary) or to the list (WM_USER+0x7E: new rows).
  virtual void PostToPanel(uint32_t message, intptr_t param) = 0;
  virtual void PostToList(uint32_t message, intptr_t param) = 0;
  // The row at that item index paints again; the visible row count is taken again.
  virtual void RedrawItem(int index) = 0;
  virtual void UpdateItemCount() = 0;
  virtual void RefreshInMainView(const KUID& kuid) = 0;
  // A connection problem: sound "Connection Error", the notification of that string whose
  // click opens the internet settings, status "Ready", and every panel worker held.
  virtual void ConnectionProblem(uint32_t stringId) = 0;
  // False once the list's window is gone.
  virtual bool ListWindowExists() { return true; }
};

}  // namespace gantrel
