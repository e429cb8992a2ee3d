/*
 * Checks the library's message list from outside: which texts count as duplicates, what the echo
 * prints and logs, what is copied to a ResultsLog, and which entries leave with their objects.
 * Each test starts the library through the fixture and works on the fixture's own list, so
 * destroying a Tag or Container in a test acts on that same list. The list holds its entries by
 * pointer in the order they were added, and the tests check that order along with the contents.
 * The larger tests keep a table or a second list of expected results and compare after each round
 * of changes.
 */
#include "ErrorHandler.h"

#include <gtest/gtest.h>

#include <memory>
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
    // A fatal failure in SetUp makes gtest skip the test body, so no test works on a library that
    // did not start.
    ASSERT_TRUE(fixture.Start());
    // Tests that want the echo switch it on themselves; the others add findings without printing
    // them.
    fixture.Messages().SetEcho(false);
  }
  oveltest::OvelFixture fixture;
};

TEST_F(ErrorHandlerTest, DuplicatesAreSkippedPerObjectAndPlainOnesAcrossTheList) {
  ErrorHandler& list = fixture.Messages();
  Container a, b;
  // Declared after its container, so it is destroyed before it when the test ends.
  Tag tag(0, &a, "t");
  EXPECT_TRUE(list.AddError("same", &a));
  // Same text, other container: the comparison takes in the object, so this is a finding of its
  // own.
  EXPECT_TRUE(list.AddError("same", &b));
  EXPECT_FALSE(list.AddError("same", &a));
  EXPECT_FALSE(list.AddWarning("same", &a));  // the severity does not make it new
  EXPECT_TRUE(list.AddWarning("tagged", &tag));
  EXPECT_FALSE(list.AddError("tagged"));  // plain: compared with every entry
  EXPECT_TRUE(list.AddNote("plain"));
  // The accepted ones are "same" for a, "same" for b, "tagged" and "plain".
  ASSERT_EQ(list.GetEntries().size(), 4u);
  const ErrorEntry& first = *list.GetEntries()[0];
  EXPECT_EQ(first.container, &a);
  EXPECT_EQ(first.tag, nullptr);
  EXPECT_EQ(first.severity, 3);
  EXPECT_EQ(list.GetEntries()[2]->tag, &tag);
  EXPECT_EQ(list.GetEntries()[2]->severity, 2);
  EXPECT_FALSE(list.IsNewMessage("tagged"));
  EXPECT_TRUE(list.IsNewMessage("other"));
  // Tracing reports success but lists nothing: the count below is still 4.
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
  // The prefix tells the severities apart and belongs to the output only; the stored message below
  // is "x" without it.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "E: x\nW: y\nN: z\n");
  ASSERT_EQ(list.GetEntries().size(), 3u);
  EXPECT_STREQ(list.GetEntries()[0]->message.Text(), "x");
}

// The hook below captures nothing, so it reaches the lines through this function's static. They
// outlive the test that filled them, which is why the test clears them first.
std::vector<std::string>& LoggedLines() {
  static std::vector<std::string> lines;
  return lines;
}

TEST_F(ErrorHandlerTest, TheEchoIsKeptInTheEngineLogToo) {
  // A program started from the desktop shows no standard output: the log keeps the echo.
  LoggedLines().clear();
  // The hook is global to the process, so the former one is kept and put back before the lines are
  // compared.
  const Ferrox::LogChannelHook previous = Ferrox::SetLogChannelHook([](const char* channel, int level, const char* text) {
    LoggedLines().push_back(std::string(channel) + " " + std::to_string(level) + " " + text);
  });
  ErrorHandler& list = fixture.Messages();
  list.SetEcho(true);
  ::testing::internal::CaptureStdout();
  list.AddError("x");
  list.AddNote("z");
  list.SetEcho(false);
  // Added with the echo off: it must be missing from the logged lines.
  list.AddWarning("quiet");
  ::testing::internal::GetCapturedStdout();
  Ferrox::SetLogChannelHook(previous);
  // Error and note both arrive at level 2, so in the log only the prefix shows the severity.
  EXPECT_EQ(LoggedLines(), (std::vector<std::string>{"OvelLib 2 E: x", "OvelLib 2 N: z"}));
}

