#pragma once
// The texts the program's bars show for its commands, straight from the string table: the tool
// tip of a button and the status prompt of its command. They need nothing of the command
// chain, so the frame's tool bar has them from the moment it is made.
#include "CommandAccess.h"

namespace gantrel {

class CommandTableTexts : public CommandTexts {
 public:
  // The one instance the bars share (it holds nothing, and outlives every bar).
  static CommandTableTexts& Instance();

  std::string CommandTooltip(int commandId) override;
  std::string CommandPrompt(int commandId) override;
};

}  // namespace gantrel
