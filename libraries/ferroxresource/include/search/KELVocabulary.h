#pragma once
// The asset vocabulary: the constant tables that turn the words assets describe themselves with
// (region, era, kind, old class code) into codes and back, and the names the views show for them.
// The tables are built before the program starts and never change; look-ups walk them in order and
// need no lock. The language-dependent tag names change once, in KELInitLanguageTags.
#include <cstdint>

#include "brov/base/FastDynamicArray.h"
#include "brov/base/PString.h"
#include "brov/base/String.h"

struct KELRegionRow {
  const char* code;  // two characters, compared exactly
  const char* name;
};

// A row of the asset-type and class-text tables: the row applies to a category-class list that
// its expression matches; among those the highest priority wins, the earliest of equals.
struct KELClassTextRow {
  const char* expression;
  const char* text;
  int32_t priority;
};

struct KELKindTypeRow {
  const char* kind;           // lower case
  const char* typeCondition;  // lower case; empty for any type
  const char* categoryClass;
};

struct KELCodeRow {
  const char* kind;  // empty for any kind
  const char* classCode;
  const char* categoryClass;
};

// Country codes with their names, then "00" Generic, then further names for codes already listed.
constexpr int KEL_REGION_ROWS = 264;
constexpr int KEL_GENERIC_REGION_ROW = 244;  // zero-based row of "00" Generic
// Row counts with the empty end row.
constexpr int KEL_ASSET_TYPE_ROWS = 35;
constexpr int KEL_CLASS_TEXT_ROWS = 27;
constexpr int KEL_KIND_TYPE_ROWS = 51;
constexpr int KEL_CODE_ROWS = 162;
constexpr int KEL_KNOWN_CATEGORY_CODES = 109;

extern const KELRegionRow gKELRegionTable[KEL_REGION_ROWS];
extern const KELClassTextRow gKELAssetTypeTable[KEL_ASSET_TYPE_ROWS];
extern const KELClassTextRow gKELClassTextTable[KEL_CLASS_TEXT_ROWS];
extern const KELKindTypeRow gKELKindTypeTable[KEL_KIND_TYPE_ROWS];
extern const KELCodeRow gKELCodeTable[KEL_CODE_ROWS];
extern const char* const gKELKnownCategoryCodes[KEL_KNOWN_CATEGORY_CODES];

using KELTextSet = Brov::FastDynamicArray<Brov::PString, 64>;

// The name of the first row whose code is the text's first two characters; empty for a shorter
// text or an unknown code.
Brov::String KELGetRegionName(const char* code);
// The code of the first row whose name equals the text ignoring case; empty when none.
Brov::String KELGetRegionCode(const char* name);
// At least two characters, the first two being the code of some row.
bool KELIsValidRegionCode(const char* text);
// Adds the names of the rows up to and including "00" Generic, in table order, skipping names the
// set holds.
void KELAppendRegionNames(KELTextSet& names);

// The text of the best row of table (gKELAssetTypeTable or gKELClassTextTable) for a category-class
// list; "" when no row matches. The text lives as long as the program.
const char* KELGetClassText(const KELClassTextRow* table, const char* categoryClass);
// The category class of a kind (and its type words, "road;tunnels"); empty when the kind has none.
Brov::String KELConvertAssetKindToCategoryList(const Brov::PString& kind, const Brov::PString& type);
// The kind of the first kind-type row whose category class, as an expression, matches the list.
Brov::String KELGetKindFromCategoryList(const char* categoryClass);
// The category class of an old class code, for a kind or (kind empty) for any kind; duplicate codes
// resolve to their first row.
Brov::String KELConvertClassCodeToCategoryList(const char* kind, const char* classCode);
bool KELIsValidCategoryCode(const char* code);
// Every code between ';' and '|' is empty or a known code of at most four characters.
bool KELIsValidCategoryList(const char* list);

// The decade of a year as a text, from "1900" (and before) to "2000" (and after).
Brov::String KELGetEraText(unsigned int year);
// The decades that a free era text ("1920s - 1950s", "60s", "1955-1972") spans, as a code list.
void KELEraTextToList(const char* text, Brov::String& list);

// Tag names read from asset configurations and texts of the user's language. They hold English
// defaults until KELInitLanguageTags replaces them from the interface text.
extern Brov::PString gKELUserNameTag;          // "username"
extern Brov::PString gKELDescriptionTag;       // "description"
extern Brov::PString gKELDefunctNameTag;       // "name"
extern Brov::PString gKELNoNameText;           // empty
extern Brov::PString gKELCustomText;           // empty
extern Brov::PString gKELDefaultText;          // empty
extern Brov::PString gKELLanguageName;         // "english"
extern Brov::PString gKELStringTableTag;       // "string-table"
extern Brov::PString gKELNetworkNameDefault;   // empty
extern Brov::PString gKELNetworkProfileDefault;  // empty
// Loads the interface text when needed and sets the names above from it.
void KELInitLanguageTags();
