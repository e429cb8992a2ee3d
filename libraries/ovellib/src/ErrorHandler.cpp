#include "ErrorHandler.h"

#include <algorithm>
#include <cstdio>
#include <string>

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
  for (ErrorEntry* entry : m_entries) delete entry;
  m_entries.clear();
}

bool ErrorHandler::Add(const Brov::PString& message, int severity, Container* container, Tag* tag, Target target) {
  // A finding is listed once per object; a plain one once for the whole list.
  for (const ErrorEntry* entry : m_entries) {
    if (entry->message != message) continue;
    if (target == Target::None || (target == Target::Container && entry->container == container) ||
        (target == Target::Tag && entry->tag == tag))
      return false;
  }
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
  m_entries.push_back(entry);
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

bool ErrorHandler::IsNewMessage(const Brov::PString& message) {
  return std::none_of(m_entries.begin(), m_entries.end(),
                      [&](const ErrorEntry* entry) { return entry->message == message; });
}

void ErrorHandler::SetEntries(const EntryList& entries) {
  if (&entries == &m_entries) return;
  for (ErrorEntry* entry : m_entries)
    if (std::find(entries.begin(), entries.end(), entry) == entries.end()) delete entry;
  m_entries = entries;
}

void ErrorHandler::SetEcho(bool echo) { m_echo = echo; }

void ErrorHandler::RemoveTagEntries(Tag* tag) {
  std::erase_if(m_entries, [tag](ErrorEntry* entry) {
    if (entry->tag != tag) return false;
    delete entry;
    return true;
  });
}

void ErrorHandler::RemoveContainerEntries(Container* container) {
  std::erase_if(m_entries, [container](ErrorEntry* entry) {
    if (entry->container != container) return false;
    delete entry;
    return true;
  });
}

const ErrorHandler::EntryList& ErrorHandler::GetEntries() const { return m_entries; }

void ErrorHandler::CopyToLog(ResultsLog& log) const {
  for (const ErrorEntry* entry : m_entries) {
    if (entry->severity == kNote) continue;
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
