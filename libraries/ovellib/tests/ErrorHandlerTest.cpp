#include "ErrorHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Container.h"
#include "OvelTestSupport.h"
#include "Tag.h"
#include "log/LogChannel.h"
#include "log/ResultsLog.h"

namespace {

using OvelLib::Container;
using OvelLib::ErrorEntry;
using OvelLib::ErrorHandler;
using OvelLib::Tag;

class ErrorHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixture.Start());
    fixture.Messages().SetEcho(false);
  }
  oveltest::OvelFixture fixture;
};

TEST_F(ErrorHandlerTest, DuplicatesAreSkippedPerObjectAndPlainOnesAcrossTheList) {
  ErrorHandler& list = fixture.Messages();
  Container a, b;
  Tag tag(0, &a, "t");
  EXPECT_TRUE(list.AddError("same", &a));
  EXPECT_TRUE(list.AddError("same", &b));
  EXPECT_FALSE(list.AddError("same", &a));
  EXPECT_FALSE(list.AddWarning("same", &a));  // the severity does not make it new
  EXPECT_TRUE(list.AddWarning("tagged", &tag));
  EXPECT_FALSE(list.AddError("tagged"));  // plain: compared with every entry
  EXPECT_TRUE(list.AddNote("plain"));
  ASSERT_EQ(list.GetEntries().size(), 4u);
  const ErrorEntry& first = *list.GetEntries()[0];
  EXPECT_EQ(first.container, &a);
  EXPECT_EQ(first.tag, nullptr);
  EXPECT_EQ(first.severity, 3);
  EXPECT_EQ(list.GetEntries()[2]->tag, &tag);
  EXPECT_EQ(list.GetEntries()[2]->severity, 2);
  EXPECT_FALSE(list.IsNewMessage("tagged"));
  EXPECT_TRUE(list.IsNewMessage("other"));
  EXPECT_TRUE(list.TraceContainer("x", &a));
  EXPECT_TRUE(list.TraceTag("x", &tag));
  EXPECT_EQ(list.GetEntries().size(), 4u);
}

TEST_F(ErrorHandlerTest, EchoPrintsThePrefixThenTheTextAndTheEntryKeepsTheText) {
  ErrorHandler& list = fixture.Messages();
  list.SetEcho(true);
  ::testing::internal::CaptureStdout();
  list.AddError("x");
  list.AddWarning("y");
  list.AddNote("z");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "E: x\nW: y\nN: z\n");
  ASSERT_EQ(list.GetEntries().size(), 3u);
  EXPECT_STREQ(list.GetEntries()[0]->message.Text(), "x");
}

std::vector<std::string>& LoggedLines() {
  static std::vector<std::string> lines;
  return lines;
}

TEST_F(ErrorHandlerTest, TheEchoIsKeptInTheEngineLogToo) {
  // A program started from the desktop shows no standard output: the log keeps the echo.
  LoggedLines().clear();
  const Ferrox::LogChannelHook previous = Ferrox::SetLogChannelHook([](const char* channel, int level, const char* text) {
    LoggedLines().push_back(std::string(channel) + " " + std::to_string(level) + " " + text);
  });
  ErrorHandler& list = fixture.Messages();
  list.SetEcho(true);
  ::testing::internal::CaptureStdout();
  list.AddError("x");
  list.AddNote("z");
  list.SetEcho(false);
  list.AddWarning("quiet");
  ::testing::internal::GetCapturedStdout();
  Ferrox::SetLogChannelHook(previous);
  EXPECT_EQ(LoggedLines(), (std::vector<std::string>{"OvelLib 2 E: x", "OvelLib 2 N: z"}));
}

TEST_F(ErrorHandlerTest, DestroyedTagsAndContainersTakeExactlyTheirEntries) {
  ErrorHandler& list = fixture.Messages();
  auto* owner = new Container;
  Container other;
  auto* tag = new Tag(0, owner, "t");
  list.AddError("of tag", tag);
  list.AddError("of owner", owner);
  list.AddError("of other", &other);
  list.AddWarning("plain");
  delete tag;
  ASSERT_EQ(list.GetEntries().size(), 3u);
  EXPECT_STREQ(list.GetEntries()[0]->message.Text(), "of owner");
  delete owner;
  ASSERT_EQ(list.GetEntries().size(), 2u);
  EXPECT_STREQ(list.GetEntries()[0]->message.Text(), "of other");
  EXPECT_STREQ(list.GetEntries()[1]->message.Text(), "plain");
}

TEST_F(ErrorHandlerTest, CopyingGivesErrorsAndWarningsAsTheyStandAndNeverNotes) {
  ErrorHandler& list = fixture.Messages();
  list.AddNote("a note");
  list.AddError("100%s done %n");  // a text with conversions is copied, never expanded
  list.AddWarning("careful");
  ResultsLog log;
  list.CopyToLog(log);
  ASSERT_EQ(log.GetEntryCount(), 2u);
  ResultsLog::Entry entry;
  ASSERT_TRUE(log.GetEntry(0, entry));
  EXPECT_EQ(entry.type, 3);
  EXPECT_STREQ(entry.text.Text(), "100%s done %n");
  EXPECT_TRUE(entry.object.IsEmpty());
  ASSERT_TRUE(log.GetEntry(1, entry));
  EXPECT_EQ(entry.type, 2);
  EXPECT_STREQ(entry.text.Text(), "careful");

  // Only notes: the log stays untouched.
  list.Clear();
  list.AddNote("only a note");
  ResultsLog quiet;
  list.CopyToLog(quiet);
  EXPECT_EQ(quiet.GetEntryCount(), 0u);
}

TEST_F(ErrorHandlerTest, SetEntriesTakesTheGivenEntriesOver) {
  ErrorHandler& list = fixture.Messages();
  list.AddError("kept");
  list.AddError("dropped");
  ErrorHandler::EntryList entries = {list.GetEntries()[0], new ErrorEntry{nullptr, nullptr, "new", 2}};
  list.SetEntries(entries);  // "dropped" is freed (ASan checks), the others belong to the list
  ASSERT_EQ(list.GetEntries().size(), 2u);
  EXPECT_STREQ(list.GetEntries()[1]->message.Text(), "new");
}

}  // namespace
