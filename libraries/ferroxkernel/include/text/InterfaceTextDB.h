#pragma once
// The process-wide table of user-visible texts: message keys to the texts of the user's
// language, read once from a tag-container file in the simulator's data folder.
#include "brov/base/PString.h"
#include "tags/TagContainer.h"

// The interface-text file name below "data"; the program sets it from the language.
extern Brov::PString gInterfaceTextFile;

class InterfaceTextDB {
 public:
  // Most "not found" lines logged per process.
  static constexpr int kMaxMissLogs = 10;

  virtual ~InterfaceTextDB();

  static void Init();
  static void Shutdown();
  static InterfaceTextDB* Get() { return s_instance; }

  Brov::PString GetString(const Brov::PString& key, bool logIfMissing) const;
  Brov::PString GetSpecText(const Brov::PString& key) const;
  Brov::PString GetScenarioText(const Brov::PString& key) const;

  static void SelectLanguageFile(const char* code);

 private:
  InterfaceTextDB();

  TagContainer m_file;
  TagContainer m_mapText;
  TagContainer m_specText;
  TagContainer m_scenarioText;

  static InterfaceTextDB* s_instance;
  static bool m_hasInitialised;
};
