/*
 * Checks a results log that stores formatted entries, counts them by type and sends messages
 * through the pipes open on it. A Receiver at the far end of a pipe records what arrives, so a
 * test can add, clear, copy or destroy a log and then compare names, senders and order.
 * CountedProperty and gDestroyed show whether an object shared by many entries is destroyed just
 * once. The threaded tests read their plain results only after joining the thread that wrote them.
 */
#include "log/ResultsLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records every message it receives.
class Receiver : public NuMessageRecipient {
 public:
  struct Received {
    std::string name;
    const void* sender;
  };
  bool ReceiveMessage(const NuMessage& message) override {
    // A name without text may give a null pointer, which std::string cannot be built from, so it
    // is recorded as "".
    received.push_back({message.name.Text() ? message.name.Text() : "", message.sender});
    // Runs after the message is recorded, so a callback that looks at received already finds it
    // there.
    if (onMessage) onMessage(message);
    return true;
  }
  int Count(const char* name) const {
    int n = 0;
    for (const Received& r : received) n += r.name == name;
    return n;
  }
  std::vector<Received> received;
  std::function<void(const NuMessage&)> onMessage;
};

// Shared by the tests that use CountedProperty, so each sets it to 0 first. Atomic because the
// last reference may be dropped on a thread other than the test's.
std::atomic<int> gDestroyed{0};
class CountedProperty : public IntProperty {
 public:
  CountedProperty(const char* name, int32_t* value) : IntProperty(name, value) {}
  ~CountedProperty() override { ++gDestroyed; }
};

std::string EntryText(const ResultsLog& log, uint32_t index) {
  ResultsLog::Entry entry;
  if (!log.GetEntry(index, entry)) return "<none>";
  return entry.text.Text();
}

TEST(ResultsLog, CountsTypesAndNotifiesEachChange) {
  ResultsLog log;
  Receiver receiver;
  NuMessagePipe pipe(&log, &receiver, nullptr);
  EXPECT_TRUE(log.IsChecked());
  // Type 2 counts as a warning, 3 as an error and 4 as a message. Type 5 is stored and announced
  // but raises none of the three counters, hence three entries with counts of 1, 1 and 0.
  log.AddResult(2, ObjectRef(), "$kel_already_installed");
  log.AddResult(3, ObjectRef(), "$kel_write_error");
  log.AddResult(5, ObjectRef(), "other");
  EXPECT_EQ(log.WarningCount(), 1);
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_EQ(log.MessageCount(), 0);
  EXPECT_EQ(log.GetEntryCount(), 3u);
  EXPECT_EQ(receiver.Count("list-updated"), 3);
  EXPECT_EQ(receiver.received.back().sender, &log);
  EXPECT_FALSE(log.IsChecked());
  log.AddResult(4, ObjectRef(), "$kel_installed");
  EXPECT_EQ(log.MessageCount(), 1);
  EXPECT_EQ(EntryText(log, 0), "$kel_already_installed");
  EXPECT_EQ(EntryText(log, 3), "$kel_installed");
  EXPECT_EQ(EntryText(log, 4), "<none>");

  log.Clear();
  // Four additions and one clear make five updates; the clear sends one for the whole log, not one
  // per entry.
  EXPECT_EQ(receiver.Count("list-updated"), 5);
  EXPECT_EQ(log.WarningCount() + log.ErrorCount() + log.MessageCount(), 0);
  EXPECT_EQ(log.GetEntryCount(), 0u);
  EXPECT_TRUE(log.IsChecked());
  log.Clear();
  EXPECT_EQ(receiver.Count("list-updated"), 5) << "clearing an empty log sends nothing";
}

