#pragma once
// What the bars ask of the program's command table: each command's state (enabled, checked,
// text), its tooltip and its status prompt.
#include <string>

namespace gantrel {

// The state a command's update sets on a bar item or menu entry.
class CommandUI {
 public:
  virtual ~CommandUI() = default;
  virtual void Enable(bool on) = 0;
  virtual void SetCheck(int state) = 0;  // 0 clear, 1 checked, 2 indeterminate
  virtual void SetRadio(bool on) = 0;
  virtual void SetText(const std::string& text) = 0;
};

class CommandStates {
 public:
  virtual ~CommandStates() = default;
  // Applies the command's rules to `ui`; false when nothing handles the command.
  virtual bool UpdateCommand(int commandId, CommandUI& ui) = 0;
};

class CommandTexts {
 public:
  virtual ~CommandTexts() = default;
  // The command's tooltip; empty when it has none.
  virtual std::string CommandTooltip(int commandId) = 0;
  // The line the status bar shows while the command's button is under the pointer; empty when
  // it has none.
  virtual std::string CommandPrompt(int commandId) = 0;
};

}  // namespace gantrel
