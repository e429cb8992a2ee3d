#pragma once
// What the settings dialog's pages share: where their file choosers come from (the desktop's,
// or a script in tests).
#include <QWidget>

namespace gantrel {
class FileDialogs;
}

namespace gantrel::qt {

// The choosers the settings pages use; null means the desktop's own, parented to `parent`.
FileDialogs*& SettingsFileDialogsOverride();
// Runs `work` with the chooser in force.
template <typename Work>
auto WithSettingsFileDialogs(QWidget* parent, Work work);

}  // namespace gantrel::qt

#include "app/FileDialogs.h"
#include "frame/QtWindowing.h"

namespace gantrel::qt {
template <typename Work>
auto WithSettingsFileDialogs(QWidget* parent, Work work) {
  if (FileDialogs* scripted = SettingsFileDialogsOverride()) return work(*scripted);
  QtFileDialogs dialogs(parent);
  return work(static_cast<FileDialogs&>(dialogs));
}
}  // namespace gantrel::qt
