/*
 * Drives the log from its options to its output and compares the bytes of the log file, the echo
 * stream and the lines sent to the debugger. The log is one per process, so the fixture resets it
 * around each test and gives it a hand-set clock and a folder of its own. A test usually parses
 * options, starts the log, writes through named channels, then closes the file or stops the log
 * before reading the file back. The last two tests do this with several writer threads, the final
 * one while the log is started and stopped again and again.
 */
#include "brov/base/Log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "brov/base/ExceptionHandler.h"
#include "brov/base/Options.h"
#include "platform/Clock.h"
#include "platform/DebugSink.h"
#include "platform/Thread.h"
#include "Wait.h"

namespace {

// Files are read as raw bytes, so the CR LF pairs are part of the expected text.
const std::string kBanner = "Brov vRRRRR.RR Build 1234.5.QQQQQ on Jan 19 2007 at 11:54:06.\r\n\r\n";

// Each test starts its own log in a folder of its own, on a clock that stands still, with
// the debugger's lines captured.
class BrovLog : public ::testing::Test {
 protected:
  // The clock is set to 1000 seconds before any log starts, so line times count from there. The
  // folder is named after the process id and must not exist yet: one left behind by an earlier
  // test of the same process fails the mkdir.
  void SetUp() override {
    Brov::Log::ResetForTest();
    clock_.SetMonotonicNanoseconds(1000ull * 1000000000ull);
    platform::SetClock(&clock_);
    platform::SetDebugCapture(&Capture, this);
    dir_ = std::string(::testing::TempDir()) + "brov-log-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  }
  // The log is reset while the capture and the clock are still in place. Both are then unhooked,
  // because they point into this fixture, which is destroyed after the test.
  void TearDown() override {
    Brov::Log::ResetForTest();
    platform::SetDebugCapture(nullptr, nullptr);
    platform::SetClock(nullptr);
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  // Static, because the hook takes a plain function and hands the fixture back as a void pointer.
  // Writer threads can arrive here together, hence the lock.
  static void Capture(const char* text, void* self) {
    BrovLog* t = static_cast<BrovLog*>(self);
    std::lock_guard<std::mutex> guard(t->debugLock_);
    t->debug_.push_back(text);
  }
  // Returns a copy made under the lock, so a test can walk the lines while others are still being
  // added.
  std::vector<std::string> Debug() {
    std::lock_guard<std::mutex> guard(debugLock_);
    return debug_;
  }
  // Starts the log with the options text; the log file is <dir>/log.txt unless the text names
  // another.
  void Start(const std::string& text) {
    // The default path comes first, so that a -LogFile in the text, parsed later, replaces it.
    options_.Parse(("-LogFile=\"" + LogPath() + "\" " + text).c_str());
    Brov::Log::Init(&options_);
  }
  std::string LogPath() const { return dir_ + "/log.txt"; }
  // Binary mode keeps the CR LF pairs. A file that can't be opened reads as an empty text.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(Brov::LogClient* c, int level, const char* text) {
    c->SetLevel(level);
    // The text goes in as an argument and not as the format, so percent signs in it come out as
    // they are.
    c->OutputString("%s", text);
  }
  static std::string ThreadId() {
    char id[16];
    std::snprintf(id, sizeof id, "%08X", platform::CurrentThreadId());
    return id;
  }

  platform::ManualClock clock_;
  std::mutex debugLock_;
  std::vector<std::string> debug_;
  std::string dir_;
  Brov::Options options_;
};

TEST_F(BrovLog, FileFromBannerToEnd) {
  Brov::LogClient* early = Brov::Log::GetClient("EarlyChannel");
  Start("-LogDisplayModuleName-");
  ASSERT_TRUE(Brov::Log::IsInitialised());
  Write(early, 1, "first line");
  Brov::Log::Shutdown();
  EXPECT_EQ(Read(LogPath()), kBanner + "Begin:\r\nfirst line\r\nEnd.\r\n");
  // A channel taken before the stop still works after it, and is the one handed out.
  EXPECT_FALSE(early->IsEnabled(1));
  Write(early, 1, "after the end");
  // Channel names are matched without regard to case, so this finds the client made as
  // "EarlyChannel".
  EXPECT_EQ(Brov::Log::GetClient("earlychannel"), early);
  EXPECT_EQ(Read(LogPath()), kBanner + "Begin:\r\nfirst line\r\nEnd.\r\n");
}

TEST_F(BrovLog, FileOutcomes) {
  // fileOnDisk and content describe the default path, log.txt, whatever name the case gives. off
  // tells whether the log refuses lines: an empty name only does without a file, while -NoLog and
  // a file that can't be opened turn the log off.
  struct Case {
    const char* label;
    std::string text;
    bool fileOnDisk;
    std::string content;
    bool off;
  };
  const Case cases[] = {
      {"NoLog", "-NoLog", true, kBanner + "Log Disabled.\r\n", true},
      {"empty name", "-LogFile=\"\"", false, "", false},
      {"cannot open", "-LogFile=\"" + dir_ + "/missing/log.txt\"", false, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Brov::Log::ResetForTest();
    Brov::Options options;
    options.Parse(("-LogFile=\"" + LogPath() + "\" " + c.text).c_str());
    Brov::Log::Init(&options);
    Brov::LogClient* channel = Brov::Log::GetClient("Outcome");
    Write(channel, 1, "a line");
    EXPECT_FALSE(Brov::Log::HasFile());
    EXPECT_EQ(Brov::Log::IsOff(), c.off);
    EXPECT_EQ(channel->IsEnabled(1), !c.off);
    struct stat st;
    EXPECT_EQ(stat(LogPath().c_str(), &st) == 0, c.fileOnDisk);
    if (c.fileOnDisk) {
      EXPECT_EQ(Read(LogPath()), c.content);
    }
    // Removes the file before the next case, whose stat would otherwise find it. Where no file was
    // made the call fails without effect.
    unlink(LogPath().c_str());
  }
}

TEST_F(BrovLog, LinePrefix) {
  struct Case {
    const char* text;
    bool prefix;
  };
  for (const Case& c : {Case{"", true}, Case{"-LogDisplayModuleName-", false}}) {
    SCOPED_TRACE(c.text);
    Brov::Log::ResetForTest();
    // The case before left the clock at 1125.5 seconds, so it goes back before the log starts and
    // takes its start time.
    clock_.SetMonotonicNanoseconds(1000ull * 1000000000ull);
    Start(c.text);
    // 1125500 ms less the start at 1000 s is 125.5 s, which the prefix shows as 2:05.5.
    clock_.SetMonotonicNanoseconds(1125500ull * 1000000ull);
    Write(Brov::Log::GetClient("ExceptionHandler"), 2, "message");
    Brov::Log::CloseFile(true);
    // The prefix holds the level's mark, the thread id, the level's name, the time since the start
    // and the channel name cut to 15 characters, so the 16 of ExceptionHandler lose the last one.
    // CloseFile adds no closing line here, unlike Shutdown with its "End.".
    const std::string line = c.prefix ? "? " + ThreadId() + " Warn   2:05.5 ExceptionHandle : message\r\n"
                                      : std::string("message\r\n");
    EXPECT_EQ(Read(LogPath()), kBanner + "Begin:\r\n" + line);
  }
}

TEST_F(BrovLog, ChannelSettings) {
  Brov::LogClient* fresh = Brov::Log::GetClient("Name");
  // A new channel lets levels 1 and 2 through; a higher number is a less urgent line.
  EXPECT_FALSE(fresh->IsEnabled(3));
  EXPECT_TRUE(fresh->IsEnabled(2));
  // Each setting is a channel name followed by words parted by colons. Diag gives threshold 3 and
  // Err threshold 1. The unknown word "bogus" does not undo the words before it, and the settings
  // also reach fresh, which was handed out before the start.
  Start("+Log=File:Diag +Log=Render:Err:mono=off +Log=Name:Diag:newlines=off:bogus");
  EXPECT_EQ(Brov::Log::GetClient("FILE")->GetThreshold(), 3);
  Brov::LogClient* render = Brov::Log::GetClient("Render");
  EXPECT_EQ(render->GetThreshold(), 1);
  EXPECT_EQ(render->GetOutputs() & Brov::LogClient::kOutputMono, 0u);
  EXPECT_TRUE(fresh->IsEnabled(3));
  EXPECT_EQ(fresh->GetFormat() & Brov::LogClient::kFormatNewlines, 0u);
  Write(render, 1, "render line");
  Write(fresh, 1, "name line");
  for (const std::string& line : Debug()) EXPECT_EQ(line.find("render line"), std::string::npos) << line;
  // Asserted and not just expected, since back() on an empty vector is undefined.
  ASSERT_FALSE(Debug().empty());
  EXPECT_NE(Debug().back().find("name line"), std::string::npos);
}

TEST_F(BrovLog, LinesBeforeInitReachOnlyTheDebugger) {
  Brov::LogClient* c = Brov::Log::GetClient("Early");
  Write(c, 1, "early line");
  ASSERT_EQ(Debug().size(), 1u);
  EXPECT_NE(Debug()[0].find("early line\r\n"), std::string::npos);
  Start("-LogDisplayModuleName-");
  Brov::Log::CloseFile(true);
  // The early line was not held back for the file, which starts empty after its head.
  EXPECT_EQ(Read(LogPath()), kBanner + "Begin:\r\n");
}

TEST_F(BrovLog, EchoStream) {
  Brov::Options both;
  // With both switches given, standard error wins.
  both.Parse("-LogFile=\"\" -LogStdOut -LogStdErr");
  Brov::Log::Init(&both);
  EXPECT_EQ(Brov::Log::GetEchoStream(), stderr);

  Brov::Log::ResetForTest();
  const std::string echoPath = dir_ + "/echo.txt";
  // Flushed before descriptor 1 is turned to the file, so that older buffered output does not end
  // up there. The flush after the write is needed for the opposite reason: the echoed line must
  // leave the buffer before the descriptor is put back.
  std::fflush(stdout);
  const int saved = dup(1);
  FILE* echo = std::fopen(echoPath.c_str(), "wb");
  ASSERT_NE(echo, nullptr);
  dup2(fileno(echo), 1);
  Brov::Options out;
  out.Parse("-LogFile=\"\" -LogStdOut -LogDisplayModuleName-");
  Brov::Log::Init(&out);
  Write(Brov::Log::GetClient("Echo"), 1, "100% sure %d %s");
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::fclose(echo);
  EXPECT_EQ(Brov::Log::GetEchoStream(), stdout);
  EXPECT_EQ(Read(echoPath), "100% sure %d %s\r\n");
}

TEST_F(BrovLog, FaultReportChannel) {
  Start("");
  // SetLogSink answers the sink it replaces, so setting null and then putting the old one back is
  // a way to read it.
  Brov::ExceptionLogSink* sink = Brov::ExceptionHandler::SetLogSink(nullptr);
  Brov::ExceptionHandler::SetLogSink(sink);
  ASSERT_NE(sink, nullptr);
  ASSERT_TRUE(sink->IsEnabled(1));
  sink->Write(1, "fault text");
  sink->Close(true);
  sink->Write(1, "after close");
  const std::string text = Read(LogPath());
  // Only the end of the file is compared, as the prefix before it holds a thread id. The line
  // written after Close must be missing here and show up at the debugger instead.
  const std::string tail = "ExceptionHandle : fault text\r\nShutdown.\r\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_NE(Debug().back().find("after close"), std::string::npos);
}

TEST_F(BrovLog, ThreadsWriteWholeLines) {
  Start("-LogFlush-");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      Brov::LogClient* c = Brov::Log::GetClient("Worker");
      for (int i = 0; i < 1000; ++i) {
        // The level travels with the call, so the threads, which share one channel, do not depend
        // on a level set by another.
        c->OutputStringAt(1, "thread %d line %d of a message long enough to cross buffer edges", t, i);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  Brov::Log::Shutdown();
  std::istringstream in(Read(LogPath()));
  std::string line;
  // getline takes off the LF only, so the pattern ends with the CR. "Worker" is padded to 15
  // characters.
  const std::regex whole(
      R"(! [0-9A-F]{8} Err  +\d+:\d\d\.\d Worker          : thread (\d) line \d+ of a message long enough to cross buffer edges\r)");
  int lines = 0;
  std::vector<int> perThread(8, 0);
  while (std::getline(in, line)) {
    // Skips the banner and the "Begin:" and "End." lines. A writer's line that lost its start is
    // skipped too, but then the counts below fall short of 8 times 1000.
    if (line.rfind("! ", 0) != 0) continue;
    ++lines;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
    perThread[m[1].str()[0] - '0']++;
  }
  EXPECT_EQ(lines, 8000);
  for (int n : perThread) EXPECT_EQ(n, 1000);
}

// Writers keep logging (a channel with and one without the enabled test, the fault report's
// sink, and channels made while the log starts) while the main thread starts the log on one
// file after another and stops it, now and then closing the file as the fault report does
// first, with or without its closing line. Every file holds its banner, whole lines and its
// closing line; every echoed line is whole.
TEST_F(BrovLog, ThreadsWriteWhileTheLogStartsAndStops) {
  constexpr int kRounds = 8;
  constexpr int kLinesPerRound = 40;
  Brov::ExceptionLogSink* sink = Brov::ExceptionHandler::SetLogSink(nullptr);
  Brov::ExceptionHandler::SetLogSink(sink);
  ASSERT_NE(sink, nullptr);

  // The echo goes to standard output, here a file.
  const std::string echoPath = dir_ + "/echo.txt";
  std::fflush(stdout);
  const int saved = dup(1);
  FILE* echo = std::fopen(echoPath.c_str(), "wb");
  ASSERT_NE(echo, nullptr);
  dup2(fileno(echo), 1);

  std::atomic<bool> stop{false};
  std::atomic<int> round{0};
  // Counts lines handed to the log, not lines in a file: the writers that don't ask IsEnabled also
  // count while the log is stopped.
  std::atomic<int> written{0};
  const char kTail[] = "of a message long enough to cross buffer edges";
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    Brov::LogClient* c = Brov::Log::GetClient("Worker0");
    for (int i = 0; !stop; ++i, ++written) c->OutputStringAt(1, "thread 0 line %d %s", i, kTail);
  });
  threads.emplace_back([&] {
    Brov::LogClient* c = Brov::Log::GetClient("Worker1");
    for (int i = 0; !stop; ++i) {
      // False while the log is stopped, so this thread gives up its turn instead of writing.
      if (!c->IsEnabled(1)) {
        std::this_thread::yield();
        continue;
      }
      c->OutputStringAt(1, "thread 1 line %d %s", i, kTail);
      ++written;
    }
  });
  threads.emplace_back([&] {
    char text[128];
    for (int i = 0; !stop; ++i) {
      if (!sink->IsEnabled(1)) {
        std::this_thread::yield();
        continue;
      }
      std::snprintf(text, sizeof text, "thread 2 line %d %s", i, kTail);
      sink->Write(1, text);
      ++written;
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; !stop; ++i, ++written) {
      char name[32];
      // The name changes with the round, so new channels appear while the main thread starts or
      // stops the log. A slightly old round number does no harm, as any Joiner name is accepted.
      std::snprintf(name, sizeof name, "Joiner%d", round.load());
      Brov::LogClient* c = Brov::Log::GetClient(name);
      c->SetLevel(1);
      c->OutputString("thread 3 line %d %s", i, kTail);
    }
  });

  bool timedOut = false;
  for (int r = 0; r < kRounds && !timedOut; ++r) {
    round = r;
    // Each log starts 1000 seconds after the one before; its lines are written at 0:00.0, or at
    // 1:05.5 once the clock has moved on.
    clock_.SetMonotonicNanoseconds((1000ull + 1000ull * r) * 1000000000ull);
    Brov::Options options;
    const std::string file = dir_ + "/log" + std::to_string(r) + ".txt";
    // Without a flush (a file sync) after every line, to keep the test short.
    const char* prefix = r % 2 ? " -LogDisplayModuleName-" : "";
    options.Parse(("-LogFile=\"" + file + "\" -LogStdOut -LogFlush-" + prefix).c_str());
    Brov::Log::Init(&options);
    clock_.SetMonotonicNanoseconds((1000ull + 1000ull * r) * 1000000000ull + 65500000000ull);
    // Taken after Init, so the 40 lines waited for are counted while this log runs and its file
    // does not stay empty.
    const int start = written;
    timedOut = !testsupport::WaitUntil([&] { return written - start >= kLinesPerRound; }, testsupport::kPatience,
                                       std::chrono::milliseconds(0));
    // As the fault report closes the file: with its closing line, or without.
    if (r % 4 == 3) sink->Close(true);
    if (r % 4 == 1) sink->Close(false);
    Brov::Log::Shutdown();
  }
  stop = true;
  for (std::thread& th : threads) th.join();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::fclose(echo);
  // Checked only now, because a failed assertion returns at once: earlier it would leave standard
  // output redirected and destroy joinable threads, which ends the process.
  ASSERT_FALSE(timedOut);

  // A whole line of the writers: "thread T line N <tail>\r", after the line prefix when it has
  // one. A line in a file was formatted during that file's log, so its prefix shows 0:00.0 or
  // 1:05.5; an echoed line may come from any log. (Checked by hand: std::regex takes a
  // fifth of a millisecond a line in the checking build.)
  const std::string tail = std::string(" ") + kTail + "\r";
  auto whole = [&](const std::string& line, bool inFile) {
    size_t at = 0;
    // The prefix has a fixed width: mark and blank 2, id 8, level 6, time 8, blank 1, name 15 and
    // " : " 3, together 43. The time starts at 16 and the name at 25.
    if (line.compare(0, 2, "! ") == 0) {
      // "! %08X Err  %3.0f:%04.1f %-15.15s : "
      at = 43;
      if (line.size() < at || line.compare(10, 6, " Err  ") != 0 || line[19] != ':' || line[24] != ' ' ||
          line.compare(40, 3, " : ") != 0)
        return false;
      for (size_t i = 2; i < 10; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(line[i])) || std::islower(static_cast<unsigned char>(line[i])))
          return false;
      const std::string time = line.substr(16, 8);
      if (time.find_first_not_of(" 0123456789:.") != std::string::npos) return false;
      if (inFile && time != "  0:00.0" && time != "  1:05.5") return false;
      std::string name = line.substr(25, 15);
      // For a name of blanks only, npos + 1 wraps to 0, so everything is erased and the empty name
      // is refused below.
      name.erase(name.find_last_not_of(' ') + 1);
      if (name != "Worker0" && name != "Worker1" && name != "ExceptionHandle" && name.compare(0, 6, "Joiner") != 0)
        return false;
    }
    // The size test stands before the reads at at + 7 and at + 8, since compare throws when its
    // start lies past the end.
    if (line.compare(at, 7, "thread ") != 0 || line.size() < at + 8 || line[at + 7] < '0' || line[at + 7] > '3' ||
        line.compare(at + 8, 6, " line ") != 0)
      return false;
    at += 14;
    const size_t digits = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    // At least one digit is needed, and the rest must equal the tail to the last character, so two
    // lines run together are refused.
    return at > digits && line.compare(at, std::string::npos, tail) == 0;
  };
  // Stops behind a closing line and leaves the stream there, so the caller can check that nothing
  // follows. The count goes out through a pointer because ASSERT_TRUE needs a function that
  // returns void.
  auto checkLines = [&](std::istream& in, bool inFile, int* count) {
    std::string line;
    while (std::getline(in, line)) {
      if (line == "End.\r" || line == "Shutdown.\r") break;
      ++*count;
      ASSERT_TRUE(whole(line, inFile)) << line;
    }
  };
  for (int r = 0; r < kRounds; ++r) {
    SCOPED_TRACE("log " + std::to_string(r));
    const std::string text = Read(dir_ + "/log" + std::to_string(r) + ".txt");
    const std::string head = kBanner + "Begin:\r\n";
    // Rounds 3 and 7 closed through the sink with its line, rounds 1 and 5 without one, so those
    // files just end with a writer's whole line. The even rounds were ended by Shutdown alone.
    const std::string end = r % 4 == 3 ? "Shutdown.\r\n" : r % 4 == 1 ? "\r\n" : "End.\r\n";
    ASSERT_GE(text.size(), head.size() + end.size());
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    std::istringstream in(text.substr(head.size()));
    int lines = 0;
    checkLines(in, true, &lines);
    std::string rest;
    EXPECT_FALSE(std::getline(in, rest)) << "after the closing line: " << rest;
    EXPECT_GT(lines, 0);
  }
  std::istringstream in(Read(echoPath));
  int echoed = 0;
  {
    SCOPED_TRACE("echo");
    checkLines(in, false, &echoed);
  }
  EXPECT_GT(echoed, 0);
}

}  // namespace
