/*
 * Answers what an asset's configuration tells: its description, its script and class, and whether
 * its kind is known. These all read through KELGetAssetConfig, which prefers an already loaded
 * spec to the index. A description missing from an asset that is not installed is requested
 * through a replaceable sink. Two helpers stand apart, one swapping obsolete KUIDs in a list and
 * one testing an image's alpha.
 */
#include "search/KELAssetFiles.h"

#include <atomic>
#include <string>

#include "index/AssetIndex.h"
#include "database/KELDatabase.h"
#include "service/KELDescriptionRequester.h"
#include "service/KELThumbnailRequester.h"
#include "lifecycle/KELValidateAsset.h"
#include "database/QuibbetAssetObject.h"
#include "database/AssetObjectManager.h"
#include "platform/PathScan.h"

namespace {

// The download-service client's requesters.
class ServiceRequests : public KELAssetRequestSink {
 public:
  void RequestThumbnail(const KUID& kuid) override { KELGetThumbnailRequester().Request(kuid); }
  void RequestDescription(const KUID& kuid) override { KELGetDescriptionRequester().Request(kuid); }
};

ServiceRequests gServiceRequests;
// Null means the built-in gServiceRequests. The pointer is not owned, so an installed sink must
// outlive its use here.
std::atomic<KELAssetRequestSink*> gSink{nullptr};

KELAssetRequestSink& Sink() { return KELGetAssetRequestSink(); }

// A name from a configuration that may be used below a folder: no absolute path, drive or
// substitution prefix and no ".." component.
bool IsSafeRelative(const char* value) {
  // The joined path is thrown away; "root" is just a folder to join under, and only success
  // counts.
  Brov::File::Path check;
  return value && *value && Brov::File::Path::JoinUnder(check, "root", value);
}

// The path with its last component's extension (if any) replaced by ext.
std::string WithExtension(const std::string& path, const char* ext) {
  // A dot before the last separator belongs to a folder: "a.b/c" becomes "a.b/c.gs", while
  // "a/c.txt" becomes "a/c.gs".
  const size_t slash = platform::FindLastSeparator(path);
  const size_t dot = path.find_last_of('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
  return stem + "." + ext;
}

std::string WithoutExtension(const std::string& path) {
  const size_t slash = platform::FindLastSeparator(path);
  const size_t dot = path.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
}

// An empty first value counts as absent, so the second key is then read.
std::string FirstOf(const TagContainer& config, const char* first, const char* second) {
  Brov::PString value = config.GetString(first);
  if (!value.Length()) value = config.GetString(second);
  return value.Text() ? value.Text() : "";
}

}  // namespace

KELAssetRequestSink::~KELAssetRequestSink() = default;

void KELSetAssetRequestSink(KELAssetRequestSink* sink) { gSink.store(sink); }

KELAssetRequestSink& KELGetAssetRequestSink() {
  KELAssetRequestSink* sink = gSink.load();
  return sink ? *sink : gServiceRequests;
}

TagContainer KELGetAssetConfig(KUID kuid) {
  KELDatabaseLock lock;
  AssetIndex& index = KELGetAssetIndex();
  AssetIndexRec* record = index.FindAsset(kuid);
  // The record is required even when a spec is loaded; without one the answer is an empty
  // container.
  if (!record) return TagContainer();
  if (gSpecsManager)
    if (QuibbetSpec* loaded = gSpecsManager->FindSpec(kuid)) return loaded->GetConfig();
  TagContainer config = index.GetAssetConfig(record);
  return config.IsValid() ? config : TagContainer();
}

Brov::String KELGetAssetDescription(KUID kuid) {
  KELDatabaseLock lock;
  AssetIndexRec* record = KELGetAssetIndex().FindAsset(kuid);
  if (!record) return Brov::String();
  // The record's own description wins over the configuration's.
  if (record->description.Text()[0]) return record->description;
  const TagContainer config = KELGetAssetConfig(kuid);
  const Brov::PString text = config.IsValid() ? config.GetString("description") : Brov::PString();
  // The request does not wait for an answer: this call still returns an empty text.
  if (!text.Length() && !record->IsInstalled()) Sink().RequestDescription(kuid);
  return Brov::String(text.Text() ? text.Text() : "");
}

bool KELGetAssetScript(KUID kuid, Brov::File::Path& path, Brov::PString& scriptClass) {
  path = "";
  scriptClass = Brov::PString();
  const TagContainer config = KELGetAssetConfig(kuid);
  if (config.IsNull()) return false;
  std::string script = FirstOf(config, "script", "scriptlibrary");
  if (!script.empty()) {
    // The script lies in the asset's folder: a name that could leave it is not one.
    if (!IsSafeRelative(script.c_str())) return false;
    script = WithExtension(script, "gs");
  }
  std::string name = FirstOf(config, "class", "scriptclass");
  // Without a class name the script's path serves, less its extension: "foo.txt" was turned into
  // "foo.gs" above and gives "foo".
  if (name.empty()) name = WithoutExtension(script);
  path = script.c_str();
  scriptClass = Brov::PString(name.c_str());
  return !script.empty() && !name.empty();
}

bool KELValidateAssetConfig(KUID kuid) {
  const TagContainer config = KELGetAssetConfig(kuid);
  KELValidationLibrary* library = KELGetValidationLibrary();
  if (config.IsNull() || !library) return false;
  const Brov::PString kind = config.GetString("kind");
  return library->IsKnownKind(kind.Text() ? kind.Text() : "");
}

void KELResolveObsoleteKUIDs(KUIDList& kuids) {
  const AssetIndex& index = KELGetAssetIndex();
  for (auto it = kuids.Begin(); it != kuids.End(); ++it) {
    const KUID replacement = index.GetReplacement(*it);
    // Entries are replaced in place, so the count and order stay, and two obsolete KUIDs with one
    // replacement leave it in the list twice.
    if (!replacement.IsNull() && !(replacement == *it)) *it = replacement;
  }
}

bool KELImageHasAlphaVariation(const uint8_t* pixels, int32_t length) {
  if (!pixels || length <= 0) return false;
  // Four bytes make a pixel, with alpha last. Leftover bytes are ignored: a length of 10 compares
  // pixels[7] with pixels[3] and stops. A single pixel gives false.
  const int32_t whole = length / 4;
  for (int32_t i = 1; i < whole; ++i)
    if (pixels[i * 4 + 3] != pixels[3]) return true;
  return false;
}
