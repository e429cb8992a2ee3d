#pragma once
// Loading code modules (shared objects) and looking up what they export.
#include <string>

namespace platform {

// Loads the shared object at path (the path is used as given: callers pass absolute paths so
// that no search through other folders takes place). Null when it cannot be loaded.
void* LoadModule(const char* path);
// The same; when it fails, error receives the loader's text.
void* LoadModule(const char* path, std::string& error);
// The handle of the program itself: its exports and those of the libraries it was started
// with. Never freed.
void* ProgramModule();
// Releases a handle from LoadModule; the program's handle and null are ignored.
void FreeModule(void* module);
// The address of an exported symbol, or null.
void* FindSymbol(void* module, const char* name);
// The full path of the file (program or shared object) that holds the given code or data
// address; empty when unknown.
std::string ModuleFileOf(const void* address);
// The full path of the running program; empty when unknown.
std::string ProgramFile();

}  // namespace platform
