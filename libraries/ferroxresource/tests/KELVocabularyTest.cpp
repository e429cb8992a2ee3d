/*
 * Pins the vocabulary tables behind asset search and the functions that read them: region names
 * and codes, class texts, kinds, class codes, category lists and eras. Most tests run a table of
 * inputs and expected texts, with unknown and empty input among them. The last test differs in
 * that it changes process-wide tag names by loading a small interface text from a temporary
 * folder, and a guard object restores them afterwards.
 */
#include "search/KELVocabulary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "database/FerroxResourceDatabase.h"
#include "text/InterfaceTextDB.h"
#include "brov/base/files/File.h"
#include "TempFolder.h"

namespace {

TEST(KELVocabulary, TablesHaveTheirRowsAndEndRows) {
  EXPECT_STREQ(gKELRegionTable[0].code, "AD");
  EXPECT_STREQ(gKELRegionTable[KEL_GENERIC_REGION_ROW].code, "00");
  EXPECT_STREQ(gKELRegionTable[KEL_GENERIC_REGION_ROW].name, "Generic");
  // The region table has no empty end row, unlike the four tables checked below; its last row is a
  // real one.
  EXPECT_STREQ(gKELRegionTable[KEL_REGION_ROWS - 1].name, "ESP");
  for (const KELRegionRow& row : gKELRegionTable) {
    ASSERT_NE(row.name, nullptr);
    EXPECT_EQ(std::strlen(row.code), 2u) << row.name;
  }

  auto endsEmpty = [](const char* a, const char* b) { return !a[0] && !b[0]; };
  EXPECT_TRUE(endsEmpty(gKELAssetTypeTable[KEL_ASSET_TYPE_ROWS - 1].expression,
                        gKELAssetTypeTable[KEL_ASSET_TYPE_ROWS - 1].text));
  EXPECT_TRUE(endsEmpty(gKELClassTextTable[KEL_CLASS_TEXT_ROWS - 1].expression,
                        gKELClassTextTable[KEL_CLASS_TEXT_ROWS - 1].text));
  EXPECT_TRUE(endsEmpty(gKELKindTypeTable[KEL_KIND_TYPE_ROWS - 1].kind,
                        gKELKindTypeTable[KEL_KIND_TYPE_ROWS - 1].categoryClass));
  EXPECT_TRUE(endsEmpty(gKELCodeTable[KEL_CODE_ROWS - 1].classCode, gKELCodeTable[KEL_CODE_ROWS - 1].categoryClass));
  // Only the end rows are empty.
  for (int i = 0; i + 1 < KEL_ASSET_TYPE_ROWS; ++i) EXPECT_TRUE(gKELAssetTypeTable[i].text[0]) << i;
  for (int i = 0; i + 1 < KEL_CLASS_TEXT_ROWS; ++i) EXPECT_TRUE(gKELClassTextTable[i].text[0]) << i;
  for (int i = 0; i + 1 < KEL_KIND_TYPE_ROWS; ++i) EXPECT_TRUE(gKELKindTypeTable[i].kind[0]) << i;
  for (int i = 0; i + 1 < KEL_CODE_ROWS; ++i) EXPECT_TRUE(gKELCodeTable[i].classCode[0]) << i;
  // This row has an empty expression but a text, so a reader must not take an empty expression
  // alone for the end of the table. It is what gives "Misc" for lists that no other row fits.
  EXPECT_STREQ(gKELClassTextTable[KEL_CLASS_TEXT_ROWS - 2].expression, "");
  EXPECT_STREQ(gKELClassTextTable[KEL_CLASS_TEXT_ROWS - 2].text, "Misc");

  // The tables' irregularities are kept as they are.
  EXPECT_STREQ(gKELKindTypeTable[46].kind, "html-asset");
  // The code table spells this kind without the hyphen used in the kind table. Lookups by class
  // code depend on it: "htmlasset" with YH gives HT, "html-asset" gives nothing.
  bool htmlasset = false;
  for (const KELCodeRow& row : gKELCodeTable) htmlasset |= std::strcmp(row.kind, "htmlasset") == 0;
  EXPECT_TRUE(htmlasset);
  int pax = 0;
  for (const char* code : gKELKnownCategoryCodes) {
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code[0] && std::strlen(code) <= 4) << code;
    pax += std::strcmp(code, "PAX") == 0;
  }
  EXPECT_STREQ(gKELKnownCategoryCodes[0], "TYT");
  EXPECT_STREQ(gKELKnownCategoryCodes[KEL_KNOWN_CATEGORY_CODES - 1], "SCEN");
  // PAX is listed twice, so the number of rows is not the number of different codes.
  EXPECT_EQ(pax, 2);
}

