#pragma once
// Hands a file, folder or web address to the desktop, which opens it with the program the user
// chose for it. The opener is a program (its words as the settings give them, the program
// first); the target is passed as one argument of its own, never through a shell.
#include <string>
#include <vector>

namespace platform {

// Starts opener + target without waiting (the child is reaped when it ends). False when the
// opener is empty, the target is empty, or the program could not start.
bool OpenWithDesktop(const std::vector<std::string>& opener, const std::string& target);

}  // namespace platform
