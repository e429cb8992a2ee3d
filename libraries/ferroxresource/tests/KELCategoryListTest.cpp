#include "search/KELCategoryList.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "search/KELCategoryListBuilder.h"

namespace {

// The merge as a walk: each code of b searched for along the list built so far. The reference the
// keyed merge must equal.
std::string WalkedAppend(const std::string& a, const std::string& b) {
  std::string out(a);
  const char* p = b.c_str();
  while (*p && *p != '|') {
    while (*p == ';') ++p;
    if (*p == 0 || *p == '|') break;
    const char* code = p;
    while (*p && *p != ';' && *p != '|') ++p;
    if (!KELCategoryListHasCode(out.c_str(), code)) {
      if (!out.empty()) out += ';';
      out.append(code, static_cast<size_t>(p - code));
    }
  }
  return out;
}

std::string Appended(const std::string& a, const std::string& b) {
  Brov::String out("stale");
  KELAppendCategoryList(a.c_str(), b.c_str(), out);
  return out.Text();
}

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

// What a code counts as held, as the term test of an expression reads it.
TEST(KELCategoryList, AppendHeldCodesAsTermsRead) {
  const struct {
    const char* a;
    const char* b;
    const char* merged;
  } cases[] = {
      // Codes compare byte for byte: case counts.
      {"BD", "bd;Bd;BD", "BD;bd;Bd"},
      {"big;boy", "Big;BOY;big", "big;boy;Big;BOY"},
      // A negated code is held when the code after its dashes is not.
      {"BD", "-BD", "BD;-BD"},
      {"BD", "-XX", "BD"},
      {"BD", "-BD;-BD", "BD;-BD;-BD"},  // "-BD" is asked as "BD" each time
      {"BD", "--BD;--XX;--XX", "BD;--XX;--XX"},
      {"BD", "---BD", "BD;---BD"},
      {"", "-XX;XX;-XX", "XX;-XX"},
      // Only dashes: at the end, or before '|', odd counts are held; before ';' the empty code is
      // asked for.
      {"BD", "-", "BD"},
      {"BD", "--", "BD;--"},
      {"BD", "-|XX", "BD"},
      {"BD", "--|XX", "BD;--"},
      {"BD", "-;XX", "BD;XX"},  // no empty code: "-" is held
      {"BD;", "-;XX", "BD;;-;XX"},  // an empty code: "-" is not held
      {"BD;;IND", "--;--", "BD;;IND;--"},
      {"", "-;XX", "-;XX"},
      {"", "--;XX", "XX"},
      // A list holds only the codes before its first '|': what comes after is appended again.
      {"BD|XX", "XX;BD;XX", "BD|XX;XX;XX"},
      {"|BD", "BD;BD", "|BD;BD;BD"},
      {"|BD", "-;--", "|BD;-;--"},
      {"BD|", "TR;TR", "BD|;TR;TR"},
      // An empty list holds the empty code until a code is appended.
      {";", "--;TR;--", ";;TR;--"},
      {"", "TR;TR;;TR", "TR"},
      {"", "TR;-;XX", "TR;XX"},
      // Codes read to the first '|' of the second list.
      {"", "|TR", ""},
      {"TR", ";;;|;;BD", "TR"},
      {"A;B", "B;C;A;C;D|A;E", "A;B;C;D"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Appended(c.a, c.b), c.merged) << c.a << " + " << c.b;
    EXPECT_EQ(WalkedAppend(c.a, c.b), c.merged) << c.a << " + " << c.b;
  }
}

// Random lists over a few letters, dashes and separators meet every case above in every order;
// each merge, and a chain of merges through one builder, must equal the walk.
TEST(KELCategoryList, AppendEqualsTheWalkOnRandomLists) {
  std::mt19937 random(20240611);
  const char alphabet[] = {'a', 'A', 'b', '-', '-', ';', ';', ';', '|'};
  auto randomList = [&](int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += alphabet[random() % sizeof alphabet];
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string a = randomList(static_cast<int>(random() % 9));
    const std::string b = randomList(static_cast<int>(random() % 14));
    ASSERT_EQ(Appended(a, b), WalkedAppend(a, b)) << "\"" << a << "\" + \"" << b << "\"";
  }
  for (int round = 0; round < 300; ++round) {
    const std::string a = randomList(static_cast<int>(random() % 6));
    KELCategoryListBuilder builder(a.c_str());
    std::string walked = a;
    for (int step = 0; step < 6; ++step) {
      const std::string b = randomList(static_cast<int>(random() % 10));
      builder.Append(b.c_str());
      walked = WalkedAppend(walked, b);
      ASSERT_EQ(builder.Text(), walked) << "\"" << a << "\", step " << step << " \"" << b << "\"";
    }
  }
}

// A long name's words, or many region tags: thousands of codes, most of them repeats, in one list
// and appended one by one.
TEST(KELCategoryList, AppendManyCodesWithRepeats) {
  std::mt19937 random(7);
  std::string words;
  for (int i = 0; i < 6000; ++i) {
    if (i) words += ';';
    const unsigned n = random() % 1500;
    words += (n % 3 == 0 ? "W" : "w") + std::to_string(n);
    if (n % 97 == 0) words += ";-w" + std::to_string(n / 2);
  }
  const std::string keywords = "w1;w2;;W3;w4";
  const std::string merged = Appended(keywords, words);
  EXPECT_EQ(merged, WalkedAppend(keywords, words));
  EXPECT_EQ(merged.rfind("w1;w2;;W3;w4;", 0), 0u);

  KELCategoryListBuilder builder(nullptr);
  std::string walked;
  size_t from = 0;
  for (int i = 0; i < 2000; ++i) {
    const size_t to = words.find(';', from);
    const std::string code = words.substr(from, to == std::string::npos ? std::string::npos : to - from);
    builder.Append(code.c_str());
    walked = WalkedAppend(walked, code);
    if (to == std::string::npos) break;
    from = to + 1;
  }
  EXPECT_EQ(builder.Text(), walked);
  EXPECT_STREQ(builder.ToString().Text(), walked.c_str());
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
