#pragma once
// The vertex-program registry and manager. Modules hand their built-in vertex-program packages
// to RegisterBuiltInPrograms at start-up, before any display exists; the registry reads each
// package's header and keeps one record per name it records (the package's own name when the
// header gives one, then every program). The texts are not copied: callers pass built-in data
// that lives until the process ends.
#include <cstdint>
#include <map>
#include <string>

#include "brov/base/PString.h"
#include "brov/base/Result.h"

namespace Brov {

class Display;
class VertexProgram;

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
  using Result = ResultClass<kResults, Results>;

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

  // One define: every occurrence of name in the program's code becomes value.
  struct Define {
    const char* name;
    const char* value;
  };

  // The display's manager; registers the engine's own skinning package.
  explicit VertexProgramManager(Display* display);
  // Releases the programs it made (their users may still hold references).
  ~VertexProgramManager();
  VertexProgramManager(const VertexProgramManager&) = delete;
  VertexProgramManager& operator=(const VertexProgramManager&) = delete;

  // The program name of package (an empty package: any package, the first registered) with
  // the defines applied; on success *out holds a reference for the caller. The same program
  // with the same defines gives the same object. RES_NOT_SUPPORTED when the display cannot use
  // vertex programs, RES_NOT_FOUND for an unknown name, RES_COMPILE_FAILURE when the package's
  // code does not build.
  Result FindVertexProgram(VertexProgram** out, const PString& package, const PString& name, const Define* defines,
                           uint32_t defineCount);
  uint32_t GetMadeCount() const { return static_cast<uint32_t>(made_.size()); }

 private:
  Display* display_;
  std::map<std::string, VertexProgram*> made_;  // by package, name and defines
};

}  // namespace Brov
