/*
 * Collects typed result messages with their objects, counts them by kind and tells the listening
 * pipes when the list changes. One lock guards the entries, the counters and the checked flag
 * together; it is re-entrant, which lets AddFormatted and Clear notify while they still hold it.
 * Adding an entry clears the checked flag, and SetChecked or clearing a non-empty list sets it.
 */
#include "log/ResultsLog.h"

#include "log/FerroxLog.h"

// An empty log counts as checked, so destroying an unused one reports nothing.
ResultsLog::ResultsLog() : m_warningCount(0), m_errorCount(0), m_messageCount(0), m_checked(true) {}

// The recipient base is built fresh, not copied from the other log, and the copy starts unchecked
// even if the source was checked.
ResultsLog::ResultsLog(const ResultsLog& other)
    : NuMessageRecipient(), m_warningCount(0), m_errorCount(0), m_messageCount(0), m_checked(false) {
  FerroxRecursiveLockGuard guard(&other.m_lock);
  CopyFrom(other);
}

ResultsLog& ResultsLog::operator=(const ResultsLog& other) {
  // Without this return, clearing m_entries would wipe the source before it is copied.
  if (this == &other) return *this;
  FerroxRecursiveLockGuard own(&m_lock);
  FerroxRecursiveLockGuard theirs(&other.m_lock);
  m_entries.Clear();
  CopyFrom(other);
  return *this;
}

ResultsLog::~ResultsLog() {
  m_lock.Lock();
#ifdef BROV_CHECKING
  // Results nobody looked at are at least left in the log.
  if (!m_checked) {
    FerroxLog("~ResultsLog> not checked. results as follows:");
    for (auto it = m_entries.Begin(); it.item; ++it) FerroxLog("~ResultsLog> * %s", it.item->text.Text());
    FerroxLog("~ResultsLog>--");
  }
#endif
  m_entries.Clear();
  m_lock.Unlock();
  ClosePipes();
}

// Appends entries but overwrites the counters, so the target list must be empty beforehand for the
// two to agree. The caller holds the other log's lock.
void ResultsLog::CopyFrom(const ResultsLog& other) {
  for (auto it = other.m_entries.Begin(); it.item; ++it) m_entries.Add(*it.item);
  m_warningCount = other.m_warningCount;
  m_errorCount = other.m_errorCount;
  m_messageCount = other.m_messageCount;
  m_checked = false;
}

// The text is formatted before the lock is taken, which keeps the locked part short. A type other
// than the three counted kinds is stored but raises no counter.
void ResultsLog::AddFormatted(int32_t type, const ObjectRef& object, const char* format,
                              const ResultArgument* arguments, size_t count) {
  Brov::AnsiString text;
  FormatResultText(text, format, arguments, count);
  FerroxRecursiveLockGuard guard(&m_lock);
  Entry entry;
  entry.type = type;
  entry.text = text;
  entry.object = object;
  m_entries.Add(entry);
  if (type == kWarning) ++m_warningCount;
  if (type == kError) ++m_errorCount;
  if (type == kInformation) ++m_messageCount;
  m_checked = false;
  // Receivers run on this thread with the lock still held, so they may call back into this log.
  Notify(NuMessage{Brov::PString("list-updated"), this});
}

void ResultsLog::Clear() {
  FerroxRecursiveLockGuard guard(&m_lock);
  if (m_entries.IsEmpty()) return;
  m_entries.Clear();
  m_warningCount = m_errorCount = m_messageCount = 0;
  m_checked = true;
  Notify(NuMessage{Brov::PString("list-updated"), this});
}

void ResultsLog::Notify(const NuMessage& message) {
  FerroxRecursiveLockGuard guard(&m_lock);
  for (CXLinkedListIterator<NuMessagePipe> it(Pipes()); !it.AtEnd();) {
    NuMessagePipe* pipe = *it;
    ++it;  // the receiver may close its own pipe
    if (NuMessageRecipient* receiver = pipe->GetReceiver()) receiver->ReceiveMessage(message);
  }
}

int32_t ResultsLog::WarningCount() const {
  FerroxRecursiveLockGuard guard(&m_lock);
  return m_warningCount;
}

int32_t ResultsLog::ErrorCount() const {
  FerroxRecursiveLockGuard guard(&m_lock);
  return m_errorCount;
}

int32_t ResultsLog::MessageCount() const {
  FerroxRecursiveLockGuard guard(&m_lock);
  return m_messageCount;
}

uint32_t ResultsLog::GetEntryCount() const {
  FerroxRecursiveLockGuard guard(&m_lock);
  return m_entries.Count();
}

// Copies the entry out under the lock, so the caller's copy does not depend on later changes to
// the list. An index past the end leaves the output untouched.
bool ResultsLog::GetEntry(uint32_t index, Entry& entry) const {
  FerroxRecursiveLockGuard guard(&m_lock);
  if (index >= m_entries.Count()) return false;
  entry = m_entries[index];
  return true;
}

bool ResultsLog::IsChecked() const {
  FerroxRecursiveLockGuard guard(&m_lock);
  return m_checked;
}

void ResultsLog::SetChecked() {
  FerroxRecursiveLockGuard guard(&m_lock);
  m_checked = true;
}
