#pragma once
// The message list of one validation: numbered-message texts with a severity and, where the
// finding concerns one, the container or tag it concerns. Every part of the library adds to
// it; the entry points clear it before a run and copy its errors and warnings to the caller's
// results log afterwards. One list per process, made by OvelLib::Init.
//
// A large configuration gives as many findings as it has entries, and frees them one object at
// a time: the duplicate test, the look-ups by text and the removals by object go through tables
// beside the list, so each costs the same in a list of ten findings as of a million.
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "FlatTable.h"
#include "LookupHashes.h"
#include "brov/base/PString.h"

class ResultsLog;

namespace OvelLib {

class Container;
class Tag;

// One finding. The container and tag are not owned: they remove their entries when they go.
// The list files an entry under its text and objects as they are when it is listed: they are
// not to be changed afterwards.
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
  // The list takes the given entries over, in their order; entries of the old list that are
  // not among them are freed.
  virtual void SetEntries(const EntryList& entries);
  virtual void SetEcho(bool echo);
  // Free the entries whose tag (container) is the given one; the others keep their order.
  virtual void RemoveTagEntries(Tag* tag);
  virtual void RemoveContainerEntries(Container* container);
  // The entries in the order they were listed. Removals leave gaps in a list read before them:
  // read it again after one.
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

  // What an entry was filed under when it was listed, and where it stands in m_entries. The
  // text's node outlives the entry: interned nodes stay for the life of the process's table.
  struct Filed {
    const Brov::PString::Node* text;
    Container* container;
    Tag* tag;
    size_t position;
  };
  // A text alone (field None), or a text with an entry's container or tag field (the object may
  // be null): what the duplicate test counts.
  struct CountKey {
    const Brov::PString::Node* text;
    const void* object;
    Target field;
    bool operator==(const CountKey& other) const = default;
  };
  struct CountKeyHash {
    size_t operator()(const CountKey& key) const {
      return (TextKeyHash(key.text) * 0x9E3779B97F4A7C15ull) ^ AddressMix(key.object) ^
             (static_cast<size_t>(key.field) * 0xC2B2AE3D27D4EB4Full);
    }
  };
  using ByObject = std::unordered_multimap<const void*, ErrorEntry*, AddressHash>;

  // Lists entry (not listed yet) at the end, or takes it off the tables and the list.
  void File(ErrorEntry* entry);
  void Unfile(ErrorEntry* entry);
  void Count(const CountKey& key, bool up);
  bool Counted(const CountKey& key) const { return m_counts.Find(key) != nullptr; }
  // Frees the entries filed under object in byObject (whose filed field is checked, as an entry
  // freed through its other object leaves its pair there).
  void RemoveObjectEntries(ByObject& byObject, const void* object, bool tag);
  // Closes the gaps removed entries left in m_entries, keeping the order.
  void CloseGaps() const;
  void Forget();

  bool m_echo = false;
  // The entries in the order listed; null where one was removed, until the gaps are closed
  // (when the list is read whole, or when the gaps outnumber the entries).
  mutable EntryList m_entries;
  mutable size_t m_gaps = 0;
  mutable FlatTable<const ErrorEntry*, Filed, AddressHash> m_filed;
  // How many entries hold each text, each text with each container field, and each text with
  // each tag field.
  FlatTable<CountKey, size_t, CountKeyHash> m_counts;
  // The entries naming each container and each tag; entries without one are not kept here.
  ByObject m_ofContainer;
  ByObject m_ofTag;
};

}  // namespace OvelLib
