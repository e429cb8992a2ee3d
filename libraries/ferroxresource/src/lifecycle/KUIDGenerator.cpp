/*
 * Hands out new KUIDs by counting up from a base that is kept in memory and written to a settings
 * file below a data folder. Setting the folder loads the base. A request for a KUID first moves
 * the base to the current local user's numbering, then steps past KUIDs that the open index
 * already knows, writes the result and returns it. Folder, base and lock form one process-wide
 * state, and the database reaches these functions through an adapter that KELInstallKUIDGenerator
 * registers.
 */
#include "lifecycle/KUIDGenerator.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "brov/base/Rand.h"
#include "database/KELDatabase.h"
#include "tags/TagContainer.h"

namespace {

constexpr const char* kUnsetFolder = "-foobar-";

struct GeneratorState {
  // Recursive because the locked functions call each other: SetFerroxBuildPath calls ReadBaseKUID,
  // and GetNextKUID reaches SetBaseKUID through Rebase.
  std::recursive_mutex lock;
  std::string folder;
  bool folderSet = false;
  KUID base;
};

GeneratorState& State() {
  static GeneratorState* state = new GeneratorState();  // lives to the end of the process
  return *state;
}

// The file below the data folder; false before a folder was set, so that a host that never
// sets one touches nothing in its current folder.
bool FilePath(const char* name, Brov::File::Path& path) {
  GeneratorState& s = State();
  if (!s.folderSet || s.folder.empty()) return false;
  path = s.folder.c_str();
  path.AddPath(name);
  return !path.IsEmpty();
}

bool WriteBase(const char* name, const KUID& base) {
  Brov::File::Path path;
  if (!FilePath(name, path)) return false;
  TagContainer file;
  file.Create(false);
  file.SetKUID("base-kuid", base);
  return file.Write(nullptr, path);
}

int32_t VersionFor(int32_t user) { return user >= 0 ? 0 : KUID::MAX_VERSION; }

// Moves the base to the local user's numbering when the local user id changed.
void Rebase() {
  GeneratorState& s = State();
  const int32_t local = gLocalUserID.load();
  if (s.base.userid == local) return;
  // GetNextKUID steps before it returns, so the first KUID of the new numbering has content id
  // 1001 or, if that is taken, a later one.
  KUIDGenerator::SetBaseKUID(KUID(local, 1000, VersionFor(local)));
}

// Holds no state of its own, so a single object can serve both interfaces.
class GeneratorLink : public KELKUIDSource, public KELKUIDGeneratorRoot {
 public:
  KUID CreateKUID() override { return KUIDGenerator::GetNextKUID(); }
  void UpdateUserID() override { (void)KUIDGenerator::GetUserID(); }
  void SetFerroxBuildPath(const char* root) override { KUIDGenerator::SetFerroxBuildPath(root); }
};

GeneratorLink& Link() {
  static GeneratorLink link;
  return link;
}

}  // namespace

void KUIDGenerator::SetFerroxBuildPath(const char* path) {
  GeneratorState& s = State();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  // A null path becomes an empty folder, which FilePath refuses, so no file is read or written
  // then.
  s.folder = path ? path : "";
  s.folderSet = true;
  ReadBaseKUID();
}

bool KUIDGenerator::GetFerroxBuildPath(Brov::File::Path& path) {
  GeneratorState& s = State();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  if (!s.folderSet) s.folder = kUnsetFolder;
  path = s.folder.c_str();
  return true;
}

void KUIDGenerator::ReadBaseKUID() {
  GeneratorState& s = State();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  // Cleared first, so that a failed read leaves a null base and not the one of the previous
  // folder. The local user id is left alone in that case.
  s.base = KUID();
  Brov::File::Path path;
  TagContainer file;
  if (FilePath("settings/kuid.txt", path) && file.Read(nullptr, path)) s.base = file.GetAsKUID("base-kuid", KUID());
  if (!s.base.IsNull()) gLocalUserID.store(s.base.userid);
}

bool KUIDGenerator::SetBaseKUID(const KUID& kuid) {
  if (kuid.IsNull()) return false;
  GeneratorState& s = State();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  // The base and the local user id change together, or the next Rebase would see a difference and
  // restart the numbering. Both stay in force even when the write below fails and the result is
  // false.
  s.base = kuid;
  gLocalUserID.store(kuid.userid);
  return WriteBase("settings/kuid.txt", kuid);
}

int32_t KUIDGenerator::GetUserID() {
  GeneratorState& s = State();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  Rebase();
  if (s.base.IsNull()) return -1;
  const int32_t user = s.base.userid;
  // Ids from -9 to 0 are reported as -1: 7 gives 7, -2 gives -1, -10 gives -10.
  return (user > 0 || user <= -10) ? user : -1;
}

KUID KUIDGenerator::GetNextKUID() {
  // The database lock comes before the generator's own, as in every caller that holds it.
  KELDatabaseLock databaseLock(false, false);
  GeneratorState& s = State();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  Rebase();
  if (s.base.IsNull()) s.base = KUID(-2, Brov::Rand::Global().NextInt() / 2, KUID::MAX_VERSION);
  const bool checkIndex = KELIsDatabaseOpen();
  // The base is the last KUID handed out, so at least one step is always taken: from content id
  // 1000, with 1001 and 1002 in the index, the result is 1003. At INT32_MAX the base turns null,
  // which ends the loop, and the caller receives the null KUID.
  do {
    // A base read from the file may stand at the top of the range: no further step then.
    s.base = s.base.contentid == INT32_MAX ? KUID()
                                           : KUID(s.base.userid, s.base.contentid + 1, VersionFor(s.base.userid));
  } while (checkIndex && !s.base.IsNull() && KELGetAssetIndex().LookUp(s.base));
  if (!WriteBase("Settings/kuid.txt", s.base)) std::fputs("Unable to write 'Settings/kuid.txt' file.\n", stdout);
  return s.base;
}

KUID KUIDGenerator::GetBaseKUID() {
  GeneratorState& s = State();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  return s.base;
}

// Clears only the state in memory; the settings file and gLocalUserID keep their values.
void KUIDGenerator::Reset() {
  GeneratorState& s = State();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  s.folder.clear();
  s.folderSet = false;
  s.base = KUID();
}

KELKUIDSource& KUIDGenerator::Source() { return Link(); }
KELKUIDGeneratorRoot& KUIDGenerator::Root() { return Link(); }

void KELInstallKUIDGenerator() {
  KELGetAssetIndex().SetKUIDSource(&KUIDGenerator::Source());
  KELSetKUIDGeneratorRoot(&KUIDGenerator::Root());
}
