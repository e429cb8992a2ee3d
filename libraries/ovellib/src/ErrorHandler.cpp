/*
 * Collects errors, warnings and notes in one list, whose entries it owns, and refuses a text
 * already listed for the same object. Filing an entry also records its position, raises its counts
 * by text and object, and indexes it by object. Unfiling undoes the first two but leaves a null
 * gap in the list and a stale pair in the index, so code that walks either has to check for them.
 * Init has to run before Instance gives a handler, and Shutdown frees it with its entries.
 */
#include "ErrorHandler.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "MessageText.h"
#include "log/LogChannel.h"
#include "log/ResultsLog.h"
#include "properties/ObjectRef.h"

namespace OvelLib {

namespace {

// Null before Init and again after Shutdown, so callers of Instance have to test it.
ErrorHandler* gHandlerInstance = nullptr;

// The echo's prefixes of errors, warnings and notes.
constexpr int kErrorPrefix = 125;
constexpr int kWarningPrefix = 126;
constexpr int kNotePrefix = 127;

// The engine log channel of the echo, and the level its lines are written at (warnings pass
// a channel's default threshold).
constexpr const char* kEchoChannel = "OvelLib";
constexpr int kEchoLevel = 2;

}  // namespace

ErrorHandler::~ErrorHandler() = default;

// Empties the bookkeeping without freeing an entry. Clear frees them beforehand, while SetEntries
// relies on the survivors staying alive.
void ErrorHandler::Forget() {
  m_entries.clear();
  m_gaps = 0;
  m_filed.Clear();
  m_counts.Clear();
  m_ofContainer.clear();
  m_ofTag.clear();
}

void ErrorHandler::Clear() {
  for (ErrorEntry* entry : m_entries) delete entry;
  Forget();
}

// A count that falls to zero is erased, so the table does not grow with texts that are no longer
// listed. Lowering a key that is absent does nothing.
void ErrorHandler::Count(const CountKey& key, bool up) {
  if (up) {
    ++m_counts[key];
    return;
  }
  size_t* count = m_counts.Find(key);
  if (count && --*count == 0) m_counts.Erase(key);
}

// Null and already filed entries are ignored, so a list with duplicates files each entry once.
// Every entry is counted under its text alone as well as under its container and its tag, null or
// not; only real objects enter the index.
void ErrorHandler::File(ErrorEntry* entry) {
  if (!entry || m_filed.Find(entry)) return;
  const Brov::PString::Node* text = TextKey(entry->message);
  // The keys are copied here so that Unfile lowers the same counts even if the entry's fields have
  // changed since.
  m_filed[entry] = Filed{text, entry->container, entry->tag, m_entries.size()};
  m_entries.push_back(entry);
  Count({text, nullptr, Target::None}, true);
  Count({text, entry->container, Target::Container}, true);
  Count({text, entry->tag, Target::Tag}, true);
  if (entry->container) m_ofContainer.emplace(entry->container, entry);
  if (entry->tag) m_ofTag.emplace(entry->tag, entry);
}

void ErrorHandler::Unfile(ErrorEntry* entry) {
  const Filed* found = m_filed.Find(entry);
  if (!found) return;
  // A copy, because the erase below removes the record that the pointer refers to.
  const Filed filed = *found;
  m_filed.Erase(entry);
  Count({filed.text, nullptr, Target::None}, false);
  Count({filed.text, filed.container, Target::Container}, false);
  Count({filed.text, filed.tag, Target::Tag}, false);
  m_entries[filed.position] = nullptr;
  // Compacting waits until more than half of the list is gaps, which spreads its cost over many
  // removals. With 5 entries, two removals give 4 against 5 and leave the gaps; the third gives 6
  // and shrinks the list to 2.
  if (++m_gaps * 2 > m_entries.size()) CloseGaps();
}

// Moves the entries forward in place, keeping their order, and corrects their recorded positions:
// A, null, C becomes A, C, and C's position goes from 2 to 1. The write index never passes the
// read position, so nothing unread is overwritten.
void ErrorHandler::CloseGaps() const {
  size_t kept = 0;
  for (ErrorEntry* entry : m_entries) {
    if (!entry) continue;
    m_filed.Find(entry)->position = kept;
    m_entries[kept++] = entry;
  }
  m_entries.resize(kept);
  m_gaps = 0;
}

// Returns true only when the finding was new. Severity plays no part in the comparison, so a
// warning is refused if an error with the same text is listed for that object. Order matters for
// plain findings: after a text is filed for a container, the plain one is refused, but the plain
// one first and the container's second are both listed.
bool ErrorHandler::Add(const Brov::PString& message, int severity, Container* container, Tag* tag, Target target) {
  // A finding is listed once per object; a plain one once for the whole list. An object
  // compares with the entries' field of its kind, which is null in the entries of the other
  // kinds and in plain ones.
  const Brov::PString::Node* text = TextKey(message);
  const bool listed = target == Target::None        ? Counted({text, nullptr, Target::None})
                      : target == Target::Container ? Counted({text, container, Target::Container})
                                                    : Counted({text, tag, Target::Tag});
  if (listed) return false;
  auto* entry = new ErrorEntry;
  entry->container = container;
  entry->tag = tag;
  entry->message = message;
  entry->severity = severity;
  if (m_echo) {
    const int prefix = severity == kError ? kErrorPrefix : severity == kWarning ? kWarningPrefix : kNotePrefix;
    const Brov::PString text = MessageText(prefix);
    const std::string line = std::string(text.Text() ? text.Text() : "") + (message.Text() ? message.Text() : "");
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    // A program started from the desktop has no standard output to read: the engine log keeps
    // the same lines.
    Ferrox::LogChannelWrite(kEchoChannel, kEchoLevel, line.c_str());
  }
  File(entry);
  return true;
}

bool ErrorHandler::AddError(const Brov::PString& message, Container* container) {
  return Add(message, kError, container, nullptr, Target::Container);
}
bool ErrorHandler::AddError(const Brov::PString& message, Tag* tag) { return Add(message, kError, nullptr, tag, Target::Tag); }
bool ErrorHandler::AddError(const Brov::PString& message) { return Add(message, kError, nullptr, nullptr, Target::None); }
bool ErrorHandler::AddWarning(const Brov::PString& message, Container* container) {
  return Add(message, kWarning, container, nullptr, Target::Container);
}
bool ErrorHandler::AddWarning(const Brov::PString& message, Tag* tag) {
  return Add(message, kWarning, nullptr, tag, Target::Tag);
}
bool ErrorHandler::AddWarning(const Brov::PString& message) { return Add(message, kWarning, nullptr, nullptr, Target::None); }
bool ErrorHandler::AddNote(const Brov::PString& message, Container* container) {
  return Add(message, kNote, container, nullptr, Target::Container);
}
bool ErrorHandler::AddNote(const Brov::PString& message, Tag* tag) { return Add(message, kNote, nullptr, tag, Target::Tag); }
bool ErrorHandler::AddNote(const Brov::PString& message) { return Add(message, kNote, nullptr, nullptr, Target::None); }

bool ErrorHandler::TraceContainer(const Brov::PString&, Container*) { return true; }
bool ErrorHandler::TraceTag(const Brov::PString&, Tag*) { return true; }

// True only if no entry carries the text, whether plain or tied to an object.
bool ErrorHandler::IsNewMessage(const Brov::PString& message) {
  return !Counted({TextKey(message), nullptr, Target::None});
}

// Takes ownership of the given entries and frees the old ones that are not among them. The
// handler's own list is turned away at once, since Forget would empty it before it could be read.
void ErrorHandler::SetEntries(const EntryList& entries) {
  if (&entries == &m_entries) return;
  const std::unordered_set<const ErrorEntry*, AddressHash> kept(entries.begin(), entries.end());
  for (ErrorEntry* entry : m_entries)
    if (entry && !kept.count(entry)) delete entry;
  Forget();
  for (ErrorEntry* entry : entries) File(entry);
}

void ErrorHandler::SetEcho(bool echo) { m_echo = echo; }

void ErrorHandler::RemoveObjectEntries(ByObject& byObject, const void* object, bool tag) {
  if (!object) {
    // The entries without an object of that kind: plain ones and those of the other kind.
    std::vector<ErrorEntry*> gone;
    // Collected first and removed afterwards, because Unfile may compact the list while it is
    // being walked.
    for (ErrorEntry* entry : m_entries) {
      if (!entry) continue;
      const Filed& filed = *m_filed.Find(entry);
      if ((tag ? static_cast<const void*>(filed.tag) : filed.container) == nullptr) gone.push_back(entry);
    }
    for (ErrorEntry* entry : gone) {
      Unfile(entry);
      delete entry;
    }
    return;
  }
  // Unfile leaves this index alone, so the range stays valid through the loop; the erase at the
  // end also drops the stale pairs.
  const auto [first, last] = byObject.equal_range(object);
  for (auto it = first; it != last; ++it) {
    ErrorEntry* entry = it->second;
    // An entry freed through its other object, or a later entry at its address filed under
    // another object, is not this object's.
    const Filed* filed = m_filed.Find(entry);
    if (!filed || (tag ? static_cast<const void*>(filed->tag) : filed->container) != object) continue;
    Unfile(entry);
    delete entry;
  }
  byObject.erase(first, last);
}

void ErrorHandler::RemoveTagEntries(Tag* tag) { RemoveObjectEntries(m_ofTag, tag, true); }

void ErrorHandler::RemoveContainerEntries(Container* container) {
  RemoveObjectEntries(m_ofContainer, container, false);
}

// Closes the gaps first, so callers meet no null entries. The reference is to the live list, which
// later additions and removals change.
const ErrorHandler::EntryList& ErrorHandler::GetEntries() const {
  if (m_gaps) CloseGaps();
  return m_entries;
}

// Notes are left out, and gaps are skipped here instead of being closed.
void ErrorHandler::CopyToLog(ResultsLog& log) const {
  for (const ErrorEntry* entry : m_entries) {
    if (!entry || entry->severity == kNote) continue;
    // The text is an argument, never the format.
    log.AddResult(entry->severity, ObjectRef(), "%s", entry->message.Text() ? entry->message.Text() : "");
  }
}

bool ErrorHandler::Init() {
  if (!gHandlerInstance) gHandlerInstance = new ErrorHandler;
  return true;
}

ErrorHandler* ErrorHandler::Instance() { return gHandlerInstance; }

void ErrorHandler::Shutdown() {
  if (!gHandlerInstance) return;
  // The defaulted destructor does not free the entries behind the raw pointers, so they are
  // cleared first.
  gHandlerInstance->Clear();
  delete gHandlerInstance;
  gHandlerInstance = nullptr;
}

}  // namespace OvelLib
