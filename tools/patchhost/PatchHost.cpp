// patchhost: a small stand-in for the outside patch tool. It loads the patch plug-in from the
// path given, calls one of its exports with the texts given (unchanged) and prints the result;
// the plug-in's log lines appear on the standard error stream.
//
//   patchhost MODULE name
//   patchhost MODULE diff NAME OLDROOT NEWROOT PATCHDIR
//   patchhost MODULE patch NAME ROOT PATCHDIR
//
// Exit status: 0 for true, 1 for false, 2 for a usage error, a module that does not load or a
// missing export.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Module.h"

namespace {

using NameFunction = const char* (*)();
using DiffFunction = bool (*)(const char*, const char*, const char*, const char*);
using PatchFunction = bool (*)(const char*, const char*, const char*);

int Usage() {
  std::fprintf(stderr,
               "usage: patchhost MODULE name | diff NAME OLDROOT NEWROOT PATCHDIR | patch NAME ROOT PATCHDIR\n");
  return 2;
}

// The export, or null with a message.
void* Export(void* module, const char* name) {
  void* symbol = platform::FindSymbol(module, name);
  if (!symbol) std::fprintf(stderr, "patchhost: the module has no export %s\n", name);
  return symbol;
}

int Run(void* module, const char* command, int argc, char** argv) {
  if (std::strcmp(command, "name") == 0 && argc == 0) {
    auto getName = reinterpret_cast<NameFunction>(Export(module, "GetName"));
    if (!getName) return 2;
    const char* name = getName();
    std::printf("%s\n", name ? name : "");
    return 0;
  }
  bool result = false;
  if (std::strcmp(command, "diff") == 0 && argc == 4) {
    auto diff = reinterpret_cast<DiffFunction>(Export(module, "Diff"));
    if (!diff) return 2;
    result = diff(argv[0], argv[1], argv[2], argv[3]);
  } else if (std::strcmp(command, "patch") == 0 && argc == 3) {
    auto patch = reinterpret_cast<PatchFunction>(Export(module, "Patch"));
    if (!patch) return 2;
    result = patch(argv[0], argv[1], argv[2]);
  } else {
    return Usage();
  }
  std::printf("%s\n", result ? "true" : "false");
  return result ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const char* command = argv[2];
  if (std::strcmp(command, "name") != 0 && std::strcmp(command, "diff") != 0 && std::strcmp(command, "patch") != 0)
    return Usage();
  // The module is loaded from the path given; a bare name means the current folder, never a
  // search through the loader's folders.
  std::string path = argv[1];
  if (path.find('/') == std::string::npos) path = "./" + path;
  std::string error;
  void* module = platform::LoadModule(path.c_str(), error);
  if (!module) {
    std::fprintf(stderr, "patchhost: %s\n", error.c_str());
    return 2;
  }
  const int status = Run(module, command, argc - 3, argv + 3);
  std::fflush(stdout);
  platform::FreeModule(module);
  return status;
}
