#pragma once
// Small windows with one line of text shown while the program is busy (the database
// connecting, the program shutting down), identified by the callers' small ids. Each message
// is a window of the user-interface thread, owned by the table: only Hide closes it.
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace gantrel {

// A shown message; destroying it closes its window.
class CriticalMessageWindow {
 public:
  virtual ~CriticalMessageWindow() = default;
};

using CriticalMessageFactory = std::function<std::unique_ptr<CriticalMessageWindow>(const std::string& text)>;

class CriticalMessageThread {
 public:
  // The windowing layer makes the windows; without a factory nothing is shown.
  static void SetFactory(CriticalMessageFactory factory);
  // Shows the message unless one with that id is shown.
  static void Show(int id, const std::string& text);
  // Closes the message with that id; nothing when there is none.
  static void Hide(int id);
  static bool IsShown(int id);
  // Closes every message (the program's end).
  static void HideAll();

 private:
  static std::map<int, std::unique_ptr<CriticalMessageWindow>>& Table();
  static CriticalMessageFactory& Factory();
};

}  // namespace gantrel
