/*
 * Checks how numbered texts from stringtable.txt become messages, above all texts with conversions
 * such as %n that have to come out as plain characters. Both tests write their table into the
 * fixture's template folder before Start, then compare finished text. The first calls the
 * formatting functions directly; the second reaches them through a CreateContainer call that fails
 * and reads the entry left in the message list.
 */
#include "MessageText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Container.h"
#include "OvelTestSupport.h"

namespace {

using OvelLib::FormatMessage;
using OvelLib::MessageText;

using oveltest::Text;

TEST(MessageText, TemplateTextsAreFilledOnlyWithTypedArgumentsAndNeverRunAsFormats) {
  oveltest::OvelFixture fixture;
  oveltest::WriteFile(fixture.Templates("stringtable.txt"),
                      "0 \"%s is %d years\"\n"
                      "1 \"%n%s%s%s\"\n"
                      "2 \"100%% sure %s\"\n"
                      "3 \"%d of %s\"\n"
                      "4 \"%g and %5.1f\"\n"
                      "5 \"%x%X %c\"\n");
  ASSERT_TRUE(fixture.Start());
  EXPECT_EQ(Text(MessageText(2)), "100%% sure %s");  // unformatted
  EXPECT_EQ(Text(FormatMessage(2, {})), "100%% sure %s");
  struct Case {
    int n;
    std::vector<ResultArgument> arguments;
    const char* expected;
  } cases[] = {
      {0, {"Tom", 42}, "Tom is 42 years"},
      {1, {"x"}, "%nx%s%s"},                    // "%n" and the conversions past the arguments stay
      {2, {"me"}, "100% sure me"},
      {3, {"many", "cars"}, "%d of many"},      // a text for a number stays, its argument used up
      {4, {2.5, 3.25}, "2.5 and   3.3"},  // ties round away from zero
      {5, {255u, 10, 'A'}, "ffA A"},
      {6, {"past the table"}, ""},
      {-1, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // The braced argument list has a length fixed in the source, so the vector's size picks the
    // call. An empty vector goes to MessageText, which leaves "%%" doubled, and the default branch
    // reads three elements, so a case may not hold more.
    const Brov::PString out = c.arguments.empty() ? MessageText(c.n) : [&] {
      switch (c.arguments.size()) {
        case 1: return FormatMessage(c.n, {c.arguments[0]});
        case 2: return FormatMessage(c.n, {c.arguments[0], c.arguments[1]});
        default: return FormatMessage(c.n, {c.arguments[0], c.arguments[1], c.arguments[2]});
      }
    }();
    EXPECT_EQ(Text(out), c.expected);
  }
}

TEST(MessageText, AnElementTypeWithoutTemplateIsReportedWithAHostileTextSafely) {
  oveltest::OvelFixture fixture;
  oveltest::WriteFile(fixture.Templates("stringtable.txt"), oveltest::SmallStringTable());
  std::string table;
  // Rows 0 to 109 are empty and row 110, the text for an unknown element type, holds the
  // conversions. This write replaces the table written above.
  for (int n = 0; n < 111; ++n) table += std::to_string(n) + (n == 110 ? " \"%n%s%s%s\"\n" : " \"\"\n");
  oveltest::WriteFile(fixture.Templates("stringtable.txt"), table);
  ASSERT_TRUE(fixture.Start());
  fixture.Messages().SetEcho(false);
  OvelLib::Container parent;
  EXPECT_EQ(parent.CreateContainer("child", &parent, "no-such-type", 0, TagContainer()), nullptr);
  ASSERT_EQ(fixture.Messages().GetEntries().size(), 1u);
  EXPECT_EQ(Text(fixture.Messages().GetEntries()[0]->message), "%nno-such-type%s%s");
  EXPECT_EQ(fixture.Messages().GetEntries()[0]->container, &parent);
}

}  // namespace
