#include "FolderNames.h"

#include <cstring>

#include "KeyedNameHash.h"
#include "NameText.h"

namespace platform {

namespace {

uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

}  // namespace

void FolderNames::Clear() {
  std::vector<char>().swap(text_);
  std::vector<Slot>().swap(slots_);
  live_ = used_ = deadBytes_ = 0;
}

void FolderNames::StartGathering() { Clear(); }

void FolderNames::Gather(std::string_view real) {
  text_.insert(text_.end(), real.begin(), real.end());
  text_.push_back('\0');
  ++live_;
}

void FolderNames::FinishGathering() {
  text_.shrink_to_fit();
  Rebuild(live_);
}

std::string_view FolderNames::NameAt(uint32_t at) const { return std::string_view(text_.data() + at); }

uint64_t FolderNames::HashOfReal(std::string_view real) const {
  name_text::FoldInto(real, scratch_);
  return KeyedNameHash::Bytes(scratch_.data(), scratch_.size());
}

const char* FolderNames::Least(std::string_view folded) const {
  if (slots_.empty()) return nullptr;
  const uint64_t hash = KeyedNameHash::Bytes(folded.data(), folded.size());
  const uint32_t tag = TagOf(hash);
  const size_t mask = slots_.size() - 1;
  const char* least = nullptr;
  for (size_t i = hash & mask; slots_[i].at != kEmpty; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.at == kRemoved || slot.tag != tag) continue;
    const std::string_view real = NameAt(slot.at);
    name_text::FoldInto(real, scratch_);
    if (scratch_ != folded) continue;
    if (!least || real < std::string_view(least)) least = text_.data() + slot.at;
  }
  return least;
}

size_t FolderNames::Find(std::string_view real, uint64_t hash) const {
  if (slots_.empty()) return SIZE_MAX;
  const uint32_t tag = TagOf(hash);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask; slots_[i].at != kEmpty; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.at != kRemoved && slot.tag == tag && NameAt(slot.at) == real) return i;
  }
  return SIZE_MAX;
}

bool FolderNames::Contains(std::string_view real) const { return Find(real, HashOfReal(real)) != SIZE_MAX; }

bool FolderNames::Add(std::string_view real) {
  const uint64_t hash = HashOfReal(real);
  if (Find(real, hash) != SIZE_MAX) return false;
  if ((used_ + 1) * 10 > slots_.size() * 7) Rebuild(live_ + 1);
  const uint32_t at = static_cast<uint32_t>(text_.size());
  text_.insert(text_.end(), real.begin(), real.end());
  text_.push_back('\0');
  ++live_;
  Place(at, hash);
  return true;
}

bool FolderNames::Remove(std::string_view real) {
  const size_t i = Find(real, HashOfReal(real));
  if (i == SIZE_MAX) return false;
  slots_[i].at = kRemoved;
  deadBytes_ += real.size() + 1;
  --live_;
  if (deadBytes_ > 4096 && deadBytes_ > text_.size() / 2) Rebuild(live_);
  return true;
}

void FolderNames::Place(uint32_t at, uint64_t hash) {
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].at != kEmpty) i = (i + 1) & mask;
  slots_[i] = Slot{at, TagOf(hash)};
  ++used_;
}

void FolderNames::Rebuild(size_t names) {
  size_t size = 16;
  while (size * 7 < (names + 1) * 10) size *= 2;
  std::vector<Slot> old;
  old.swap(slots_);
  if (deadBytes_ > 0) {
    // Only the names the old table holds are live: copy them into a block of their own.
    std::vector<char> text;
    text.reserve(text_.size() - deadBytes_);
    for (const Slot& slot : old) {
      if (slot.at >= kRemoved) continue;
      const std::string_view real = NameAt(slot.at);
      text.insert(text.end(), real.begin(), real.end());
      text.push_back('\0');
    }
    text_.swap(text);
    deadBytes_ = 0;
  }
  std::vector<Slot>(size, Slot{kEmpty, 0}).swap(slots_);
  used_ = 0;
  for (size_t at = 0; at < text_.size();) {
    const std::string_view real = NameAt(static_cast<uint32_t>(at));
    Place(static_cast<uint32_t>(at), HashOfReal(real));
    at += real.size() + 1;
  }
}

}  // namespace platform
