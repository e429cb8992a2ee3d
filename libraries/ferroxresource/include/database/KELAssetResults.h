#pragma once
// The asset operations' entries in a caller's results log: a message key's interface text used
// as a format, with the asset's KUID text (and the asset as context), or with a path.
#include <cstdint>

#include "values/KUID.h"

class ResultsLog;

// Nothing is added without a log.
void KELReportAssetKey(ResultsLog* log, int32_t type, const char* key, const KUID& kuid);
// Two KUID texts (first, then second); the context is the second asset.
void KELReportAssetPair(ResultsLog* log, int32_t type, const char* key, const KUID& first, const KUID& second);
// A path as the argument and no context.
void KELReportPathKey(ResultsLog* log, int32_t type, const char* key, const char* path);
// The same for a key that the simulator's interface texts may not have: `fallback` (a format with
// one "%s") is the text where they have none.
void KELReportPathKey(ResultsLog* log, int32_t type, const char* key, const char* path, const char* fallback);
// An asset and one of its folders: the KUID text, the folder, what the folder holds and what was
// not done to it (four "%s"), with the asset as context; `fallback` is the text where the
// interface texts have none.
void KELReportAssetFolder(ResultsLog* log, int32_t type, const char* key, const KUID& kuid, const char* folder,
                          const char* holds, const char* what, const char* fallback);
