#pragma once
// FolderNames: the names of one folder as the path resolver keeps them, each name once. The
// real names (UTF-8, as on disk) lie end to end in one block, each ended by a zero byte; an
// open-addressed table of their offsets is keyed by the hash of each name's folded form (its
// code-page bytes folded to one case), which is worked out again from the real name when a
// question meets a slot of the same hash. A folder of 300,000 names of 16 to 18 bytes takes
// about 35 bytes a name, where a map of strings took over 200.
//
// A removal moves the names after it in its run of slots back (the table keeps no mark of removed
// names), so only more names fill the table: once past 70 % it is built again twice as long, from
// the hashes its slots keep, and a removal and an add cost about the same at any size.
//
// Names that fold alike (differing only in case) are all kept; a question answers the least in
// byte order. The hash is the process's keyed one: the names come from whoever wrote the disk.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FolderNames {
 public:
  // Empties the set (the memory is given back).
  void Clear();
  // Fills the set from names gathered with Gather, dropping what it held.
  void StartGathering();
  void Gather(std::string_view real);
  void FinishGathering();

  // The least real name whose folded form is `folded`; null when none. Valid until the set
  // next changes.
  const char* Least(std::string_view folded) const;
  bool Contains(std::string_view real) const;
  // False when the name was there already / was not there.
  bool Add(std::string_view real);
  bool Remove(std::string_view real);

  size_t Count() const { return live_; }
  // Bytes held, for the table's accounting and the benchmarks.
  size_t Bytes() const { return text_.capacity() + slots_.capacity() * sizeof(Slot); }

 private:
  struct Slot {
    uint32_t at;   // offset of the name in text_, or kEmpty
    uint32_t tag;  // the low half of the folded name's hash (TagOf)
  };
  static constexpr uint32_t kEmpty = UINT32_MAX;

  // The hash of a real name's folded form (folded into scratch_).
  uint64_t HashOfReal(std::string_view real) const;
  // The slot holding exactly this real name, or SIZE_MAX.
  size_t Find(std::string_view real, uint32_t tag) const;
  // Files the name at `at` in the first empty slot from where its search starts.
  void Place(uint32_t at, uint32_t tag);
  // The least table that holds `names` at most 70 % full.
  static size_t SlotsFor(size_t names);
  // Makes the table `size` slots long and places every name again by the hash its slot keeps;
  // drops removed names' bytes when there are any.
  void Rebuild(size_t size);
  std::string_view NameAt(uint32_t at) const;
  bool IsNameAt(uint32_t at, std::string_view real) const;

  std::vector<char> text_;
  std::vector<Slot> slots_;  // a power of two long, or empty
  size_t live_ = 0;          // names held (and slots not empty)
  size_t deadBytes_ = 0;     // bytes of removed names still in text_
  mutable std::string scratch_;  // a folded name, reused
};

}  // namespace platform