TEST_F(ErrorHandlerTest, DestroyedTagsAndContainersTakeExactlyTheirEntries) {
  ErrorHandler& list = fixture.Messages();
  // Owner and tag live on the heap so that the test can choose when each destructor runs.
  auto* owner = new Container;
  Container other;
  auto* tag = new Tag(0, owner, "t");
  list.AddError("of tag", tag);
  list.AddError("of owner", owner);
  list.AddError("of other", &other);
  list.AddWarning("plain");
  // Only "of tag" goes. The finding about the tag's container stays, since it names the container
  // and not the tag.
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
  // Three were listed and the note came first, yet the error is entry 0 of the log: notes leave no
  // gap.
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
  // The first pointer is reused from the list and the second is new; the fields of the new entry
  // are container, tag, message and severity.
  ErrorHandler::EntryList entries = {list.GetEntries()[0], new ErrorEntry{nullptr, nullptr, "new", 2}};
  list.SetEntries(entries);  // "dropped" is freed (ASan checks), the others belong to the list
  ASSERT_EQ(list.GetEntries().size(), 2u);
  EXPECT_STREQ(list.GetEntries()[1]->message.Text(), "new");
}

// Who a finding is about, as each adder names it.
enum class About { Plain, ContainerA, NoContainer, TagT, NoTag };

// Picks the overload by the static type of the argument. The casts are needed because a bare
// nullptr would fit the container and the tag overload alike.
bool AddAbout(ErrorHandler& list, About about, const char* text, Container* a, Tag* t) {
  switch (about) {
    case About::Plain: return list.AddError(text);
    case About::ContainerA: return list.AddError(text, a);
    case About::NoContainer: return list.AddError(text, static_cast<Container*>(nullptr));
    case About::TagT: return list.AddError(text, t);
    case About::NoTag: return list.AddError(text, static_cast<Tag*>(nullptr));
  }
  return false;
}

TEST_F(ErrorHandlerTest, EachAdderComparesTheFieldOfItsKindAndAPlainOneEveryEntry) {
  // A listed finding, then one of the same text: whether the second is a duplicate. A container
  // or tag compares with the entries' field of its kind, which is null in plain entries and in
  // those of the other kind, so a null object matches them.
  struct Case {
    // Example: with TagT listed and NoContainer added, the listed entry has a tag but a null
    // container. The added finding looks for a null container, finds that entry and is refused as
    // a duplicate.
    About listed;
    About added;
    bool duplicate;
  } cases[] = {
      {About::Plain, About::Plain, true},          {About::ContainerA, About::Plain, true},
      {About::TagT, About::Plain, true},           {About::Plain, About::ContainerA, false},
      {About::ContainerA, About::ContainerA, true}, {About::TagT, About::ContainerA, false},
      {About::Plain, About::NoContainer, true},    {About::ContainerA, About::NoContainer, false},
      {About::TagT, About::NoContainer, true},     {About::NoTag, About::NoContainer, true},
      {About::Plain, About::TagT, false},          {About::ContainerA, About::TagT, false},
      {About::TagT, About::TagT, true},            {About::NoContainer, About::TagT, false},
      {About::Plain, About::NoTag, true},          {About::ContainerA, About::NoTag, true},
      {About::TagT, About::NoTag, false},          {About::NoContainer, About::NoTag, true},
  };
  ErrorHandler& list = fixture.Messages();
  for (const Case& c : cases) {
    // The trace number is listed times ten plus added, in enum order from 0: 32 means TagT listed,
    // NoContainer added.
    SCOPED_TRACE(static_cast<int>(c.listed) * 10 + static_cast<int>(c.added));
    // Plain findings and those of a null object outlive the objects of the last round, so they
    // have to be cleared here.
    list.Clear();
    auto a = std::make_unique<Container>();
    auto t = std::make_unique<Tag>(0, a.get(), "t");
    ASSERT_TRUE(AddAbout(list, c.listed, "same", a.get(), t.get()));
    EXPECT_TRUE(AddAbout(list, c.added, "other text", a.get(), t.get()));
    EXPECT_EQ(AddAbout(list, c.added, "same", a.get(), t.get()), !c.duplicate);
    // The listed finding and "other text" make two; the second "same" is the third unless it was
    // refused.
    EXPECT_EQ(list.GetEntries().size(), c.duplicate ? 2u : 3u);
    // Once the object of the listed finding is gone, so is the duplicate.
    if (c.listed == About::ContainerA || c.listed == About::TagT) {
      if (c.listed == About::TagT) t.reset();
      else list.RemoveContainerEntries(a.get());
      // Only adders that name no object are tried again. After the reset t.get() is null, so a
      // TagT finding would turn into a NoTag one.
      if (c.duplicate && c.added != About::ContainerA && c.added != About::TagT) {
        EXPECT_TRUE(AddAbout(list, c.added, "same", a.get(), t.get()));
      }
    }
  }
}

