#pragma once
// The object a program creates first: its name, command line, instance and window, and the
// start-up options it fills when initialised.
#include "brov/base/Options.h"
#include "brov/base/String.h"

namespace Brov {

// The engine's version texts (log banner, fault report).
const char* GetVersion();
const char* GetBuild();
const char* GetSubBuild();

// Parsed first, before every other option source.
extern const char* const kDefaultOptions;

class OS {
 public:
  // The command line is kept as a pointer and must outlive the object; the name is copied.
  OS(const char* name, const char* commandLine, void* instance = nullptr, void* window = nullptr);
  ~OS();
  OS(const OS&) = delete;
  OS& operator=(const OS&) = delete;

  // Fills the options, in order: the default string, the environment and option files of the
  // program, its command line. Runs under the engine's guards; false when that failed.
  bool Init();

  // The program's OS object (the latest one alive), or null before it exists.
  static OS* Get();

  Options* GetOptions() { return options_; }
  const String& GetName() const { return name_; }
  const char* GetCommandLine() const { return commandLine_; }
  void* GetInstance() const { return instance_; }
  void* GetWindow() const { return window_; }
  void SetWindow(void* window) { window_ = window; }

 private:
  static int InitOptions(void* os);

  void* instance_;
  unsigned int reserved_ = 0;
  const char* commandLine_;
  Options* options_;
  void* window_;
  String name_;
};

}  // namespace Brov