TEST(KELVocabulary, Regions) {
  // Looking up by code minds case: "US" is found and "us" is not. Unknown and empty codes give an
  // empty text.
  const struct {
    const char* code;
    const char* name;
  } names[] = {{"US", "United States"}, {"USA", "United States"}, {"X", ""}, {"", ""}, {"us", ""}, {"00", "Generic"}};
  for (const auto& c : names) EXPECT_STREQ(KELGetRegionName(c.code).Text(), c.name) << c.code;

  // Looking up by name ignores case, and several spellings may lead to one code, as "gb" and
  // "Britain" do.
  const struct {
    const char* name;
    const char* code;
  } codes[] = {{"australia", "AU"}, {"RSA", "RU"}, {"Atlantis", ""}, {"gb", "UK"}, {"Britain", "UK"}, {"", ""}};
  for (const auto& c : codes) EXPECT_STREQ(KELGetRegionCode(c.name).Text(), c.code) << c.name;

  const struct {
    const char* text;
    bool valid;
  } valid[] = {{"AUS", true}, {"Au", false}, {"A", false}, {"00", true}, {"ZZ", false}};
  for (const auto& c : valid) EXPECT_EQ(KELIsValidRegionCode(c.text), c.valid) << c.text;

  KELTextSet set;
  set.Add("Generic");
  KELAppendRegionNames(set);
  // The entry already held stays first and 244 names follow it, so the count is 245 and the last
  // index 244.
  EXPECT_EQ(set.Count(), 245u);
  EXPECT_STREQ(set[0].Text(), "Generic");
  EXPECT_STREQ(set[1].Text(), "Andorra");
  EXPECT_STREQ(set[244].Text(), "Zimbabwe");
}

TEST(KELVocabulary, ClassTexts) {
  // The same function reads both tables, and the table decides what an unmatched list gives: an
  // empty text from the asset types, "Misc" from the class texts. Codes beyond those a row asks
  // for do no harm, as TX;ENV;GRND still gives "TextureEnv".
  const struct {
    const KELClassTextRow* table;
    const char* list;
    const char* text;
  } cases[] = {
      {gKELAssetTypeTable, "TX;ENV;GRND", "TextureEnv"},
      {gKELAssetTypeTable, "TX;NEV", "TextureNonEnv"},
      {gKELAssetTypeTable, "TK;BRG", "Bridge"},
      {gKELAssetTypeTable, "TR;CMP;ESPC", "Train Component"},
      {gKELAssetTypeTable, "SWT;FIXD", "Fixed Track"},
      {gKELAssetTypeTable, "", ""},
      {gKELAssetTypeTable, "ZZ", ""},
      {gKELClassTextTable, "", "Misc"},
      {gKELClassTextTable, "ZZ", "Misc"},
      {gKELClassTextTable, "TX;ENV", "TextureEnv"},
      {gKELClassTextTable, "BD;IND", "Building"},
  };
  for (const auto& c : cases) EXPECT_STREQ(KELGetClassText(c.table, c.list), c.text) << c.list;
}

TEST(KELVocabulary, KindsAndClassCodes) {
  // The type refines what the kind gives: traincar alone is TR;TV, and locomotive adds LOCO. The
  // spelling of the kind counts too, since the rows for "Bridge" give SPLN lists and the one for
  // "bridge" a TK list.
  const struct {
    const char* kind;
    const char* type;
    const char* list;
  } kinds[] = {
      {"Bridge", "road;tunnels", "SPLN;TUN"},
      {"Bridge", "road", "SPLN;BRG"},
      {"Bridge", "", "SPLN;BRG"},
      {"bridge", "Tunnels", "TK;TUN"},
      {"traincar", "locomotive", "TR;TV;LOCO"},
      {"traincar", "", "TR;TV"},
      {"groundtexture", "", "TX;ENV;GRND"},
      {"no-such-kind", "", ""},
  };
  for (const auto& c : kinds)
    EXPECT_STREQ(KELConvertAssetKindToCategoryList(c.kind, c.type).Text(), c.list) << c.kind << " " << c.type;

  // The way back from a list to a kind; a list that fits no kind gives an empty text.
  EXPECT_STREQ(KELGetKindFromCategoryList("TR;TV;LOCO").Text(), "traincar");
  EXPECT_STREQ(KELGetKindFromCategoryList("BD;IND;ACTV;FIXD").Text(), "industry");
  EXPECT_STREQ(KELGetKindFromCategoryList("ZZ").Text(), "");

  // Case does not matter in kind or code, and an empty kind still finds a row by its code, as "br"
  // shows. A code used with the wrong kind gives an empty list.
  const struct {
    const char* kind;
    const char* code;
    const char* list;
  } codes[] = {
      {"traincar", "AS", "TR;TV;TDR"},
      {"scenery", "BR", "BD;RRD"},
      {"", "br", "BD;RRD"},
      {"TRAINCAR", "xta", "TR;TV;FRT;TANK"},
      {"traincar", "FT", "FL;SCEN"},  // rows for any kind
      {"scenery", "AA", ""},
      {"htmlasset", "YH", "HT"},
      {"html-asset", "YH", ""},
      {"", "QQ", ""},
  };
  for (const auto& c : codes)
    EXPECT_STREQ(KELConvertClassCodeToCategoryList(c.kind, c.code).Text(), c.list) << c.kind << " " << c.code;
}

