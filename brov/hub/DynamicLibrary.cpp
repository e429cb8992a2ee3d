/*
 * Owns one loaded module at a time: loading another or destroying the object frees the previous
 * one.
 */
#include "brov/hub/DynamicLibrary.h"

#include "platform/Module.h"

namespace Brov {

DynamicLibrary::~DynamicLibrary() { Unload(); }

bool DynamicLibrary::Load(const char* path) {
  Unload();
  handle_ = platform::LoadModule(path);
  return handle_ != nullptr;
}

void DynamicLibrary::Unload() {
  if (handle_) platform::FreeModule(handle_);
  handle_ = nullptr;
}

bool DynamicLibrary::GetSymbol(void** out, const char* name) {
  void* address = platform::FindSymbol(handle_, name);
  // Written on failure too, so the caller then sees null.
  if (out) *out = address;
  return address != nullptr;
}

}  // namespace Brov
