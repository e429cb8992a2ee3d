#pragma once
// Questions about one asset and changes to its attributes, over the process's asset index. Each
// call finds the record by KUID; a KUID the index lacks is never an error: getters give a fixed
// answer (false, the empty text, -1 for a size, 255 for a rating, the null KUID) and setters do
// nothing. Reads hold the database lock shared, changes exclusive; a change marks the index
// changed with its change kind so that the writer saves it.
#include <cstdint>

#include "KELAssetInfo.h"
#include "brov/base/PString.h"
#include "brov/base/String.h"
#include "values/KUID.h"

class AssetIndexRec;

// The summary a list row shows; for a KUID the index lacks, a fresh summary and false.
bool KELGetAssetInfo(KUID kuid, KELAssetInfo& info);
// The same for a caller that holds KELDatabaseLock already (rows filled in batches, one hold a
// batch).
bool KELGetAssetInfoHeld(KUID kuid, KELAssetInfo& info);
// The number of records in the index's sorted array.
uint32_t KELGetAssetCount();

bool KELIsAssetInstalled(KUID kuid);
bool KELIsAssetBroken(KUID kuid);
bool KELIsAssetEnabled(KUID kuid);
// Not built in, and made by this installation's user.
bool KELIsAssetWritableCustomContent(KUID kuid);
bool KELGetAssetUserFlag(KUID kuid);
bool KELGetAssetSpareFlag(KUID kuid);
KUID KELGetAssetMapKUID(KUID kuid);

Brov::String KELGetAssetDisplayName(KUID kuid);
// Takes the lock exclusively.
Brov::String KELGetAssetKeywords(KUID kuid);
Brov::String KELGetAssetFirstKeyword(KUID kuid);
Brov::String KELGetAssetRegion(KUID kuid);
Brov::String KELGetAssetRegionName(KUID kuid);
Brov::String KELGetAssetEra(KUID kuid);
Brov::String KELGetAssetType(KUID kuid);
int32_t KELGetAssetSize(KUID kuid);
uint8_t KELGetAssetLocalRating(KUID kuid);

// The class text of a record ("Misc" at worst); the caller holds the lock.
const char* KELGetRecordClassKey(const AssetIndexRec* record);

void KELSetAssetEnabled(KUID kuid, bool enabled);
// Marks the index changed, so the mark is saved like any other change.
void KELSetAssetUserFlag(KUID kuid, bool flag);
// Stores the size only where it is not counted yet (-1); marks change kind 2 either way.
void KELSetAssetSize(KUID kuid, int32_t size);
void KELSetAssetDescription(KUID kuid, const Brov::String& text);
// Ratings above 5 are ignored.
void KELSetAssetLocalRating(KUID kuid, uint8_t rating);
void KELSetAssetDisplayName(KUID kuid, const Brov::String& text);
void KELSetAssetKeywords(KUID kuid, const Brov::String& text);

// Every record's search words, one text tag per record named by its KUID, as the text file
// "KeywordsDump.dat" in the database root.
bool KELWriteKeywordsDump();
// Stores each tag's text as the keywords of the record its name names; false when the file does
// not read.
bool KELReadKeywordsDump(const char* path);

// out = path; true when the file exists, or for a ".texture" path when its ".texture.txt" does.
bool KELTextureFileExists(const Brov::PString& archiveName, const char* path, Brov::PString& out);
