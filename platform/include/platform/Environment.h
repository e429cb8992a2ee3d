#pragma once
// The process environment as the engine reads it: Windows names ignore case, so a name
// that has no exact match is looked up again without regard to case.
namespace platform {

// The value of the variable, or null when it is not set.
const char* GetEnvironment(const char* name);

}  // namespace platform
