#pragma once
// The vertex-program registry and manager. Modules hand their built-in vertex-program packages
// to RegisterBuiltInPrograms at start-up, before any display exists; the registry reads each
// package's header and keeps one record per name it records (the package's own name when the
// header gives one, then every program). The texts are not copied: callers pass built-in data
// that lives until the process ends.
#include <cstdint>

#include "brov/PString.h"
#include "brov/Result.h"

namespace Brov {

class VertexProgramManager {
 public:
  enum Results {
    RES_OK = 0,
    RES_UNKNOWN = 1,
    RES_NOT_FOUND = 2,
    RES_ALREADY_REGISTERED = 3,
    RES_NO_DATABASE = 4,
    RES_RESTORE_FAILED = 5,
    RES_COMPILE_FAILURE = 6,
    RES_NOT_SUPPORTED = 7,
    RES_UNKNOWN_FAILURE = 8,
  };
  static const ResultEntry kResults[];

  // One record of the program list.
  struct ProgramRecord {
    PString package;   // name the package was registered under
    PString program;   // a name the package's header records
    const char* text;  // the whole package text, as the caller passed it
  };

  static constexpr uint32_t kPackageBuckets = 97;
  static constexpr uint32_t kListStep = 128;

  // Registers a package under name; a name already registered is ignored, and a package whose
  // header has a syntax error is not registered (a later call under that name tries again).
  static void RegisterBuiltInPrograms(const PString& name, const char* text);

  // The program list in registration order, its length and its capacity.
  static const ProgramRecord* GetPrograms();
  static uint32_t GetProgramCount();
  static uint32_t GetProgramCapacity();
  static bool IsPackageRegistered(const PString& name);
  static uint32_t GetPackageCount();
  // Drops every registration with its names (done at exit).
  static void ReleaseBuiltInPrograms();
};

}  // namespace Brov
