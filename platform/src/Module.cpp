/*
 * Loads shared libraries, finds their symbols and tells which file holds an address or the
 * program, all through the system's loader and /proc. The program's own handle is opened once and
 * shared, so FreeModule leaves it open.
 */
#include "platform/Module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace platform {

namespace {
void* ProgramHandle() {
  static void* handle = dlopen(nullptr, RTLD_NOW);
  return handle;
}
}  // namespace

void* LoadModule(const char* path) {
  if (!path || !*path) return nullptr;
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* LoadModule(const char* path, std::string& error) {
  error.clear();
  if (!path || !*path) {
    error = "no module path";
    return nullptr;
  }
  // Clears any earlier error, so the text read below belongs to this dlopen.
  dlerror();
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* text = dlerror();
    error = text ? text : "unable to load";
  }
  return module;
}

void* ProgramModule() { return ProgramHandle(); }

void FreeModule(void* module) {
  if (module && module != ProgramHandle()) dlclose(module);
}

void* FindSymbol(void* module, const char* name) {
  if (!module || !name) return nullptr;
  return dlsym(module, name);
}

std::string ModuleFileOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return std::string();
  char resolved[PATH_MAX];
  // Gives an absolute path without links; when that fails, the loader's own name is returned.
  if (realpath(info.dli_fname, resolved)) return resolved;
  return info.dli_fname;
}

std::string ProgramFile() {
  char buffer[PATH_MAX];
  // readlink adds no ending zero, so one byte is kept back for it.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return std::string();
  buffer[n] = 0;
  return buffer;
}

}  // namespace platform
