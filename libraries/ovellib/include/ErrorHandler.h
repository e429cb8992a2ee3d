#pragma once
// The message list of one validation: numbered-message texts with a severity and, where the
// finding concerns one, the container or tag it concerns. Every part of the library adds to
// it; the entry points clear it before a run and copy its errors and warnings to the caller's
// results log afterwards. One list per process, made by OvelLib::Init.
#include <vector>

#include "brov/base/PString.h"

class ResultsLog;

namespace OvelLib {

class Container;
class Tag;

// One finding. The container and tag are not owned: they remove their entries when they go.
struct ErrorEntry {
  Container* container = nullptr;
  Tag* tag = nullptr;
  Brov::PString message;  // fully formatted, without any prefix
  int severity = 0;
};

class ErrorHandler {
 public:
  enum Severity : int { kNote = 0, kWarning = 2, kError = 3 };
  using EntryList = std::vector<ErrorEntry*>;

  // Frees the list; Shutdown clears the entries first.
  virtual ~ErrorHandler();
  virtual void Clear();
  // The adders answer false when the finding is already listed (see IsDuplicate).
  virtual bool AddError(const Brov::PString& message, Container* container);
  virtual bool AddError(const Brov::PString& message, Tag* tag);
  virtual bool AddError(const Brov::PString& message);
  virtual bool AddWarning(const Brov::PString& message, Container* container);
  virtual bool AddWarning(const Brov::PString& message, Tag* tag);
  virtual bool AddWarning(const Brov::PString& message);
  virtual bool AddNote(const Brov::PString& message, Container* container);
  virtual bool AddNote(const Brov::PString& message, Tag* tag);
  virtual bool AddNote(const Brov::PString& message);
  // Progress texts; dropped.
  virtual bool TraceContainer(const Brov::PString& text, Container* container);
  virtual bool TraceTag(const Brov::PString& text, Tag* tag);
  // True when no entry holds that text.
  virtual bool IsNewMessage(const Brov::PString& message);
  // The list takes the given entries over; entries of the old list that are not among them
  // are freed.
  virtual void SetEntries(const EntryList& entries);
  virtual void SetEcho(bool echo);
  virtual void RemoveTagEntries(Tag* tag);
  virtual void RemoveContainerEntries(Container* container);
  virtual const EntryList& GetEntries() const;

  // Copies the errors and warnings, in order, into the log (type 3 or 2, no object, the text
  // as it stands); notes stay behind.
  void CopyToLog(ResultsLog& log) const;

  static bool Init();
  static ErrorHandler* Instance();
  static void Shutdown();

 protected:
  ErrorHandler() = default;

 private:
  // Which object the adder names: the duplicate test compares that one.
  enum class Target { None, Container, Tag };
  bool Add(const Brov::PString& message, int severity, Container* container, Tag* tag, Target target);

  bool m_echo = false;
  EntryList m_entries;
};

}  // namespace OvelLib
