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

ErrorHandler* gInstance = nullptr;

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

void ErrorHandler::Clear() {
  for (ErrorEntry* entry : m_entries.ItemsWithGaps()) delete entry;
  m_entries.Clear();
  m_filed.clear();
  m_texts.clear();
  m_textContainers.clear();
  m_textTags.clear();
  m_ofContainer.clear();
  m_ofTag.clear();
}

void ErrorHandler::Count(Counts& counts, const TextAndObject& key, bool up) {
  if (up) {
    ++counts[key];
    return;
  }
  const auto it = counts.find(key);
  if (it != counts.end() && --it->second == 0) counts.erase(it);
}

void ErrorHandler::File(ErrorEntry* entry) {
  if (!entry) return;
  const auto [it, added] = m_filed.emplace(entry, Filed{entry->message, entry->container, entry->tag});
  if (!added) return;
  const Filed& filed = it->second;
  const Brov::PString::Node* text = TextKey(filed.message);
  Count(m_texts, {text, nullptr}, true);
  Count(m_textContainers, {text, filed.container}, true);
  Count(m_textTags, {text, filed.tag}, true);
  if (filed.container) m_ofContainer.emplace(filed.container, entry);
  if (filed.tag) m_ofTag.emplace(filed.tag, entry);
  m_entries.Add(entry);
}

void ErrorHandler::Unfile(ErrorEntry* entry) {
  const auto it = m_filed.find(entry);
  if (it == m_filed.end()) return;
  const Filed& filed = it->second;
  const Brov::PString::Node* text = TextKey(filed.message);
  Count(m_texts, {text, nullptr}, false);
  Count(m_textContainers, {text, filed.container}, false);
  Count(m_textTags, {text, filed.tag}, false);
  m_entries.Remove(entry);
  m_filed.erase(it);
}

bool ErrorHandler::Add(const Brov::PString& message, int severity, Container* container, Tag* tag, Target target) {
  // A finding is listed once per object; a plain one once for the whole list. An object
  // compares with the entries' field of its kind, which is null in the entries of the other
  // kinds and in plain ones.
  const Brov::PString::Node* text = TextKey(message);
  const bool listed = target == Target::None        ? m_texts.count({text, nullptr}) > 0
                      : target == Target::Container ? m_textContainers.count({text, container}) > 0
                                                    : m_textTags.count({text, tag}) > 0;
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

bool ErrorHandler::IsNewMessage(const Brov::PString& message) { return m_texts.count({TextKey(message), nullptr}) == 0; }

void ErrorHandler::SetEntries(const EntryList& entries) {
  if (&entries == &m_entries.ItemsWithGaps()) return;
  const std::unordered_set<const ErrorEntry*, AddressHash> kept(entries.begin(), entries.end());
  for (ErrorEntry* entry : m_entries.ItemsWithGaps())
    if (entry && !kept.count(entry)) delete entry;
  m_entries.Clear();
  m_filed.clear();
  m_texts.clear();
  m_textContainers.clear();
  m_textTags.clear();
  m_ofContainer.clear();
  m_ofTag.clear();
  for (ErrorEntry* entry : entries) File(entry);
}

void ErrorHandler::SetEcho(bool echo) { m_echo = echo; }

void ErrorHandler::RemoveObjectEntries(ByObject& byObject, const void* object, bool tag) {
  if (!object) {
    // The entries without an object of that kind: plain ones and those of the other kind.
    std::vector<ErrorEntry*> gone;
    for (ErrorEntry* entry : m_entries.ItemsWithGaps()) {
      if (!entry) continue;
      const Filed& filed = m_filed.at(entry);
      if ((tag ? static_cast<const void*>(filed.tag) : filed.container) == nullptr) gone.push_back(entry);
    }
    for (ErrorEntry* entry : gone) {
      Unfile(entry);
      delete entry;
    }
    return;
  }
  const auto [first, last] = byObject.equal_range(object);
  for (auto it = first; it != last; ++it) {
    ErrorEntry* entry = it->second;
    // An entry freed through its other object, or a later entry at its address filed under
    // another object, is not this object's.
    const auto filed = m_filed.find(entry);
    if (filed == m_filed.end()) continue;
    if ((tag ? static_cast<const void*>(filed->second.tag) : filed->second.container) != object) continue;
    Unfile(entry);
    delete entry;
  }
  byObject.erase(first, last);
}

void ErrorHandler::RemoveTagEntries(Tag* tag) { RemoveObjectEntries(m_ofTag, tag, true); }

void ErrorHandler::RemoveContainerEntries(Container* container) {
  RemoveObjectEntries(m_ofContainer, container, false);
}

const ErrorHandler::EntryList& ErrorHandler::GetEntries() const { return m_entries.Items(); }

void ErrorHandler::CopyToLog(ResultsLog& log) const {
  for (const ErrorEntry* entry : m_entries.ItemsWithGaps()) {
    if (!entry || entry->severity == kNote) continue;
    // The text is an argument, never the format.
    log.AddResult(entry->severity, ObjectRef(), "%s", entry->message.Text() ? entry->message.Text() : "");
  }
}

bool ErrorHandler::Init() {
  if (!gInstance) gInstance = new ErrorHandler;
  return true;
}

ErrorHandler* ErrorHandler::Instance() { return gInstance; }

void ErrorHandler::Shutdown() {
  if (!gInstance) return;
  gInstance->Clear();
  delete gInstance;
  gInstance = nullptr;
}

}  // namespace OvelLib
