/*
 * Answers vocabulary questions by scanning static tables: region names and codes, class texts,
 * asset kinds, class codes, category codes and era decades. Each lookup walks its table from the
 * front and the first matching row wins, so row order matters; only the class text lookup ranks
 * rows by priority. A lookup that finds nothing returns empty text rather than failing. The tag
 * names and default texts are shared globals that keep their initial values until
 * KELInitLanguageTags replaces them from the interface text.
 */
#include "search/KELVocabulary.h"

#include <cstring>
#include <string>

#include "brov/base/AnsiString.h"
#include "log/FerroxEx.h"
#include "log/FerroxLog.h"
#include "search/KELCategoryList.h"
#include "text/InterfaceTextDB.h"
#include "text/TextCompare.h"

Brov::PString gKELUserNameTag("username");
Brov::PString gKELDescriptionTag("description");
Brov::PString gKELDefunctNameTag("name");
Brov::PString gKELNoNameText;
Brov::PString gKELCustomText;
Brov::PString gKELDefaultText;
Brov::PString gKELLanguageName("english");
Brov::PString gKELStringTableTag("string-table");
Brov::PString gKELNetworkNameDefault;
Brov::PString gKELNetworkProfileDefault;

namespace {

const char* TextOf(const Brov::PString& text) { return text.Text() ? text.Text() : ""; }

// Folds ASCII letters only; other bytes, such as those of UTF-8 sequences, pass through unchanged
// and the locale plays no part.
std::string LowerCase(const char* text) {
  std::string out(text ? text : "");
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool EqualNoCase(const char* a, const char* b) { return CompareTextNoCase(a, b) == 0; }

}  // namespace

// Compares exactly two characters, case-sensitively, and ignores whatever follows them. Testing
// code[0] before code[1] keeps a one-character string from being read past its terminator.
Brov::String KELGetRegionName(const char* code) {
  if (!code || !code[0] || !code[1]) return Brov::String();
  for (const KELRegionRow& row : gKELRegionTable)
    if (row.code[0] == code[0] && row.code[1] == code[1]) return Brov::String(row.name);
  return Brov::String();
}

Brov::String KELGetRegionCode(const char* name) {
  if (!name) return Brov::String();
  // Names match without regard to case, unlike codes. The explicit length takes just the two code
  // characters from the row.
  for (const KELRegionRow& row : gKELRegionTable)
    if (EqualNoCase(row.name, name)) return Brov::String(row.code, 2);
  return Brov::String();
}

bool KELIsValidRegionCode(const char* text) {
  if (!text || !text[0] || !text[1]) return false;
  for (const KELRegionRow& row : gKELRegionTable)
    if (row.code[0] == text[0] && row.code[1] == text[1]) return true;
  return false;
}

void KELAppendRegionNames(KELTextSet& names) {
  // The bound is inclusive, so the generic region's row is added too. Names already in the set are
  // skipped.
  for (int i = 0; i <= KEL_GENERIC_REGION_ROW; ++i) {
    const Brov::PString name(gKELRegionTable[i].name);
    if (names.Find(name) == names.End()) names.Add(name);
  }
}

// Picks the matching row with the highest priority; on a tie the earlier row stays, because the
// comparison is strict. The result points into the table or at a literal, so the caller must not
// free it.
const char* KELGetClassText(const KELClassTextRow* table, const char* categoryClass) {
  if (!table) return "";
  const char* best = "";
  int32_t bestPriority = -10000;
  // The end row has empty texts; an empty expression elsewhere is a real catch-all row.
  for (const KELClassTextRow* row = table; row->text[0]; ++row) {
    if (row->priority > bestPriority && KELCategoryListMatches(categoryClass, row->expression)) {
      best = row->text;
      bestPriority = row->priority;
    }
  }
  return best;
}

// Kind and type are lowercased first and the kind is then compared exactly, so a table row can
// match only if its kind is written in lower case.
Brov::String KELConvertAssetKindToCategoryList(const Brov::PString& kind, const Brov::PString& type) {
  const std::string lowerKind = LowerCase(TextOf(kind));
  const std::string lowerType = LowerCase(TextOf(type));
  for (const KELKindTypeRow& row : gKELKindTypeTable) {
    if (!row.kind[0]) break;
    if (lowerKind != row.kind) continue;
    // An empty condition accepts every type, so rows with a condition must precede the
    // unconditional row of the same kind or they are never reached.
    if (!row.typeCondition[0] || KELCategoryListMatches(lowerType.c_str(), row.typeCondition))
      return Brov::String(row.categoryClass);
  }
  return Brov::String();
}

// The reverse lookup ignores the type condition: where several rows match the category list, the
// first one gives the kind.
Brov::String KELGetKindFromCategoryList(const char* categoryClass) {
  for (const KELKindTypeRow& row : gKELKindTypeTable) {
    if (!row.kind[0]) break;
    if (KELCategoryListMatches(categoryClass, row.categoryClass)) return Brov::String(row.kind);
  }
  return Brov::String();
}

Brov::String KELConvertClassCodeToCategoryList(const char* kind, const char* classCode) {
  if (!classCode) return Brov::String();
  const bool anyKind = !kind || !kind[0];
  for (const KELCodeRow& row : gKELCodeTable) {
    if (!row.classCode[0]) break;
    // An empty kind is a wildcard on both sides: a caller without a kind searches all rows, and a
    // row without one serves every kind.
    if (!anyKind && row.kind[0] && !EqualNoCase(row.kind, kind)) continue;
    if (EqualNoCase(row.classCode, classCode)) return Brov::String(row.categoryClass);
  }
  return Brov::String();
}

bool KELIsValidCategoryCode(const char* code) {
  if (!code) return false;
  for (const char* known : gKELKnownCategoryCodes)
    if (std::strcmp(known, code) == 0) return true;
  return false;
}

// Codes are separated by ';' or '|'. A null or empty list is valid, and so are empty items, as in
// "A;;B" when A and B are known codes.
bool KELIsValidCategoryList(const char* list) {
  if (!list) return true;
  const char* p = list;
  while (*p) {
    const char* start = p;
    while (*p && *p != ';' && *p != '|') ++p;
    const size_t n = static_cast<size_t>(p - start);
    // Rejecting longer codes here also keeps the copy below within its buffer of four characters
    // and a terminator.
    if (n > 4) return false;
    if (n > 0) {
      char code[5];
      std::memcpy(code, start, n);
      code[n] = 0;
      if (!KELIsValidCategoryCode(code)) return false;
    }
    if (*p) ++p;
  }
  return true;
}

// Rounds down to the decade and clamps to 1900 through 2000: 1987 gives "1980", 1850 gives "1900"
// and 2015 gives "2000".
Brov::String KELGetEraText(unsigned int year) {
  const unsigned int decade = year / 10 * 10;
  if (decade <= 1900) return Brov::String("1900");
  if (decade >= 2000) return Brov::String("2000");
  Brov::AnsiString text;
  text.Setf("%u", decade);
  return text;
}

// Reads years or decades separated by spaces, underscores or a dash and lists every decade between
// the smallest and largest. Reading stops at the first other character, keeping what was found so
// far.
void KELEraTextToList(const char* text, Brov::String& list) {
  list = Brov::String();
  if (!text || !*text) return;
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '_'; };
  // Starting values for the minimum and maximum search. If no number is read, low stays above high
  // and the final loop adds nothing.
  unsigned int low = 10000;
  unsigned int high = 0;
  const char* p = text;
  while (*p) {
    while (isSpace(*p)) ++p;
    if (*p < '0' || *p > '9') break;
    unsigned int n = 0;
    while (*p >= '0' && *p <= '9') {
      // Only years matter; a longer run of digits stays far above the last decade.
      if (n < 100000) n = n * 10 + static_cast<unsigned int>(*p - '0');
      ++p;
    }
    // Expands short years: 5 becomes 2005 and 50 becomes 1950. Thus "50s-70s" gives 1950 and 1970,
    // and the list receives 1950, 1960 and 1970.
    if (n < 30)
      n += 2000;
    else if (n < 100)
      n += 1900;
    else if (n < 1000)
      n += 2000;
    if (n < low) low = n;
    if (n > high) high = n;
    if (*p == 's') ++p;
    while (isSpace(*p)) ++p;
    if (*p == '-') ++p;
  }
  if (low < 1900) low = 1900;
  if (high > 2000) high = 2000;
  // Step by whole decades from the decade of the first year, so that the decade of the last
  // year is reached even when the first year is not a multiple of ten.
  for (unsigned int year = low / 10 * 10; year <= high; year += 10) {
    const Brov::String era = KELGetEraText(year);
    Brov::String merged;
    KELAppendCategoryList(list, era, merged);
    list = merged;
  }
}

