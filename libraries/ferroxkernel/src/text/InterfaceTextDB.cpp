/*
 * Looks up interface strings by key in one loaded tag file, held by a single instance that Init
 * creates and Shutdown deletes. The constructor reads the file name from a global, so
 * SelectLanguageFile has to run before Init to change what is loaded. Spec and scenario lookups go
 * to their own sub-containers, fetched once at load, while GetString asks the file itself.
 */
#include "text/InterfaceTextDB.h"

#include <atomic>

#include "brov/base/files/FilePath.h"
#include "log/FerroxLog.h"
#include "log/KernelAssert.h"
#include "tags/TagDatabaseFile.h"

Brov::PString gInterfaceTextFile("interfacetext.chump");

InterfaceTextDB* InterfaceTextDB::s_instance = nullptr;
bool InterfaceTextDB::m_hasInitialised = false;

namespace {
std::atomic<int> gMissesLogged{0};
constexpr const char* kDataSubst = "data";
}  // namespace

InterfaceTextDB::InterfaceTextDB() {
  const char* name = gInterfaceTextFile.Text() ? gInterfaceTextFile.Text() : "";
  // The compiled file is tried first, then the same name with a txt extension; the throw is
  // reached when both reads fail.
  if (!m_file.Read(kDataSubst, name)) {
    FerroxLog("InterfaceTextDB> failed to load compiled interfacetext file");
    Brov::File::Path text(name);
    text.SetExt("txt");
    if (!m_file.Read(kDataSubst, text)) FerroxThrow("InterfaceTextDB> Unable to read interface file '%s'", name);
  }
  m_mapText = m_file.GetSubContainer("velquin_map_text");
  m_specText = m_file.GetSubContainer("velquin_spec_text");
  m_scenarioText = m_file.GetSubContainer("scenario_text");
}

InterfaceTextDB::~InterfaceTextDB() = default;

void InterfaceTextDB::Init() {
  // Shutdown clears the pointer but not the flag, so Init after Shutdown passes and loads again;
  // the assertion fails only while an instance exists.
  FERROX_ASSERT(!m_hasInitialised || s_instance == nullptr, "InterfaceTextDB::Init> already initialised once");
  if (s_instance) return;
  m_hasInitialised = true;
  s_instance = new InterfaceTextDB();
}

void InterfaceTextDB::Shutdown() {
  delete s_instance;
  s_instance = nullptr;
}

Brov::PString InterfaceTextDB::GetString(const Brov::PString& key, bool logIfMissing) const {
  if (key.Length() == 0) return key;
  Brov::PString text = m_file.GetString(key);
  // The && order means only misses that ask for logging use up the allowance, which Shutdown does
  // not reset.
  if (text.Length() == 0 && logIfMissing && gMissesLogged.fetch_add(1) < kMaxMissLogs) {
    FerroxLog("InterfaceTextDB::GetString> Tag '%s' not found in '%s'", key.Text(),
              gInterfaceTextFile.Text() ? gInterfaceTextFile.Text() : "");
  }
  return text;
}

Brov::PString InterfaceTextDB::GetSpecText(const Brov::PString& key) const {
  if (key.Length() == 0) return key;
  Brov::PString text = m_specText.GetString(MakeTagName(key));
  // A missing or empty entry shows the key itself, whereas GetScenarioText returns the lookup
  // result unchanged.
  return text.Length() ? text : key;
}

Brov::PString InterfaceTextDB::GetScenarioText(const Brov::PString& key) const {
  if (key.Length() == 0) return key;
  return m_scenarioText.GetString(key);
}

void InterfaceTextDB::SelectLanguageFile(const char* code) {
  static const struct {
    const char* code;
    const char* file;
  } table[] = {{"DE", "interfaceGerman.chump"},  {"FR", "interfaceFrench.chump"},  {"IT", "interfaceItalian.chump"},
               {"RU", "interfaceRussian.chump"}, {"CZ", "interfaceCzech.chump"},   {"PL", "interfacePolish.chump"},
               {"ES", "interfaceSpanish.chump"}, {"CN", "interfaceChinese.chump"}, {"KR", "interfaceKorean.chump"}};
  if (!code) return;
  for (const auto& entry : table) {
    if (EqualsNoCase(code, entry.code)) {
      gInterfaceTextFile = entry.file;
      return;
    }
  }
}
