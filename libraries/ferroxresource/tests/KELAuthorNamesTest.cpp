#include "search/KELAuthorNames.h"

#include <gtest/gtest.h>

#include <string>

#include "text/TextCompare.h"

namespace {

// Answers as the profile table does, with one known profile.
struct FakeProfiles : KELAuthorDirectory {
  Brov::PString GetAuthorName(int32_t id) override {
    if (id == 0) return "-";
    if (id == -2) return "unknown";
    if (id < 0) return "Velquin";
    if (id == 77) return "Ann";
    return ("#" + std::to_string(id)).c_str();
  }
  int32_t GetUserID(const char* name) override { return CompareTextNoCase(name, "Ann") == 0 ? 77 : 0; }
};

// The directory of the process (the profile table, once a database has opened) is set aside
// for the test and put back after it.
struct AuthorNamesTest : ::testing::Test {
  KELAuthorDirectory* installed = KELGetAuthorDirectory();
  void SetUp() override { KELSetAuthorDirectory(nullptr); }
  void TearDown() override { KELSetAuthorDirectory(installed); }
};

TEST_F(AuthorNamesTest, ForwardToTheProfiles) {
  Brov::PString name;
  EXPECT_FALSE(KELGetAuthorName(77, name));  // no profile table
  int32_t id = 5;
  EXPECT_FALSE(KELGetAuthorID(Brov::PString("Ann"), id));
  EXPECT_EQ(id, 0);

  FakeProfiles profiles;
  KELSetAuthorDirectory(&profiles);
  struct NameRow {
    int32_t id;
    const char* name;
  };
  for (const NameRow& row : {NameRow{0, "-"}, NameRow{-2, "unknown"}, NameRow{-5, "Velquin"}, NameRow{77, "Ann"},
                             NameRow{1234, "#1234"}}) {
    SCOPED_TRACE(row.id);
    EXPECT_TRUE(KELGetAuthorName(row.id, name));
    EXPECT_STREQ(name.Text(), row.name);
  }
  struct IdRow {
    const char* name;
    int32_t id;
  };
  for (const IdRow& row : {IdRow{"#1234", 1234}, IdRow{"#0", 0}, IdRow{"ANN", 77}, IdRow{"", 0}, IdRow{"Bob", 0},
                           IdRow{"#x", 0}, IdRow{"#99999999999", 0}}) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(KELGetAuthorID(Brov::PString(row.name), id), row.id != 0);
    EXPECT_EQ(id, row.id);
  }
}

}  // namespace
