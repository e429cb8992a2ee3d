#pragma once
// The program's windowing services on Qt: the dispatcher woken through the event loop, the
// timer service driven by one timer, the message-box presenter, the file choosers and the
// clipboard. Made on the user-interface thread, after the application object.
#include "app/Clipboard.h"
#include "app/FileDialogs.h"
#include "frame/Dispatcher.h"
#include "frame/TimerService.h"

#include <cstdint>
#include <memory>

class QTimer;
class QWidget;

namespace gantrel::qt {

class QtWindowing {
 public:
  // The process's services; made on first use (on the user-interface thread).
  static QtWindowing& Instance();
  ~QtWindowing();

  Dispatcher& GetDispatcher() { return dispatcher_; }
  TimerService& Timers() { return timers_; }
  // A new window id for the dispatcher and the timers.
  uint32_t NewWindowId() { return nextWindowId_++; }

 private:
  QtWindowing();
  void Reschedule();

  Dispatcher dispatcher_;
  TimerService timers_;
  std::unique_ptr<QTimer> timer_;
  uint32_t nextWindowId_ = 0x1000;
};

// Puts Qt message boxes in place for platform::ShowMessageBox; a box asked for on another
// thread is shown on the user-interface thread and the asking thread waits for the answer.
void InstallQtMessageBoxPresenter();
// The check that every box asked on the user-interface thread is asked inside a command
// (ModalLoop), whoever presents it: the Qt presenter puts it in place, and the window tests,
// whose presenters answer without a window, put it in place for the whole test program.
void InstallQuestionCheck();
// The box itself (on the user-interface thread): text under caption with the style's icon and
// buttons; answers the platform's id of the button chosen.
int ShowQtMessageBox(const char* text, const char* caption, uint32_t style);

class QtFileDialogs : public FileDialogs {
 public:
  explicit QtFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  bool OpenFiles(const FileDialogRequest& request, std::vector<std::string>& chosen) override;
  bool SaveFile(const FileDialogRequest& request, std::string& chosen) override;
  bool PickFolder(const FileDialogRequest& request, std::string& chosen) override;

 private:
  QWidget* parent_;
};

class QtClipboard : public Clipboard {
 public:
  void SetText(const std::string& text) override;
  std::string GetText() override;
};

}  // namespace gantrel::qt
