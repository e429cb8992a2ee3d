/*
 * Checks one asset folder, in an archive or not, with a validation library registered as a
 * process-wide pointer. KELValidateAsset finds the configuration file, has the library validate it
 * into a container and export that, then judges by the export and by the errors the log has
 * gained.
 */
#include "lifecycle/KELValidateAsset.h"

#include <atomic>
#include <string>

#include "files/RootPath.h"
#include "log/FerroxLog.h"
#include "log/ResultsLog.h"
#include "platform/PathScan.h"

namespace {

std::atomic<KELValidationLibrary*> gLibrary{nullptr};

std::string JoinPath(const char* folder, const char* name) {
  std::string path(folder ? folder : "");
  if (!path.empty() && !platform::EndsWithSeparator(path)) path += '/';
  return path + name;
}

}  // namespace

KELValidationLibrary::~KELValidationLibrary() = default;

// Only the pointer is kept and nothing here deletes the library, so it must stay alive for as long
// as it is registered.
void KELSetValidationLibrary(KELValidationLibrary* library) { gLibrary.store(library); }

KELValidationLibrary* KELGetValidationLibrary() { return gLibrary.load(); }

bool KELValidateAsset(const Brov::PString& archiveName, const char* folder, ResultsLog& log) {
  // The log may already hold errors from earlier work, so only the growth counts: 3 errors before
  // and 3 after can pass, 4 after fails.
  const int32_t errorsBefore = log.ErrorCount();
  const char* archive = archiveName.Text() && archiveName.Text()[0] ? archiveName.Text() : nullptr;
  const char* configName = "config.txt";
  std::string configPath = JoinPath(folder, configName);
  // config.txt wins when both files exist; with neither, the check fails without a log entry.
  if (!KELExists(archive ? archive : "", configPath.c_str())) {
    configName = "config.chump";
    configPath = JoinPath(folder, configName);
    if (!KELExists(archive ? archive : "", configPath.c_str())) return false;
  }
  KELValidationLibrary* library = gLibrary.load();
  if (!library) {
    FerroxLog("KELValidateAsset> validation library not started");
    return false;
  }
  OvelLib::Container* container = library->CreateContainer();
  library->SetAssetFolder(archive, folder ? folder : "", configName);
  // An export that fails fails the check, whether or not it logged an error.
  bool exported = true;
  if (container && library->ValidateAsset(archive, configPath.c_str(), log, *container))
    exported = library->ExportContainer(*container, log);
  library->ReleaseMeshes();
  library->SetMeshesLoaded(false);
  if (container) library->DestroyContainer(container);
  return exported && log.ErrorCount() == errorsBefore;
}