void KELInitLanguageTags() {
  try {
    if (!InterfaceTextDB::Get()) InterfaceTextDB::Init();
  } catch (const FerroxEx&) {
    // The globals are untouched at this point, so lookups go on with their initial values.
    FerroxLog("KELInitLanguageTags> interface text not available; keeping the default tag names");
    return;
  }
  const InterfaceTextDB* db = InterfaceTextDB::Get();
  if (!db) return;
  struct Tag {
    const char* key;
    Brov::PString* name;
    // Whether the text is lowercased before it is stored.
    bool lower;
  };
  const Tag tags[] = {
      {"$main_username_language", &gKELUserNameTag, true},
      {"$main_description_language", &gKELDescriptionTag, true},
      {"$main_defunct_name_language", &gKELDefunctNameTag, true},
      {"$misc_noname", &gKELNoNameText, true},
      {"$misc_custom", &gKELCustomText, true},
      {"$misc_default", &gKELDefaultText, false},
      {"$main_language", &gKELLanguageName, false},
      {"$main_stringtable_language", &gKELStringTableTag, true},
      {"$nwmp_name_default", &gKELNetworkNameDefault, false},
      {"$nwmp_profile_default", &gKELNetworkProfileDefault, false},
  };
  for (const Tag& tag : tags) {
    const Brov::PString text = db->GetString(tag.key, true);
    // A key the interface text lacks keeps the name it had: an empty tag name would stop the
    // configurations' names from being found at all.
    if (text.Length() == 0) continue;
    *tag.name = tag.lower ? Brov::PString(LowerCase(text.Text()).c_str()) : text;
  }
}