TEST(KELVocabulary, CategoryCodes) {
  // Empty parts and a leading "?" are accepted, a leading "-" is not. LOCO is refused although
  // class lists use it, because validity here means being among the known codes and not merely
  // having the right length.
  const struct {
    const char* list;
    bool valid;
  } cases[] = {{"BD;IND", true},  {"BD;-IND", false}, {"TRAIN", false}, {"", true},   {"BD||;TR", true},
               {"?ENV", true},    {"LOCO", false},    {"bd", false},    {"SCEN", true}};
  for (const auto& c : cases) EXPECT_EQ(KELIsValidCategoryList(c.list), c.valid) << c.list;
  EXPECT_TRUE(KELIsValidCategoryCode("TYT"));
  EXPECT_FALSE(KELIsValidCategoryCode("LOCO"));
}

TEST(KELVocabulary, Eras) {
  // Years are cut down to their decade and held between 1900 and 2000: 1955 gives 1950, 1899 gives
  // 1900 and 2010 gives 2000.
  const struct {
    unsigned int year;
    const char* text;
  } texts[] = {{1899, "1900"}, {1955, "1950"}, {1990, "1990"}, {2010, "2000"}, {0, "1900"}};
  for (const auto& c : texts) EXPECT_STREQ(KELGetEraText(c.year).Text(), c.text) << c.year;

  // A span yields each decade it touches, so "1955-1972" gives 1950, 1960 and 1970, and ends
  // outside the range are pulled in to 1900 and 2000. Two digits get a century: "60s" is 1960,
  // "05" is 2000.
  const struct {
    const char* text;
    const char* list;
  } lists[] = {
      {"1920s - 1950s", "1920;1930;1940;1950"},
      {"60s", "1960"},
      {"steam age", ""},
      {"", ""},
      {"1955-1972", "1950;1960;1970"},
      {"_1880 - 2050", "1900;1910;1920;1930;1940;1950;1960;1970;1980;1990;2000"},
      {"05", "2000"},
      {"99999999999999999999", ""},
  };
  for (const auto& c : lists) {
    // Starts with some text so that input without a usable year has to clear the list and not just
    // leave it alone.
    Brov::String list("stale");
    KELEraTextToList(c.text, list);
    EXPECT_STREQ(list.Text(), c.list) << c.text;
  }
}

// The language's tag names and the interface text are the process's: the test sets them
// aside and puts them back, so that the configurations read after it are read in English.
struct LanguageTagsKept {
  // Entry i here belongs to kept[i]; a name added to one array needs room in the other and in both
  // loops.
  Brov::PString* const names[10] = {&gKELUserNameTag, &gKELDescriptionTag, &gKELDefunctNameTag,
                                    &gKELNoNameText,  &gKELCustomText,     &gKELDefaultText,
                                    &gKELLanguageName, &gKELStringTableTag, &gKELNetworkNameDefault,
                                    &gKELNetworkProfileDefault};
  Brov::PString kept[10];
  Brov::PString textFile = gInterfaceTextFile;
  LanguageTagsKept() {
    for (int i = 0; i < 10; ++i) kept[i] = *names[i];
  }
  ~LanguageTagsKept() {
    // The text loaded by the test is dropped before the old file name returns, so it does not stay
    // in use for later tests.
    InterfaceTextDB::Shutdown();
    gInterfaceTextFile = textFile;
    for (int i = 0; i < 10; ++i) *names[i] = kept[i];
  }
};

TEST(KELVocabulary, LanguageTags) {
  const testsupport::TempFolder temp("kelvocabulary");
  const std::string& folder = temp.Path();
  ::mkdir((folder + "/data").c_str(), 0777);
  // Only three keys are given, which leaves the others to show the fallback. The stream is a
  // temporary and closes at the end of the statement, so the file is complete before the database
  // is opened.
  std::ofstream(folder + "/data/interfacetext.txt")
      << "$main_username_language \"Benutzername\"\n$main_language \"Deutsch\"\n$misc_default \"Standard\"\n";
  // Made before any global is changed, and after temp, so it is destroyed first and the text is
  // shut down while the folder object still exists. It also restores the names when an ASSERT
  // leaves the test early.
  LanguageTagsKept kept;
  FerroxResourceDatabase* data = NewResourceDatabase(Brov::PString("data"), folder.c_str());
  ASSERT_NE(data, nullptr) << "\"data\" is in use under another root";
  gInterfaceTextFile = "interfacetext.chump";
  // Drops any text loaded earlier in the process, so that the tags are read from the file written
  // above.
  InterfaceTextDB::Shutdown();

  KELInitLanguageTags();
  // The tag comes out in small letters although the file has "Benutzername", while the language
  // name keeps its capital.
  EXPECT_STREQ(gKELUserNameTag.Text(), "benutzername");
  EXPECT_STREQ(gKELLanguageName.Text(), "Deutsch");
  EXPECT_STREQ(gKELDefaultText.Text(), "Standard");
  // Keys the interface text lacks keep their names.
  EXPECT_STREQ(gKELDescriptionTag.Text(), "description");
  EXPECT_STREQ(gKELStringTableTag.Text(), "string-table");

  // The interface text is shut down before the database it was read through is released.
  InterfaceTextDB::Shutdown();
  ReleaseResourceDatabase(data);
}

}  // namespace
