/*
 * Passes each text query on to the free function of the same name.
 */
#include "CommandTableTexts.h"

#include "CommandTable.h"

namespace gantrel {

CommandTableTexts& CommandTableTexts::Instance() {
  static CommandTableTexts texts;
  return texts;
}

// Without the namespace qualifier the call would find this member and recurse.
std::string CommandTableTexts::CommandTooltip(int commandId) { return gantrel::CommandTooltip(commandId); }

std::string CommandTableTexts::CommandPrompt(int commandId) { return gantrel::CommandPrompt(commandId); }

}  // namespace gantrel
