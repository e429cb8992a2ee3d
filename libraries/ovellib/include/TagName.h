#pragma once
// A tag's name: an interned text like any other, except that every change of it is counted.
// Containers find their tags by name through an index beside their lists; the count tells them
// that some name may have changed since they built it (the writers lower-case the names of some
// tag types), so that the index never answers with a tag that lost the name nor misses one that
// gained it. The ways of editing the text in place are closed: a name changes by assignment.
#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "brov/base/PString.h"

namespace OvelLib {

class TagName : public Brov::PString {
 public:
  TagName() = default;
  TagName(const char* text) : Brov::PString(text) {}            // NOLINT: names convert freely
  TagName(const Brov::PString& text) : Brov::PString(text) {}   // NOLINT
  TagName(const TagName& other) = default;

  TagName& operator=(const TagName& other) { return *this = static_cast<const Brov::PString&>(other); }
  // An assignment of the text the name holds already (the writers lower-case names that are
  // mostly lower case) is no change: the indexes stay as they are.
  TagName& operator=(const Brov::PString& text) {
    const bool same = Holds(text);
    Brov::PString::operator=(text);
    if (!same) Changed();
    return *this;
  }
  TagName& operator=(Brov::PString&& text) {
    const bool same = Holds(text);
    Brov::PString::operator=(static_cast<Brov::PString&&>(text));
    if (!same) Changed();
    return *this;
  }
  TagName& operator=(const char* text) {
    const bool same = Compare(text) == 0;
    Brov::PString::operator=(text);
    if (!same) Changed();
    return *this;
  }

  void AssignN(const char* text, unsigned int n) = delete;
  bool Set(const char* text, unsigned int n) = delete;
  void Setf(const char* format, ...) = delete;
  int Add(const char* format, va_list args) = delete;
  int Addf(const char* format, ...) = delete;
  TagName& operator+=(const Brov::PString& other) = delete;

  // How many times a tag's name has changed in this process.
  static uint64_t Changes() { return s_changes.load(std::memory_order_acquire); }

 private:
  bool Holds(const Brov::PString& text) const { return static_cast<const Brov::PString&>(*this) == text; }
  static void Changed() { s_changes.fetch_add(1, std::memory_order_acq_rel); }

  inline static std::atomic<uint64_t> s_changes{0};
};

}  // namespace OvelLib