TEST_F(ErrorHandlerTest, ThousandsOfFindingsKeepTheirOrderAsTheirObjectsLeave) {
  ErrorHandler& list = fixture.Messages();
  constexpr int kObjects = 1500;
  std::vector<std::unique_ptr<Container>> containers;
  // Declared after the containers, so that tags still alive at the end are destroyed before the
  // containers they were made with.
  std::vector<std::unique_ptr<Tag>> tags;
  // The expected list: text and whether its object is still there.
  struct Listed {
    std::string text;
    int container;  // index, or -1
    // At most one of the two indexes is set; a plain finding has -1 in both.
    int tag;
  };
  std::vector<Listed> expected;
  for (int i = 0; i < kObjects; ++i) {
    containers.push_back(std::make_unique<Container>());
    tags.push_back(std::make_unique<Tag>(i, containers.back().get(), ("t" + std::to_string(i)).c_str()));
  }
  for (int i = 0; i < kObjects; ++i) {
    // Texts repeat across objects: each object lists its own.
    const std::string shared = "shared " + std::to_string(i % 7);
    ASSERT_TRUE(list.AddError(shared.c_str(), tags[i].get()));
    // The tag's entry of the same text does not block this one, because its container field is
    // null.
    ASSERT_TRUE(list.AddWarning(shared.c_str(), containers[i].get()));
    // Refused although the severity differs: this tag already lists the text.
    ASSERT_FALSE(list.AddNote(shared.c_str(), tags[i].get()));
    expected.push_back({shared, -1, i});
    expected.push_back({shared, i, -1});
    if (i % 10 == 0) {
      const std::string plain = "plain " + std::to_string(i);
      ASSERT_TRUE(list.AddNote(plain.c_str()));
      ASSERT_FALSE(list.AddNote(plain.c_str()));
      expected.push_back({plain, -1, -1});
    }
  }
  // A failed ASSERT leaves only this lambda, not the test, so the steps after a failed check still
  // run.
  const auto check = [&] {
    const ErrorHandler::EntryList& entries = list.GetEntries();
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      ASSERT_STREQ(entries[i]->message.Text(), expected[i].text.c_str()) << i;
      ASSERT_EQ(entries[i]->tag, expected[i].tag < 0 ? nullptr : tags[expected[i].tag].get()) << i;
      ASSERT_EQ(entries[i]->container, expected[i].container < 0 ? nullptr : containers[expected[i].container].get()) << i;
    }
  };
  check();
  // Every third tag and every other container leaves, in an order of their own.
  for (int i = kObjects - 1; i >= 0; i -= 3) {
    // Destroying the tag takes its entry out of the list; the expected list is trimmed by hand to
    // match.
    tags[i].reset();
    std::erase_if(expected, [i](const Listed& l) { return l.tag == i; });
  }
  for (int i = 0; i < kObjects; i += 2) {
    // The container itself stays alive: its tag may still refer to it, and container 0 is used
    // again below.
    list.RemoveContainerEntries(containers[i].get());
    std::erase_if(expected, [i](const Listed& l) { return l.container == i; });
  }
  check();
  // A text still held by some entry is not new.
  EXPECT_FALSE(list.IsNewMessage("shared 3"));
  EXPECT_FALSE(list.IsNewMessage("plain 10"));
  // A container that lost its finding may list it again, at the end.
  ASSERT_TRUE(list.AddWarning("shared 0", containers[0].get()));
  expected.push_back({"shared 0", 0, -1});
  check();
  for (int i = 0; i < kObjects; ++i) {
    // Many tags and containers have no entry left by now; going over them again must change
    // nothing.
    tags[i].reset();
    list.RemoveContainerEntries(containers[i].get());
  }
  std::erase_if(expected, [](const Listed& l) { return l.tag >= 0 || l.container >= 0; });
  check();
  // One plain finding for each i divisible by ten, from 0 to 1490: 150 entries.
  EXPECT_EQ(list.GetEntries().size(), size_t(kObjects / 10));
  EXPECT_TRUE(list.IsNewMessage("shared 3"));
}

