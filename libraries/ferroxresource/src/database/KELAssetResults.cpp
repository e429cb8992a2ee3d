/*
 * Writes translated messages about assets and paths into a results log, and does nothing without a
 * log. The key is turned into a text or a fallback, and the asset, if there is one, is attached as
 * an object beside the text arguments.
 */
#include "database/KELAssetResults.h"

#include "database/KELDatabase.h"
#include "log/ResultsLog.h"
#include "properties/FerroxPropertyAssetID.h"
#include "properties/ObjectRef.h"

namespace {

// The key's text; without one the key itself followed by as many "%s" as arguments.
Brov::PString Format(const char* key, int arguments) {
  Brov::PString text = KELGetInterfaceText(key);
  // A lookup that returns the key itself also counts as missing. For key "x" and two arguments the
  // result is "x %s %s", so the arguments still show.
  if (text.Length() == 0 || text == key) {
    text = key;
    for (int i = 0; i < arguments; ++i) text += " %s";
  }
  return text;
}

ObjectRef AssetObject(const KUID& kuid) {
  auto* property = new FerroxPropertyAssetID(Brov::PString("asset-kuid"), kuid);
  ObjectRef object(property);
  // Gives up the creator's reference; the ObjectRef must already hold the property, or it would be
  // left with a deleted one.
  property->Release();
  return object;
}

}  // namespace

void KELReportAssetKey(ResultsLog* log, int32_t type, const char* key, const KUID& kuid) {
  if (!log) return;
  const Brov::PString text = kuid.GetString();
  log->AddResult(type, AssetObject(kuid), Format(key, 1).Text(), text.Text());
}

void KELReportAssetPair(ResultsLog* log, int32_t type, const char* key, const KUID& first, const KUID& second) {
  if (!log) return;
  const Brov::PString a = first.GetString(), b = second.GetString();
  // The entry is attached to the second asset, while the text names the first one first.
  log->AddResult(type, AssetObject(second), Format(key, 2).Text(), a.Text(), b.Text());
}

void KELReportPathKey(ResultsLog* log, int32_t type, const char* key, const char* path) {
  if (!log) return;
  log->AddResult(type, ObjectRef(), Format(key, 1).Text(), path ? path : "");
}

void KELReportPathKey(ResultsLog* log, int32_t type, const char* key, const char* path, const char* fallback) {
  if (!log) return;
  const Brov::PString text = KELGetInterfaceText(key);
  const bool has = text.Length() != 0 && !(text == key);
  // The fallback is passed on as it is, so it needs its own place for the path.
  log->AddResult(type, ObjectRef(), has ? text.Text() : fallback, path ? path : "");
}

void KELReportAssetFolder(ResultsLog* log, int32_t type, const char* key, const KUID& kuid, const char* folder,
                          const char* holds, const char* what, const char* fallback) {
  if (!log) return;
  const Brov::PString text = KELGetInterfaceText(key);
  const bool has = text.Length() != 0 && !(text == key);
  const Brov::PString asset = kuid.GetString();
  // The translated text and the fallback receive the same four arguments, in this order: asset,
  // folder, holds, what. Null texts become empty ones.
  log->AddResult(type, AssetObject(kuid), has ? text.Text() : fallback, asset.Text(), folder ? folder : "",
                 holds ? holds : "", what ? what : "");
}
