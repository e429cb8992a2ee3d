#include "FolderNames.h"

#include <cstring>

#include "KeyedNameHash.h"
#include "NameText.h"

namespace platform {

namespace {

// The hash's low half: the slot a name's search starts at (for any table of up to 2^32 slots) and
// a check that spares comparing most other names met on the way.
uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash); }

}  // namespace

void FolderNames::Clear() {
  std::vector<char>().swap(text_);
  std::vector<Slot>().swap(slots_);
  live_ = deadBytes_ = 0;
}

void FolderNames::StartGathering() { Clear(); }

void FolderNames::Gather(std::string_view real) {
  text_.insert(text_.end(), real.begin(), real.end());
  text_.push_back('\0');
  ++live_;
}

void FolderNames::FinishGathering() {
  text_.shrink_to_fit();
  std::vector<Slot>(SlotsFor(live_), Slot{kEmpty, 0}).swap(slots_);
  for (size_t at = 0; at < text_.size();) {
    const std::string_view real = NameAt(static_cast<uint32_t>(at));
    Place(static_cast<uint32_t>(at), TagOf(HashOfReal(real)));
    at += real.size() + 1;
  }
}

std::string_view FolderNames::NameAt(uint32_t at) const { return std::string_view(text_.data() + at); }

bool FolderNames::IsNameAt(uint32_t at, std::string_view real) const {
  // A kept name holds no zero byte: the one after real's bytes ends it.
  return text_.size() - at > real.size() && text_[at + real.size()] == '\0' &&
         std::memcmp(text_.data() + at, real.data(), real.size()) == 0;
}

uint64_t FolderNames::HashOfReal(std::string_view real) const {
  name_text::FoldInto(real, scratch_);
  return KeyedNameHash::Bytes(scratch_.data(), scratch_.size());
}

const char* FolderNames::Least(std::string_view folded) const {
  if (slots_.empty()) return nullptr;
  const uint32_t tag = TagOf(KeyedNameHash::Bytes(folded.data(), folded.size()));
  const size_t mask = slots_.size() - 1;
  const char* least = nullptr;
  for (size_t i = tag & mask; slots_[i].at != kEmpty; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.tag != tag) continue;
    const std::string_view real = NameAt(slot.at);
    name_text::FoldInto(real, scratch_);
    if (scratch_ != folded) continue;
    if (!least || real < std::string_view(least)) least = text_.data() + slot.at;
  }
  return least;
}

size_t FolderNames::Find(std::string_view real, uint32_t tag) const {
  if (slots_.empty()) return SIZE_MAX;
  const size_t mask = slots_.size() - 1;
  for (size_t i = tag & mask; slots_[i].at != kEmpty; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.tag == tag && IsNameAt(slot.at, real)) return i;
  }
  return SIZE_MAX;
}

bool FolderNames::Contains(std::string_view real) const { return Find(real, TagOf(HashOfReal(real))) != SIZE_MAX; }

bool FolderNames::Add(std::string_view real) {
  const uint32_t tag = TagOf(HashOfReal(real));
  if (Find(real, tag) != SIZE_MAX) return false;
  // Only more names fill the table (a removal empties its slot), so a table rebuilt past its
  // limit, which is twice as long, takes as many names again before the next.
  if ((live_ + 1) * 10 > slots_.size() * 7) Rebuild(SlotsFor(live_ + 1));
  const uint32_t at = static_cast<uint32_t>(text_.size());
  text_.insert(text_.end(), real.begin(), real.end());
  text_.push_back('\0');
  ++live_;
  Place(at, tag);
  return true;
}

bool FolderNames::Remove(std::string_view real) {
  size_t hole = Find(real, TagOf(HashOfReal(real)));
  if (hole == SIZE_MAX) return false;
  deadBytes_ += real.size() + 1;
  --live_;
  // The names after it in its run move back into the slot it leaves, each that may (one whose
  // search starts at or before the hole), so that every search still meets its name before an
  // empty slot and the table keeps no mark of removed names.
  const size_t mask = slots_.size() - 1;
  for (size_t i = (hole + 1) & mask; slots_[i].at != kEmpty; i = (i + 1) & mask) {
    const size_t start = slots_[i].tag & mask;
    if (((i - start) & mask) >= ((i - hole) & mask)) {
      slots_[hole] = slots_[i];
      hole = i;
    }
  }
  slots_[hole] = Slot{kEmpty, 0};
  if (deadBytes_ > 4096 && deadBytes_ > text_.size() / 2) Rebuild(SlotsFor(live_));
  return true;
}

size_t FolderNames::SlotsFor(size_t names) {
  size_t size = 16;
  while (size * 7 < (names + 1) * 10) size *= 2;
  return size;
}

void FolderNames::Place(uint32_t at, uint32_t tag) {
  const size_t mask = slots_.size() - 1;
  size_t i = tag & mask;
  while (slots_[i].at != kEmpty) i = (i + 1) & mask;
  slots_[i] = Slot{at, tag};
}

void FolderNames::Rebuild(size_t size) {
  std::vector<Slot> old(size, Slot{kEmpty, 0});
  old.swap(slots_);
  if (deadBytes_ == 0) {
    for (const Slot& slot : old)
      if (slot.at != kEmpty) Place(slot.at, slot.tag);
    return;
  }
  // Only the names the table holds are live: copy them into a block of their own, with room for
  // as many bytes again (the block grows by as much before it is copied again).
  std::vector<char> text;
  text.reserve(2 * (text_.size() - deadBytes_));
  for (const Slot& slot : old) {
    if (slot.at == kEmpty) continue;
    const std::string_view real = NameAt(slot.at);
    Place(static_cast<uint32_t>(text.size()), slot.tag);
    text.insert(text.end(), real.begin(), real.end());
    text.push_back('\0');
  }
  text_.swap(text);
  deadBytes_ = 0;
}

}  // namespace platform
