// The results list, opening for edit, the batch loop, critical messages, the yes/no list, the
// keyword editor and the agreement text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/AgreementText.h"
#include "index/AssetIndex.h"
#include "commands/AssetEditing.h"
#include "commands/BatchLoop.h"
#include "frame/CriticalMessageThread.h"
#include "frame/Dispatcher.h"
#include "properties/FerroxProperty.h"
#include "lists/ItemColumn.h"
#include "search/KELAssetAttributes.h"
#include "panels/KeywordEditing.h"
#include "frame/RecordingPainter.h"
#include "ProcessIndexTestSupport.h"
#include "panels/ResultsList.h"
#include "log/ResultsLog.h"
#include "panels/YesNoList.h"
#include "platform/CodePage.h"

namespace {

using namespace gantrel;
using ResourceTest::kLocalCopy;
using ResourceTest::kNoCopy;

// The open-for-edit test adds kLoco with a local copy and kShed without one, so the same call can
// be checked on both sides of that rule.
const KUID kLoco(10, 1, 0);
const KUID kShed(10, 2, 0);
const KUID kGone(10, 3, 0);

// A results-log context whose text is a KUID's, as asset contexts give it.
struct Context {
  // Declared before ref because the property is made from this member's address: members are
  // destroyed in reverse order, so the reference is dropped while the text still exists.
  Brov::PString text;
  ObjectRef ref;
  explicit Context(const char* kuidText) : text(kuidText) {
    // A property is made with its creator's reference: the handle takes one of its own, and the
    // creator's is dropped, so that the handle's is the last.
    auto* property = new PStringProperty("asset", &text);
    ref = ObjectRef(property);
    property->Release();
  }
};

TEST(ResultsListTest, ShowRules) {
  // In these cases an error row decides, not the count: three message rows for three items stay
  // hidden, one error beside them shows the list, and an empty list stays hidden even for a count
  // of 3.
  struct Case {
    int successRows, errorRows;
    size_t count;
    bool shown;
  } cases[] = {{3, 0, 3, false}, {3, 1, 3, true}, {0, 1, 0, true}, {0, 0, 0, false}, {0, 0, 3, false}};
  for (const Case& c : cases) {
    ResultsList list;
    for (int i = 0; i < c.successRows; ++i) list.AddMessageLine("ok");
    for (int i = 0; i < c.errorRows; ++i) list.AddLine("bad");
    EXPECT_EQ(list.ShouldShow(c.count), c.shown) << c.successRows << "+" << c.errorRows;
  }
  ResultsList list;
  list.AddLine("x");
  EXPECT_EQ(list.Rows()[0].kind, kResultError);
  EXPECT_TRUE(list.Rows()[0].kuid.IsNull());
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

TEST(ResultsListTest, LogKindsContextsAndCodePage) {
  ResultsLog log;
  Context asset("<kuid:10:1>");
  // A context that does not parse as a KUID still yields a row, but with a null KUID. The text of
  // asset above parses, and its omitted third number reads as 0.
  Context other("not a kuid");
  log.AddResult(1, ObjectRef(), "skipped");
  log.AddResult(ResultsLog::kWarning, asset.ref, "w");
  // The single byte e9 must come out as the two UTF-8 bytes c3 a9 in the row, so the list converts
  // log text instead of copying it.
  log.AddResult(ResultsLog::kError, other.ref, "caf\xe9");  // Windows-1252
  log.AddResult(ResultsLog::kInformation, ObjectRef(), "m");
  // Types 1 and 5 give no row, so five results become three rows, which keep the log's order.
  log.AddResult(5, ObjectRef(), "skipped too");
  ResultsList list;
  list.AppendLog(log);
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Rows()[0].kind, kResultWarning);
  EXPECT_EQ(list.Rows()[0].kuid, KUID(10, 1, 0));
  EXPECT_EQ(list.Rows()[1].kind, kResultError);
  EXPECT_EQ(list.Rows()[1].text, "caf\xc3\xa9");
  EXPECT_TRUE(list.Rows()[1].kuid.IsNull());
  EXPECT_EQ(list.Rows()[2].kind, kResultMessage);
  EXPECT_TRUE(log.IsChecked());
}

// The lists' one column fills the list less the dialog frames the list keeps clear.
TEST(ResultsListTest, ItemColumnTitleAndWidth) {
  FakeSystemMetrics system;  // dialog frame 3
  EXPECT_EQ(ItemColumn::Title(), "Item");
  // With a frame of 3, a 300 wide list loses 6 for kListFrames and 12 for kKeywordFrames. A list
  // of 10 would give 10 - 12 = -2, which is held at 0.
  struct Case {
    int listWidth;
    int frames;
    int width;
  };
  for (const Case& c : {Case{300, ItemColumn::kListFrames, 294}, Case{300, ItemColumn::kKeywordFrames, 288},
                        Case{10, ItemColumn::kKeywordFrames, 0}, Case{0, ItemColumn::kListFrames, 0}})
    EXPECT_EQ(ItemColumn::Width(c.listWidth, c.frames, system), c.width) << c.listWidth << " " << c.frames;
}

TEST(ResultsListTest, CopyAndViewTexts) {
  ResultsList list;
  list.AddLine("first");
  list.AddWarningLine("second");
  list.AddMessageLine("caf\xc3\xa9");
  EXPECT_FALSE(list.HasAsset());
  // CopyText takes row indices and writes one line per row, with the row's kind in front and CRLF
  // at the end. Row 1 was not asked for and is left out.
  EXPECT_EQ(list.CopyText({0, 2}), "Error: first\r\nMessage: caf\xc3\xa9\r\n");
  // Index 7 lies past the three rows and is skipped, not treated as an error.
  EXPECT_EQ(list.CopyText({1, 7}), "Warning: second\r\n");
  list.AddLine("asset", kLoco);
  EXPECT_TRUE(list.HasAsset());
  // Compares what follows the last comma. If there is no comma, rfind gives npos, and npos + 1
  // wraps to 0, so the whole text is compared.
  EXPECT_EQ(list.KUIDTexts().substr(list.KUIDTexts().rfind(',') + 1), kLoco.GetString().Text());
}

// The asset database's index with a few records; opening for edit goes through a recording
// stand-in.
struct EditTest : ResourceTest::ProcessIndexTest {
  struct Call {
    KUID kuid;
    bool write;
  };
  std::vector<Call> calls;
  int logType = 0;  // what the stand-in logs (0: nothing)
  bool opens = true;

