// A second process on an asset database, for the tests of the cross-process lock: it runs the
// real lock, idle step and writer, driven line by line over standard input. Replies begin with
// "> "; anything else on standard output is the database's own messages.
//   open <root>            open (the loader runs on; "loaded" waits for it)
//   loaded                 wait for the loader
//   change <user> <id>     add a record under an exclusive lock
//   idle                   one idle step, then the running-time clock is sampled; answers
//                          whether another process asked before it and whether this one
//                          holds the lock after it
//   advance <seconds>      move the running-time clock
//   wait                   wait for the database's threads
//   dump                   "> records <count> clears <count> has <kuid>..." under a shared lock
//   generations <start>    write generation after generation (each one record more), reporting
//                          "> written <count>" after each, until killed
//   exit                   close and end
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "database/KELDatabase.h"
#include "platform/Clock.h"
#include "threads/IPC.h"
#include "values/VersionData.h"

namespace {

int gClears = 0;
void CountClear(AssetIndex&) { ++gClears; }

void Reply(const std::string& text) {
  std::printf("> %s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace

int main() {
  platform::ManualClock clock;
  uint64_t now = 1000ull * 1000000000ull;
  clock.SetMonotonicNanoseconds(now);
  platform::SetClock(&clock);
  YWUpdateRunningTime();
  AssetIndex::AddClearHook(CountClear);
  AssetIndex& index = KELGetAssetIndex();
  std::string command;
  while (std::cin >> command) {
    if (command == "open") {
      std::string root;
      std::cin >> root;
      KELDatabaseParams params;
      params.SetRootPath(root.c_str());
      KELOpenDatabase(params);
      Reply("ok");
    } else if (command == "loaded" || command == "wait") {
      KELStopThreads();
      Reply("ok");
    } else if (command == "change") {
      int user = 0, id = 0;
      std::cin >> user >> id;
      KELDatabaseLock lock(true);
      Reply(index.CreateAsset(KUID(user, id, 0)) ? "ok" : "refused");
    } else if (command == "idle") {
      const bool requested = IPCIsDatabaseRequested();
      KELIdle();
      YWUpdateRunningTime();
      Reply(std::string("ok requested=") + (requested ? "1" : "0") + " locked=" + (IPCIsDatabaseLocked() ? "1" : "0"));
    } else if (command == "advance") {
      double seconds = 0;
      std::cin >> seconds;
      now += static_cast<uint64_t>(seconds * 1e9);
      clock.SetMonotonicNanoseconds(now);
      Reply("ok");
    } else if (command == "dump") {
      KELDatabaseLock lock(false);
      std::string text = "records " + std::to_string(index.GetRecordCount()) + " clears " + std::to_string(gClears) +
                         (index.IsChanged() ? " changed" : " saved") + " has";
      if (index.GetRecordCount() <= 100)
        for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it)
          text += " " + std::string((*it)->kuid.GetString().Text());
      Reply(text);
    } else if (command == "generations") {
      int start = 0;
      std::cin >> start;
      for (int i = start;; ++i) {
        {
          KELDatabaseLock lock(true);
          index.CreateAsset(KUID(9, i, 0));
        }
        KELStartWriteThread();
        KELStopThreads();
        Reply("written " + std::to_string(index.GetRecordCount()));
      }
    } else if (command == "exit") {
      KELCloseDatabase();
      Reply("ok");
      return 0;
    } else {
      Reply("unknown " + command);
    }
  }
  KELCloseDatabase();
  return 0;
}