TEST_F(ErrorHandlerTest, RemovingTheFindingsOfNoObjectTakesThoseWithoutOneOfThatKind) {
  ErrorHandler& list = fixture.Messages();
  Container a;
  Tag t(0, &a, "t");
  list.AddError("plain");
  list.AddError("of a", &a);
  list.AddError("of t", &t);
  list.RemoveTagEntries(nullptr);  // the plain one and the container's: their tag is null
  ASSERT_EQ(list.GetEntries().size(), 1u);
  EXPECT_STREQ(list.GetEntries()[0]->message.Text(), "of t");
  list.AddError("plain");
  list.AddError("of a", &a);
  // Now "of t" goes along with the plain one, as its container is null; only the finding about a
  // remains.
  list.RemoveContainerEntries(nullptr);
  ASSERT_EQ(list.GetEntries().size(), 1u);
  EXPECT_STREQ(list.GetEntries()[0]->message.Text(), "of a");
  EXPECT_TRUE(list.IsNewMessage("plain"));
}

TEST_F(ErrorHandlerTest, TakenOverEntriesKeepTheGivenOrderForDuplicatesAndRemovals) {
  ErrorHandler& list = fixture.Messages();
  Container a;
  auto t = std::make_unique<Tag>(0, &a, "t");
  list.AddError("first", &a);
  list.AddError("second", t.get());
  list.AddError("third");
  // The new order is "third", "second", "both". The last entry names a container and a tag at
  // once, so a lookup by either kind finds it.
  ErrorHandler::EntryList reordered = {list.GetEntries()[2], list.GetEntries()[1],
                                       new ErrorEntry{&a, t.get(), "both", 2}};
  list.SetEntries(reordered);  // "first" is freed
  EXPECT_TRUE(list.IsNewMessage("first"));
  // Its old entry is gone, so the text is accepted again and goes to the end, behind "both".
  EXPECT_TRUE(list.AddError("first", &a));
  EXPECT_FALSE(list.AddError("both", &a));
  EXPECT_FALSE(list.AddError("both", t.get()));
  t.reset();  // takes "second" and "both"
  std::vector<std::string> texts;
  for (const ErrorEntry* entry : list.GetEntries()) texts.push_back(entry->message.Text());
  EXPECT_EQ(texts, (std::vector<std::string>{"third", "first"}));
  // Only "first" is left to remove here, since "both", which also named this container, went with
  // the tag.
  list.RemoveContainerEntries(&a);
  ASSERT_EQ(list.GetEntries().size(), 1u);
  EXPECT_STREQ(list.GetEntries()[0]->message.Text(), "third");
}

}  // namespace