  // The returned function captures this, so it must not outlive the fixture. It records the call
  // and logs before it decides on the reference, so a test can pair any log entry with success or
  // failure. With opens false the reference stays default-made, which the test expects to be
  // invalid.
  AssetOpener Opener() {
    return [this](const KUID& kuid, bool write, ResultsLog& log) {
      calls.push_back({kuid, write});
      if (logType) log.AddResult(logType, ObjectRef(), "from the log");
      AssetRef ref;
      if (opens) ref = AssetRef(new AssetRefHolder(&index, index.FindAsset(kuid)), write);
      return ref;
    };
  }
  // The info is read from the index, so the asset has to be added before its item is built.
  AssetListItem Item(const KUID& kuid) {
    AssetListItem item{kuid, {}};
    KELGetAssetInfo(kuid, item.info);
    return item;
  }
};

TEST_F(EditTest, OpenAssetForEditReports) {
  Add(kLoco, "caf\xc3\xa9", kLocalCopy);
  Add(kShed, "Shed", kNoCopy);
  // The cases cover four outcomes. Without a local copy the opener is not called and the generic
  // message appears. A clean opening adds the success line, followed by any information from the
  // log, unless successId is 0. A logged warning leaves the list empty, without the success line.
  // A failed opening shows the logged error, or the generic message when nothing was logged.
  struct Case {
    KUID kuid;
    bool opens;
    int logType;
    uint32_t successId;
    std::vector<std::string> rows;
  } cases[] = {
      {kShed, true, 0, 317, {"Could not open 'Shed' for edit. The asset was not found locally. You may need to "
                             "download it first."}},
      {kLoco, true, 0, 317, {"Results"}},
      {kLoco, true, ResultsLog::kInformation, 317, {"Results", "from the log"}},
      {kLoco, true, 0, 0, {}},
      {kLoco, true, ResultsLog::kWarning, 317, {}},
      {kLoco, false, ResultsLog::kError, 317, {"from the log"}},
      {kLoco, false, 0, 317, {"Could not open 'caf\xc3\xa9' for edit. The asset was not found locally. You may "
                              "need to download it first."}},
  };
  for (const Case& c : cases) {
    // The opener appends to this fixture member, so without clearing it the size check below would
    // count earlier cases as well.
    calls.clear();
    opens = c.opens;
    logType = c.logType;
    ResultsList results;
    AssetRef ref = OpenAssetForEdit(results, Item(c.kuid), 223, c.successId, Opener());
    std::vector<std::string> rows;
    for (const ResultRow& row : results.Rows()) rows.push_back(row.text);
    EXPECT_EQ(rows, c.rows) << c.kuid.GetString().Text() << " opens " << c.opens << " log " << c.logType;
    EXPECT_EQ(ref.IsValid(), c.kuid == kLoco && c.opens);
    EXPECT_EQ(calls.size(), c.kuid == kLoco ? 1u : 0u);
    if (!calls.empty()) {
      EXPECT_TRUE(calls[0].write);
    }
    if (!results.Rows().empty() && c.logType == 0) {
      EXPECT_EQ(results.Rows()[0].kuid, c.kuid);
    }
  }
}

// Range, position and the test's own row entries go into one list, so a test can check how the
// bar's moves interleave with the rows.
struct FakeProgress : BatchProgress {
  std::vector<std::string> calls;
  std::function<void()> onEvents;
  void SetRange(int low, int high) override { calls.push_back("range " + std::to_string(low) + "-" + std::to_string(high)); }
  void SetPosition(int position) override { calls.push_back("pos " + std::to_string(position)); }
  void RunPendingEvents() override {
    // Calling an empty std::function throws, so the hook is optional.
    if (onEvents) onEvents();
  }
};

TEST(BatchLoopTest, RunsRowsMovesBarAndHonoursCancel) {
  FakeProgress progress;
  bool cancel = false;
  std::vector<size_t> done;
  // RunBatch returns the number of rows run. The expected sequence has no position after row 0;
  // from row 1 on, position i follows row i.
  EXPECT_EQ(RunBatch(3, cancel, progress, [&](size_t i) {
              EXPECT_TRUE(BatchRunning());
              done.push_back(i);
              progress.calls.push_back("row " + std::to_string(i));
            }),
            3u);
  EXPECT_FALSE(BatchRunning());
  EXPECT_EQ(progress.calls, (std::vector<std::string>{"range 0-3", "row 0", "row 1", "pos 1", "row 2", "pos 2"}));

  // Cancel clicked while row 1 runs: row 1 finishes, row 2 never starts.
  done.clear();
  progress.calls.clear();
  // The row callback sets the same flag that RunBatch was given, and it is looked at between rows:
  // 2 of 4 rows are counted.
  EXPECT_EQ(RunBatch(4, cancel, progress, [&](size_t i) {
              done.push_back(i);
              if (i == 1) cancel = true;
            }),
            2u);
  EXPECT_EQ(done, (std::vector<size_t>{0, 1}));

  // The last batch left the flag set. Resetting it makes the zero count the only reason why no row
  // runs below.
  cancel = false;
  progress.calls.clear();
  EXPECT_EQ(RunBatch(0, cancel, progress, [&](size_t) { ADD_FAILURE(); }), 0u);
  EXPECT_EQ(progress.calls, (std::vector<std::string>{"range 0-0"}));
}

// The windows belong to CriticalMessageThread, out of the test's reach, so the counters are
// static: open follows construction and destruction, while shown keeps each text after its window
// is gone.
struct RecordingMessage : CriticalMessageWindow {
  static inline int open = 0;
  static inline std::vector<std::string> shown;
  explicit RecordingMessage(const std::string& text) {
    ++open;
    shown.push_back(text);
  }
  ~RecordingMessage() override { --open; }
};

TEST(CriticalMessageTest, OneWindowPerIdUntilHidden) {
  CriticalMessageThread::SetFactory([](const std::string& text) { return std::make_unique<RecordingMessage>(text); });
  RecordingMessage::shown.clear();
  CriticalMessageThread::Show(5, "a");
  // Id 5 already has a window, so no second one is made and "b" never reaches the factory. After
  // Hide the id is free again, and "d" gets a new window.
  CriticalMessageThread::Show(5, "b");
  CriticalMessageThread::Show(7, "c");
  EXPECT_EQ(RecordingMessage::open, 2);
  CriticalMessageThread::Hide(5);
  // Hiding an id twice, or one that was never shown, changes nothing.
  CriticalMessageThread::Hide(5);
  CriticalMessageThread::Hide(99);
  EXPECT_EQ(RecordingMessage::open, 1);
  CriticalMessageThread::Show(5, "d");
  EXPECT_EQ(RecordingMessage::shown, (std::vector<std::string>{"a", "c", "d"}));
  CriticalMessageThread::HideAll();
  EXPECT_EQ(RecordingMessage::open, 0);
  EXPECT_FALSE(CriticalMessageThread::IsShown(5));
  // The factory is static state that would outlast this test, so it is put back to empty.
  CriticalMessageThread::SetFactory({});
}

// Reads the choices from inside the handler, which shows that Accept stores them before it
// notifies. The list pointer must be set before the first message arrives.
struct Receiver : MessageTarget {
  std::vector<uint32_t> got;
  const YesNoList* list = nullptr;
  std::vector<bool> choicesSeen;
  intptr_t HandleMessage(const Message& m) override {
    got.push_back(m.message);
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(m.lParam, 0);
    for (int i = 0; i < static_cast<int>(list->Count()); ++i) choicesSeen.push_back(list->GetItemChoice(i));
    return 0;
  }
};

TEST(YesNoListTest, AcceptStoresChoicesAndNotifies) {
  Dispatcher dispatcher;
  Receiver receiver;
  dispatcher.Register(40, &receiver);
  int a = 1, b = 2;
  YesNoList list;
  receiver.list = &list;
  list.AddItem("first", &a);
  list.AddItem("second", &b);
  // Names the message that Accept sends and the id of the target that gets it, here the receiver
  // registered under 40.
  list.SetItemValue(WM_USER + 0x89, 40);
  EXPECT_EQ(list.GetItem(-1), nullptr);
  EXPECT_EQ(list.GetItem(2), nullptr);
  EXPECT_EQ(list.GetItem(1), &b);
  // An index out of range reads as false, just as GetItem gives null for one.
  EXPECT_FALSE(list.GetItemChoice(5));

  list.Accept({true, false}, dispatcher);
  EXPECT_EQ(receiver.choicesSeen, (std::vector<bool>{true, false}));
  receiver.choicesSeen.clear();
  list.Accept({false, false}, dispatcher);
  EXPECT_EQ(receiver.got, (std::vector<uint32_t>{WM_USER + 0x89, WM_USER + 0x89}));
  EXPECT_EQ(receiver.choicesSeen, (std::vector<bool>{false, false}));
  // The rows are copied in the order the indices are given, not in list order.
  EXPECT_EQ(list.CopyText({1, 0}), "second\r\nfirst\r\n");
  // The receiver is declared after the dispatcher and so destroyed before it; unregistering keeps
  // the dispatcher from holding a pointer to a dead object.
  dispatcher.Unregister(40);
}

TEST(KeywordTest, MergeAddAndRemoveTexts) {
  // Merging keeps the first of each keyword, drops empty pieces and minds case: ";;a;;A;a;"
  // becomes "a;A".
  struct Case {
    const char* in;
    const char* merged;
  } merges[] = {{"", ""}, {"a;b;a", "a;b"}, {";;a;;A;a;", "a;A"}, {"big;boy;big;car", "big;boy;car"}};
  for (const Case& c : merges) EXPECT_EQ(MergeKeywords(c.in), c.merged) << c.in;
  EXPECT_EQ(AddKeywordsText("big", "big;red"), "big;red");
  EXPECT_EQ(AddKeywordsText("", "red"), "red");
  EXPECT_EQ(AddKeywordsText("a;", "b"), "a;b");
  // Each keyword that remains is written with a semicolon before it, so the result starts with
  // one; when none remains the text is empty.
  EXPECT_EQ(RemoveKeywordsText("big;boy;car", {"boy"}), ";big;car");
  EXPECT_EQ(RemoveKeywordsText("big;boy", {"big", "boy"}), "");
  EXPECT_EQ(RemoveKeywordsText("Big;big", {"big"}), ";Big");

  // Thousands of stored keywords, each several times: each kept once where it first stands, and
  // the removed ones gone wherever they stand.
  auto keyword = [](int n) { return (n % 2 ? "K" : "k") + std::to_string(n); };
  std::string stored, merged, kept;
  std::vector<std::string> removed;
  // 7 and 2000 share no factor, so each round visits every number once, in an order shifted by the
  // round. That gives 6000 entries, and round 0 alone settles where each keyword first stands.
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 2000; ++i) stored += keyword((i * 7 + round) % 2000) + ";";
  for (int i = 0; i < 2000; ++i) {
    const int n = i * 7 % 2000;
    merged += (merged.empty() ? "" : ";") + keyword(n);
    if (n % 3 == 0) removed.push_back(keyword(n));
  }
  EXPECT_EQ(MergeKeywords(stored), merged);
  // k0 is already the first stored keyword, so only "new" is appended.
  EXPECT_EQ(AddKeywordsText(stored, "new;k0"), merged + ";new");
  for (const std::string& word : SplitKeywords(stored))
    if (std::find(removed.begin(), removed.end(), word) == removed.end()) kept += ";" + word;
  EXPECT_EQ(RemoveKeywordsText(stored, removed), kept);
}