TEST(ResultsLog, FormatsWithCheckedConversions) {
  struct Case {
    const char* what;
    std::function<void(ResultsLog&)> add;
    const char* expected;
  };
  // A conversion takes an argument only if the kinds match. In "%d and %s" with "text" and "more",
  // %d stays literal and takes nothing, so %s gets "text" and "more" is left over. 4294967297 is
  // 2^32 + 1, so %d shows its low 32 bits, 1, while %I64d shows it whole. The exponent of %g has
  // three digits, as in 1e+020.
  const Case cases[] = {
      {"one text for several conversions", [](ResultsLog& l) { l.AddResult(3, ObjectRef(), "%s %s %n %d", "x"); },
       "x %s %n %d"},
      {"integers and texts", [](ResultsLog& l) { l.AddResult(3, ObjectRef(), "%d:%5s|%-3u|%x", -4, "ab", 7u, 255); },
       "-4:   ab|7  |ff"},
      {"32-bit forms of wide values", [](ResultsLog& l) { l.AddResult(3, ObjectRef(), "%x %d %I64d", -1LL, 4294967297LL, 4294967297LL); },
       "ffffffff 1 4294967297"},
      {"wrong kind is literal", [](ResultsLog& l) { l.AddResult(3, ObjectRef(), "%d and %s", "text", "more"); },
       "%d and text"},
      {"real numbers", [](ResultsLog& l) { l.AddResult(3, ObjectRef(), "%.2f %g", 2.5, 1e20); }, "2.50 1e+020"},
      {"percent and unknown", [](ResultsLog& l) { l.AddResult(3, ObjectRef(), "100%% %q %", 1); }, "100% %q %"},
      {"star width", [](ResultsLog& l) { l.AddResult(3, ObjectRef(), "[%*d]", 4, 7); }, "[   7]"},
      {"huge width is literal", [](ResultsLog& l) { l.AddResult(3, ObjectRef(), "%999999999d", 1); }, "%999999999d"},
      {"no arguments", [](ResultsLog& l) { l.AddResult(3, ObjectRef(), "%s%d%n"); }, "%s%d%n"},
      {"interned and engine texts",
       [](ResultsLog& l) { l.AddResult(3, ObjectRef(), "%s-%s", Brov::PString("p"), Brov::String("s")); }, "p-s"},
      {"character", [](ResultsLog& l) { l.AddResult(3, ObjectRef(), "%c%c", 'o', 'k'); }, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResultsLog log;
    c.add(log);
    EXPECT_EQ(EntryText(log, 0), c.expected);
  }
}

TEST(ResultsLog, CopyKeepsEntriesAndHandles) {
  // The value outlives the block below because the property keeps a pointer to it. The block ends
  // every handle and log before the destruction count is read.
  gDestroyed = 0;
  int32_t value = 12;
  {
    ResultsLog log;
    Receiver receiver;
    NuMessagePipe pipe(&log, &receiver, nullptr);
    auto* property = new CountedProperty("asset", &value);
    ObjectRef object(property);
    property->Release();  // the handle holds it now
    log.AddResult(4, object, "first %d", 1);
    log.AddResult(2, ObjectRef(), "second");
    log.AddResult(3, object, "third");
    log.SetChecked();

    ResultsLog copy(log);
    // The source was marked as checked just before, but the mark is not carried over to the copy.
    EXPECT_FALSE(copy.IsChecked());
    ASSERT_EQ(copy.GetEntryCount(), 3u);
    const char* texts[] = {"first 1", "second", "third"};
    for (uint32_t i = 0; i < 3; ++i) {
      // Declared inside the loop so that any references these entries hold are gone before the
      // reference count is compared below.
      ResultsLog::Entry a, b;
      ASSERT_TRUE(log.GetEntry(i, a));
      ASSERT_TRUE(copy.GetEntry(i, b));
      EXPECT_EQ(std::string(b.text.Text()), texts[i]);
      EXPECT_EQ(a.type, b.type);
      EXPECT_EQ(a.object.Get(), b.object.Get());
    }
    // One for object, two for the entries in log and two for those in copy: 1 + 2 + 2 = 5. The
    // entry "second" has no object.
    EXPECT_EQ(property->GetReferenceCount(), 5) << "the handle and two entries in each log";
    EXPECT_EQ(copy.WarningCount(), 1);
    EXPECT_EQ(copy.ErrorCount(), 1);
    EXPECT_EQ(copy.MessageCount(), 1);

    ResultsLog assigned;
    assigned.AddResult(3, ObjectRef(), "gone");
    // Assignment replaces the old contents: "gone" was an error too, so an appending assignment
    // would leave two errors instead of one. Assigning the log to itself must then keep all three
    // entries.
    assigned = copy;
    assigned = assigned;
    EXPECT_EQ(assigned.GetEntryCount(), 3u);
    EXPECT_EQ(EntryText(assigned, 0), "first 1");
    EXPECT_EQ(assigned.ErrorCount(), 1);
    copy.AddResult(3, ObjectRef(), "only in the copy");
    EXPECT_EQ(log.GetEntryCount(), 3u);
    EXPECT_EQ(receiver.Count("list-updated"), 3) << "a copy has no pipes";
  }
  EXPECT_EQ(gDestroyed.load(), 1);
}

TEST(ResultsLog, DestroyingClosesEveryPipeWithItsContext) {
  Receiver first, second;
  int contextA = 0, contextB = 0;
  // Declared outside the block so that the pipes outlive the log, and its destruction is what
  // closes them.
  NuMessagePipe pipeA, pipeB;
  {
    ResultsLog log;
    pipeA.Open(&log, &first, &contextA);
    pipeB.Open(&log, &second, &contextB);
    log.AddResult(2, ObjectRef(), "x");
    EXPECT_EQ(first.Count("list-updated"), 1);
    // Only the update has arrived, so opening a pipe sends its receiver nothing.
    EXPECT_EQ(second.received.size(), 1u);
  }
  ASSERT_EQ(second.Count("pipe-closed"), 1);
  ASSERT_EQ(first.Count("pipe-closed"), 1);
  // The closing message carries the pipe's context as its sender, whereas an update carries the
  // log.
  EXPECT_EQ(second.received.back().sender, &contextB);
  EXPECT_EQ(first.received.back().sender, &contextA);
  EXPECT_FALSE(pipeA.IsOpen());
  EXPECT_FALSE(pipeB.IsOpen());
}

TEST(ResultsLog, NewestPipeFirstAndReceiversMayReadTheLog) {
  std::vector<std::string> order;
  Receiver older, newer;
  int contextOld = 1, contextNew = 2;
  // Held by pointer so that reset() can destroy the log while both pipes still exist.
  auto log = std::make_unique<ResultsLog>();
  NuMessagePipe oldPipe(log.get(), &older, &contextOld);
  NuMessagePipe newPipe(log.get(), &newer, &contextNew);
  uint32_t seen = 0;
  older.onMessage = [&](const NuMessage& m) { order.push_back(std::string("old ") + m.name.Text()); };
  newer.onMessage = [&](const NuMessage& m) {
    order.push_back(std::string("new ") + m.name.Text());
    // Runs inside AddResult on the worker thread, so the log's lock must let the thread that holds
    // it enter again. A count of 1 also shows that the entry is stored before the message goes
    // out.
    if (m.name == "list-updated") seen = log->GetEntryCount();  // reads the log inside the message
  };
  // Added from another thread: the receiver runs there, with the lock held.
  std::thread worker([&] { log->AddResult(4, ObjectRef(), "$kel_installed"); });
  worker.join();
  EXPECT_EQ(seen, 1u);
  log.reset();
  const std::vector<std::string> expected = {"new list-updated", "old list-updated", "new pipe-closed",
                                             "old pipe-closed"};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(newer.received.back().sender, &contextNew);
}

TEST(ResultsLog, CopiesWhileAnotherThreadAddsShareHandlesSafely) {
  gDestroyed = 0;
  int32_t value = 0;
  {
    ResultsLog log;
    auto* property = new CountedProperty("asset", &value);
    ObjectRef object(property);
    property->Release();
    std::atomic<bool> done{false};
    std::thread adder([&] {
      // i % 3 + 2 runs through 2, 3 and 4, so each entry raises one counter. The sum of the three
      // must therefore equal the entry count in any copy, and a copy taken halfway through an
      // addition would break that.
      for (int i = 0; i < 2000; ++i) log.AddResult(i % 3 + 2, object, "entry %d", i);
      done = true;
    });
    std::vector<std::thread> copiers;
    for (int t = 0; t < 3; ++t) {
      copiers.emplace_back([&] {
        // Tests the flag at the end, so each copier makes at least one copy even if the adder has
        // already finished.
        do {
          ResultsLog copy(log);
          const int32_t counted = copy.WarningCount() + copy.ErrorCount() + copy.MessageCount();
          EXPECT_EQ(static_cast<uint32_t>(counted), copy.GetEntryCount());
        } while (!done);
      });
    }
    adder.join();
    for (auto& copier : copiers) copier.join();
    EXPECT_EQ(log.GetEntryCount(), 2000u);
    // One reference for each of the 2000 entries and one for object. The copies are gone once
    // their threads are joined.
    EXPECT_EQ(property->GetReferenceCount(), 2001);
  }
  EXPECT_EQ(gDestroyed.load(), 1);
}

}  // namespace

namespace {

TEST(ResultsLog, PipesOpenAndCloseWhileAnotherThreadAdds) {
  struct Counter : NuMessageRecipient {
    // Atomic because updates arrive on the adder's thread while the closing messages of the
    // short-lived pipes come from the test's own.
    std::atomic<int> updates{0}, closes{0};
    bool ReceiveMessage(const NuMessage& message) override {
      (message.name == "pipe-closed" ? closes : updates)++;
      return true;
    }
  } steady, window;
  ResultsLog log;
  NuMessagePipe steadyPipe(&log, &steady, nullptr);
  std::atomic<bool> done{false};
  std::thread adder([&] {
    for (int i = 0; i < 3000; ++i) log.AddResult(4, ObjectRef(), "entry");
    done = true;
  });
  int opened = 0;
  // Each pass opens a pipe and closes it again at the closing brace, while additions are under
  // way.
  do {
    NuMessagePipe pipe(&log, &window, nullptr);
    ++opened;
  } while (!done);
  adder.join();
  EXPECT_EQ(steady.updates.load(), 3000);
  // Destroying a pipe also sends its receiver one closing message. How many updates window
  // received depends on timing, so that is not compared.
  EXPECT_EQ(window.closes.load(), opened);
}

}  // namespace
