#include "search/KELCategoryList.h"

#include <gtest/gtest.h>

namespace {

TEST(KELCategoryList, ExpressionsAgainstLists) {
  const struct {
    const char* list;
    const char* expression;
    bool matches;
  } cases[] = {
      {"BD;IND;ACTV", "IND", true},
      {"BD;INDX", "IND", false},
      {"BD", "bd", false},
      {"TX;ENV", "TX;-ENV", false},
      {"TX", "TX;-ENV", true},
      {"", "-ENV", true},
      {nullptr, "-ENV", true},
      {nullptr, "BD", false},
      {"TX;ENV", "", true},
      {"TR", "BD|TR", true},
      {"TR", "BD|", false},
      {"TR", "BD||XX", true},
      {"TR", "|XX", true},
      {"TX", "--TX", true},
      {"BD;;IND", "IND;;BD", true},
      {"BD|IND", "IND", false},  // a list ends at its first '|'
      {"INDX;IND", "IND", true},
      {"TR;TV;LOCO", "TR;CMP|TV;LOCO", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KELCategoryListMatches(c.list, c.expression), c.matches)
        << (c.list ? c.list : "(null)") << " / " << c.expression;
  }
}

TEST(KELCategoryList, SingleTermsStopAtTheirEnd) {
  EXPECT_TRUE(KELCategoryListHasCode("BD;IND", "IND;XX"));
  EXPECT_TRUE(KELCategoryListHasCode("BD;IND", "BD|XX"));
  EXPECT_FALSE(KELCategoryListHasCode("BD;IND", ""));
  EXPECT_FALSE(KELCategoryListHasCode("BD;IND", "|BD"));
  EXPECT_TRUE(KELCategoryListHasCode("BD;IND", "-XX"));
}

TEST(KELCategoryList, AppendMergesCodesOnce) {
  const struct {
    const char* a;
    const char* b;
    const char* merged;
  } cases[] = {
      {"BD;IND", "IND;ACTV;;BD", "BD;IND;ACTV"},
      {"", "IND;ACTV", "IND;ACTV"},
      {"BD", "", "BD"},
      {"", ";;", ""},
      {"BD", "BD;IND|XX", "BD;IND"},
  };
  for (const auto& c : cases) {
    Brov::String out;
    KELAppendCategoryList(c.a, c.b, out);
    EXPECT_STREQ(out.Text(), c.merged) << c.a << " + " << c.b;
  }
  // The target may be the first list.
  Brov::String list("BD");
  KELAppendCategoryList(list, "TR", list);
  EXPECT_STREQ(list.Text(), "BD;TR");
}

TEST(KELCategoryList, TextToKeywords) {
  const struct {
    const char* text;
    const char* keywords;
  } cases[] = {
      {"Big Boy ", "big;boy;"},
      {"  (Steam) loco_2", "steam;loco;2"},
      {"", ""},
      {"A,'B'\"C\"|d\te\r\nF", "a;b;c;d;e;f"},
      {"Über-Lok", "Über-lok"},
  };
  for (const auto& c : cases) {
    Brov::String out("stale");
    KELTextToKeywordList(c.text, out);
    EXPECT_STREQ(out.Text(), c.keywords) << c.text;
  }
}

TEST(KELCategoryList, FirstCode) {
  EXPECT_STREQ(KELFirstCategoryCode("TR;TV").Text(), "TR");
  EXPECT_STREQ(KELFirstCategoryCode("SS|RT").Text(), "SS");
  EXPECT_STREQ(KELFirstCategoryCode("").Text(), "");
  EXPECT_STREQ(KELFirstCategoryCode(nullptr).Text(), "");
}

}  // namespace