TEST_F(EditTest, KeywordEditorOnTheDatabase) {
  Add(kLoco, "Loco");
  Add(kShed, "Shed");
  KELSetAssetKeywords(kLoco, "big;boy");
  KELSetAssetKeywords(kShed, "boy");
  KeywordEditor editor({kLoco, kShed});
  editor.Load();
  // "boy" is on both assets but takes one row.
  ASSERT_EQ(editor.Rows().size(), 2u);
  EXPECT_EQ(editor.Rows()[0].text, "big");
  EXPECT_EQ(editor.Rows()[1].text, "boy");
  EXPECT_EQ(editor.Rows()[0].image, KeywordEditor::kImageExisting);
  // With two rows, 0 is refused and 1 accepted. At the end of the test, with no rows left, 1 is
  // refused too.
  EXPECT_FALSE(editor.RemoveEnabled(0));
  EXPECT_TRUE(editor.RemoveEnabled(1));

  KELSetAssetKeywords(kShed, "big");
  KeywordEditor one({kShed});
  one.Load();
  // Input is split at commas but stored with semicolons, and "big", which the asset already has,
  // is not added again.
  one.Add("big,red");
  EXPECT_STREQ(KELGetAssetKeywords(kShed).Text(), "big;red");
  ASSERT_EQ(one.Rows().size(), 2u);
  EXPECT_EQ(one.Rows()[1].text, "red");
  EXPECT_EQ(one.Rows()[1].image, KeywordEditor::kImageAdded);
  one.Add("red");
  EXPECT_EQ(one.Rows().size(), 2u);

  KELSetAssetKeywords(kLoco, "big;boy;car");
  KeywordEditor loco({kLoco});
  loco.Load();
  loco.Remove({1});
  EXPECT_STREQ(KELGetAssetKeywords(kLoco).Text(), ";big;car");
  // The stored text now starts with a semicolon, yet rows 0 and 1 are "big" and "car": the removal
  // left no empty row behind.
  loco.Remove({0, 1});
  EXPECT_STREQ(KELGetAssetKeywords(kLoco).Text(), "");
  EXPECT_TRUE(loco.Rows().empty());
  EXPECT_FALSE(loco.RemoveEnabled(1));
}

