#pragma once
// A lock-protected list of typed results, each with the text and an optional handle of the
// object it concerns. Types: 2 a warning, 3 an error, 4 information; other types are kept but
// not counted. Windows attach to a log through message pipes and receive "list-updated" after
// every change. Receivers run on the changing thread with the log's lock held; they may read
// the log again, and a window's receiver only posts to its own thread.
#include <cstdint>

#include "brov/base/DynamicArray.h"
#include "brov/base/String.h"
#include "properties/ObjectRef.h"
#include "text/ResultFormat.h"
#include "threads/FerroxLock.h"
#include "threads/NuMessagePipe.h"

class ResultsLog : public NuMessageRecipient {
 public:
  enum : int32_t { kWarning = 2, kError = 3, kInformation = 4 };

  struct Entry {
    int32_t type = 0;
    Brov::String text;
    ObjectRef object;
  };

  ResultsLog();
  // Copies every entry (texts shared, object handles taken again) and the counters; the copy
  // counts as not looked at. Pipes are not copied.
  ResultsLog(const ResultsLog& other);
  ResultsLog& operator=(const ResultsLog& other);
  // Closes the pipes attached to the log, newest first.
  ~ResultsLog() override;

  // Appends an entry whose text is the format expanded with the arguments (each conversion
  // checked against its argument, see ResultFormat.h), counts it and sends "list-updated".
  template <class... Args>
  void AddResult(int32_t type, const ObjectRef& object, const char* format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
      AddFormatted(type, object, format, nullptr, 0);
    } else {
      const ResultArgument arguments[] = {ResultArgument(args)...};
      AddFormatted(type, object, format, arguments, sizeof...(Args));
    }
  }
  // Removes every entry and zeroes the counters, sending "list-updated"; an empty log is left
  // alone and nothing is sent.
  void Clear();
  // Passes the message to the receiver of every attached pipe, newest pipe first.
  void Notify(const NuMessage& message);

  int32_t WarningCount() const;
  int32_t ErrorCount() const;
  int32_t MessageCount() const;
  uint32_t GetEntryCount() const;
  // A copy of the entry at the index; false (entry untouched) past the end.
  bool GetEntry(uint32_t index, Entry& entry) const;
  // Whether the entries have been looked at since the last change.
  bool IsChecked() const;
  void SetChecked();

 private:
  void LockPipes() override { m_lock.Lock(); }
  void UnlockPipes() override { m_lock.Unlock(); }
  void AddFormatted(int32_t type, const ObjectRef& object, const char* format, const ResultArgument* arguments,
                    size_t count);
  void CopyFrom(const ResultsLog& other);

  mutable FerroxRecursiveLock m_lock;
  Brov::DynamicArray<Entry, 13> m_entries;
  int32_t m_warningCount;
  int32_t m_errorCount;
  int32_t m_messageCount;
  bool m_checked;
};
