/*
 * Checks that a failed result which nobody looks at is reported, and that looking at it keeps it
 * silent. With BROV_CHECKING set, the fixture installs a hook that turns each report into a string
 * in one shared vector; the tests let results die in inner blocks and then count the strings.
 * Without it, a single test checks that a result is no larger than its code and still compares
 * correctly.
 */
#include "brov/base/Result.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

enum class Opened : uint32_t { Ok = 0, NotFound = 1, Denied = 2 };
// Entry i describes code i + 1: Denied is 2 and its report carries the second entry's text. Ok has
// no entry, so the order here must follow the enum.
const Brov::ResultEntry openResults[] = {
    {"NotFound", "The file was not found"}, {"Denied", "Access was denied"}, {nullptr, nullptr}};
using OpenResult = Brov::ResultClass<openResults, Opened>;

OpenResult Open(Opened code) { return OpenResult(code); }

#ifdef BROV_CHECKING
std::vector<std::string>& Reports() {
  static std::vector<std::string> reports;
  return reports;
}

class ResultReports : public testing::Test {
 protected:
  void SetUp() override {
    Reports().clear();
    Brov::Result::SetReportHook([](uint32_t code, const char* name, const char* text) {
      Reports().push_back(std::to_string(code) + " " + name + ": " + text);
    });
  }
  void TearDown() override { Brov::Result::SetReportHook(nullptr); }
};


TEST_F(ResultReports, UntestedFailuresReportOnce) {
  struct Case {
    const char* what;
    Opened code;
    int test;  // 0 none, 1 Failed, 2 != Ok, 3 != the code itself, 4 the code read
    size_t reports;
  };
  const Case cases[] = {
      {"success untested", Opened::Ok, 0, 0},  {"failure untested", Opened::Denied, 0, 1},
      {"failure tested", Opened::Denied, 1, 0}, {"compared with 0", Opened::NotFound, 2, 0},
      {"compared with non-zero", Opened::NotFound, 3, 0}, {"code read", Opened::NotFound, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reports().clear();
    {
      // The result has to die at the end of this inner block, because an untested failure is
      // reported when its object ends; the count is read only after that.
      OpenResult result = Open(c.code);
      if (c.test == 1) {
        EXPECT_EQ(result.Failed(), c.code != Opened::Ok);
      } else if (c.test == 2) {
        EXPECT_TRUE(result != Opened::Ok);
      } else if (c.test == 3) {
        // Comparing a result with its own code answers false, yet it still counts as looking at
        // it.
        EXPECT_FALSE(result != c.code);
      } else if (c.test == 4) {
        EXPECT_EQ(result.Code(), static_cast<uint32_t>(c.code));
      }
    }
    EXPECT_EQ(Reports().size(), c.reports);
  }
  Reports().clear();
  { OpenResult untested(Opened::Denied); }
  // Stops the test here if nothing was reported, since the next line indexes the vector.
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "2 Denied: Access was denied");
}

TEST_F(ResultReports, PassedOnResultsReportAtMostOnce) {
  {
    OpenResult first(Opened::NotFound);
    OpenResult copy(first);
    OpenResult moved(std::move(copy));
    OpenResult assigned;
    // The same failure has now passed through four objects. One report is expected, so a copy,
    // move or assignment has to hand on the duty to be looked at instead of duplicating it.
    assigned = moved;
  }
  EXPECT_EQ(Reports().size(), 1u);
  Reports().clear();
  {
    OpenResult first(Opened::NotFound);
    OpenResult copy = first;
    EXPECT_TRUE(copy.Failed());
  }
  EXPECT_TRUE(Reports().empty());
  // A value overwritten before anybody looked at it is reported then.
  {
    OpenResult result(Opened::Denied);
    // Denied is reported during this assignment. The Ok that replaces it ends silently, so the
    // count is 1 both here and after the block.
    result = OpenResult(Opened::Ok);
    EXPECT_EQ(Reports().size(), 1u);
  }
  EXPECT_EQ(Reports().size(), 1u);
}

#else
TEST(ResultRelease, IsTheBareCode) {
  static_assert(sizeof(OpenResult) == sizeof(uint32_t));
  EXPECT_TRUE(Open(Opened::Denied).Failed());
  EXPECT_FALSE(Open(Opened::Ok).Failed());
  EXPECT_TRUE(Open(Opened::NotFound) != Opened::Denied);
}
#endif

}  // namespace