TEST(AgreementTest, LanguageFileAndLimits) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folder.
  // Removing the folder first clears what an earlier run with the same id may have left.
  const fs::path root = fs::temp_directory_path() / ("gantrel-agreement-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "zaldata" / "License");
  // The name is in lower case on purpose: asking for "DE" must find it even where file names are
  // case-sensitive. Each temporary stream closes at the end of its statement, so the text is on
  // disk before it is read.
  std::ofstream(root / "zaldata" / "License" / "skr_de.txt") << "Bedingungen";
  std::ofstream(root / "zaldata" / "License" / "SKR_US.txt") << std::string(9000, 'x');

  EXPECT_EQ(AgreementLanguage("DE"), "DE");
  // Anything but two letters falls back to "US", so text such as "../x" never becomes part of the
  // file name. The cast is needed because a bare nullptr has another type, and the list's element
  // type could not be deduced.
  for (const char* bad : {"../x", "", "D", "DEU", "D1", static_cast<const char*>(nullptr)}) EXPECT_EQ(AgreementLanguage(bad), "US");

  AgreementText de = ReadAgreement(root.string(), "DE");
  EXPECT_TRUE(de.found);
  EXPECT_EQ(de.text, "Bedingungen");
  AgreementText us = ReadAgreement(root.string(), "../x");
  EXPECT_TRUE(us.found);
  // The 9000 byte file is cut to the limit and still counts as found.
  EXPECT_EQ(us.text.size(), kAgreementMaxBytes);
  AgreementText fr = ReadAgreement(root.string(), "FR");
  EXPECT_FALSE(fr.found) << fr.path << " [" << fr.text << "]";
  // The path is filled in even when the file is missing, so a caller can say what was looked for.
  EXPECT_NE(fr.path.find("SKR_FR.txt"), std::string::npos);
  fs::remove_all(root);
}

TEST(AgreementTest, ProgramDataHoldsTheTerms) {
  const AgreementText terms = ReadAgreement(GANTREL_DATA_DIR, nullptr);
  EXPECT_TRUE(terms.found) << terms.path;
  EXPECT_NE(terms.text.find("Terms of use"), std::string::npos);
}

}  // namespace
