/*
 * Covers the library's life cycle and its kind lookup through the public entry points. The
 * singletons do not exist before Init, a failed Init leaves the message list behind, and Shutdown
 * removes what is there, after which Init can run again. The other tests start the library on a
 * temporary folder and check which kinds it knows and that messages reach standard output.
 */
#include "OvelLib.h"

#include <gtest/gtest.h>

#include "DataManager.h"
#include "ErrorHandler.h"
#include "MessageText.h"
#include "OvelTestSupport.h"

namespace {

TEST(OvelLib, BeforeASuccessfulInitEveryEntryPointAnswersFalseOrDoesNothing) {
  oveltest::OvelFixture fixture;
  TagContainer config;
  // A kind that is known once the library runs, so the false answers below come from the missing
  // start and not from the kind.
  config.SetString("kind", "bridge");
  EXPECT_FALSE(OvelLib::IsStarted());
  EXPECT_FALSE(OvelLib::IsKnownKind(config));
  EXPECT_EQ(OvelLib::DataManager::Instance(), nullptr);
  EXPECT_EQ(OvelLib::MessageText(125).Text(), nullptr);
  OvelLib::Shutdown();  // nothing to stop

  // A missing folder: false; the message list stays until Shutdown deletes it.
  EXPECT_FALSE(OvelLib::Init((fixture.TemplateFolder() + "/missing").c_str(), {}));
  EXPECT_FALSE(OvelLib::IsStarted());
  EXPECT_FALSE(OvelLib::IsKnownKind(config));
  EXPECT_NE(OvelLib::ErrorHandler::Instance(), nullptr);
  OvelLib::Shutdown();
  EXPECT_EQ(OvelLib::ErrorHandler::Instance(), nullptr);

  ASSERT_TRUE(fixture.Start());
  EXPECT_TRUE(OvelLib::IsStarted());
  EXPECT_TRUE(OvelLib::IsKnownKind(config));
  OvelLib::Shutdown();
  EXPECT_FALSE(OvelLib::IsStarted());
  EXPECT_EQ(OvelLib::DataManager::Instance(), nullptr);
  EXPECT_EQ(OvelLib::ErrorHandler::Instance(), nullptr);
}

TEST(OvelLib, KnownKindsAreTheKindListsLowerCasedAndBridge) {
  oveltest::OvelFixture fixture;
  // Written before Start, with mixed case on purpose. "Bridge" is not listed, yet is expected to
  // be known.
  oveltest::WriteFile(fixture.Templates("newFormTemplate.txt"), "Scenery\ntrack\n");
  ASSERT_TRUE(fixture.Start());
  struct Case {
    const char* kind;  // null: no "kind" tag
    bool known;
  } cases[] = {{"scenery", true}, {"SCENERY", true}, {"Track", true},  {"Bridge", true},
               {"traincar", false}, {"", false},    {nullptr, false}};
  for (const Case& c : cases) {
    TagContainer config;
    // Keeps the configuration non-empty in the case without a "kind" tag.
    config.SetString("username", "x");
    if (c.kind) config.SetString("kind", c.kind);
    EXPECT_EQ(OvelLib::IsKnownKind(config), c.known) << (c.kind ? c.kind : "(none)");
  }
}

TEST(OvelLib, InitSwitchesTheEchoOn) {
  oveltest::OvelFixture fixture;
  ASSERT_TRUE(fixture.Start());
  ::testing::internal::CaptureStdout();
  // The "W: " in front is text 126 of the small string table.
  OvelLib::ErrorHandler::Instance()->AddWarning("w");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "W: w\n");
}

}  // namespace
