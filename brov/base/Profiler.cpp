/*
 * Times nested scopes into counters and records timestamped section marks per frame. Begin links
 * an admitted scope into a per-thread chain and registers its counter on first use; End adds the
 * scope's own ticks to the counter and hands the elapsed time to the parent. Separately,
 * RecordSample fills a ring of frames under gFrameLock, where section 0 opens the next frame.
 */
#include "brov/base/Profiler.h"

#include <algorithm>
#include <mutex>

#include "brov/base/Time.h"

namespace Brov {
namespace {

// Null selects Time::GetTicks32. Changing the source while a scope is open would subtract readings
// of two different clocks.
std::atomic<uint32_t (*)()> gTicks{nullptr};
std::atomic<bool> gNesting{true};
std::atomic<uint32_t> gCategoryMask{0xFFFFFFFFu};

std::atomic<ProfileCounter*> gCounters[Profiler::kMaxCounters];
std::atomic<int> gCounterCount{0};

thread_local ProfileScope* tCurrent = nullptr;

// Sections and frames are touched by the frame's markers; a lock keeps a stray marker of
// another thread from tearing a frame.
std::mutex gFrameLock;
const char* gSections[Profiler::kMaxSections] = {"START"};
int gSectionCount = 1;
struct Frame {
  int count;
  Profiler::Sample samples[Profiler::kSamplesPerFrame];
};
Frame gFrames[Profiler::kFrames];
int gFrame = 0;

uint32_t Now() {
  uint32_t (*ticks)() = gTicks.load(std::memory_order_relaxed);
  return ticks ? ticks() : Time::GetTicks32();
}

// Category 0 passes whatever the mask; otherwise one common bit is enough, so category 6 passes
// mask 2 but not mask 1.
bool Admitted(const ProfileCounter* counter) {
  return counter->category == 0 || (counter->category & gCategoryMask.load(std::memory_order_relaxed)) != 0;
}

void Register(ProfileCounter* counter) {
  // The first thread to claim the counter gives it a slot; a full registry leaves it at -1
  // for good (claimed with -2 meanwhile, so that only one thread tries).
  int32_t expected = -1;
  if (!counter->index.compare_exchange_strong(expected, -2)) return;
  int slot = gCounterCount.fetch_add(1);
  if (slot >= Profiler::kMaxCounters) {
    // Takes back the excess increment; until then the clamp in GetCounterCount keeps readers
    // within the array.
    gCounterCount.store(Profiler::kMaxCounters);
    counter->index.store(-3);
    return;
  }
  // The count has already grown, so a reader may still find null here. The release pairs with the
  // acquire in GetCounter.
  gCounters[slot].store(counter, std::memory_order_release);
  counter->index.store(slot);
}

}  // namespace

ProfileScope::ProfileScope(ProfileCounter& c) { Profiler::Begin(this, &c); }

void ProfileScope::End() {
  if (counter) Profiler::End(this, counter);
}

void Profiler::Begin(ProfileScope* scope, ProfileCounter* counter) {
  if (!Admitted(counter)) {
    // A null counter turns End into a no-op, so a refused scope stays out even if the mask changes
    // before it ends.
    scope->counter = nullptr;
    return;
  }
  counter->calls.fetch_add(1, std::memory_order_relaxed);
  if (counter->index.load(std::memory_order_relaxed) == -1) Register(counter);
  scope->counter = counter;
  scope->parent = tCurrent;
  tCurrent = scope;
  scope->nested = 0;
  scope->start = Now();
}

void Profiler::End(ProfileScope* scope, ProfileCounter* counter) {
  if (!scope->counter) return;
  const uint32_t elapsed = Now() - scope->start;  // modulo 2^32: a wrap between is harmless
  // Only time outside nested scopes is charged: an outer scope open for 100 ticks around an inner
  // one of 20 adds 80, the inner 20. With nesting off, nested stays 0 and the outer adds all 100.
  counter->ticks.fetch_add(static_cast<uint32_t>(elapsed - scope->nested), std::memory_order_relaxed);
  if (scope->parent && gNesting.load(std::memory_order_relaxed)) scope->parent->nested += elapsed;
  if (tCurrent == scope) tCurrent = scope->parent;
  scope->counter = nullptr;
}

// Keeps the pointer, not a copy, so the name must outlive its use here. Names are not compared
// with earlier ones: marking one twice gives two sections.
int Profiler::MarkFrame(const char* name) {
  if (name && __builtin_strcmp(name, "START") == 0) return 0;
  std::lock_guard<std::mutex> guard(gFrameLock);
  if (gSectionCount >= kMaxSections) return kNoSection;
  gSections[gSectionCount] = name;
  return gSectionCount++;
}

void Profiler::RecordSample(int section) {
  if (section < 0 || section >= kMaxSections) return;  // kNoSection, or no section at all
  // Read before taking the lock, so that waiting for it does not shift the sample's time.
  const uint32_t now = Now();
  std::lock_guard<std::mutex> guard(gFrameLock);
  if (section == 0) {
    // The ring overwrites its oldest frame; clearing the count is enough to drop the old samples.
    gFrame = (gFrame + 1) % kFrames;
    gFrames[gFrame].count = 0;
  }
  Frame& frame = gFrames[gFrame];
  if (frame.count < kSamplesPerFrame) frame.samples[frame.count++] = Sample{section, now};
}

void Profiler::SetNesting(bool on) { gNesting.store(on); }
void Profiler::SetCategoryMask(uint32_t mask) { gCategoryMask.store(mask); }
void Profiler::SetTickSource(uint32_t (*ticks)()) { gTicks.store(ticks); }

int Profiler::GetCounterCount() { return std::min(gCounterCount.load(), static_cast<int>(kMaxCounters)); }

ProfileCounter* Profiler::GetCounter(int index) {
  if (index < 0 || index >= GetCounterCount()) return nullptr;
  return gCounters[index].load(std::memory_order_acquire);
}

int Profiler::GetCountersByTicks(ProfileCounter** out, int room) {
  int n = 0;
  for (int i = 0, count = GetCounterCount(); i < count && n < room; ++i)
    if (ProfileCounter* c = GetCounter(i)) out[n++] = c;
  std::stable_sort(out, out + n, [](const ProfileCounter* a, const ProfileCounter* b) {
    return a->ticks.load(std::memory_order_relaxed) > b->ticks.load(std::memory_order_relaxed);
  });
  return n;
}

const char* Profiler::GetSectionName(int section) {
  std::lock_guard<std::mutex> guard(gFrameLock);
  return section >= 0 && section < gSectionCount ? gSections[section] : nullptr;
}

int Profiler::GetCurrentFrame() {
  std::lock_guard<std::mutex> guard(gFrameLock);
  return gFrame;
}

int Profiler::GetSampleCount(int frame) {
  std::lock_guard<std::mutex> guard(gFrameLock);
  return frame >= 0 && frame < kFrames ? gFrames[frame].count : 0;
}

Profiler::Sample Profiler::GetSample(int frame, int index) {
  std::lock_guard<std::mutex> guard(gFrameLock);
  if (frame < 0 || frame >= kFrames || index < 0 || index >= gFrames[frame].count) return Sample{kNoSection, 0};
  return gFrames[frame].samples[index];
}

void Profiler::Reset() {
  // Index -1 lets the next Begin register the counter again; its calls and ticks are kept.
  for (int i = 0, count = GetCounterCount(); i < count; ++i)
    if (ProfileCounter* c = gCounters[i].exchange(nullptr)) c->index.store(-1);
  gCounterCount.store(0);
  std::lock_guard<std::mutex> guard(gFrameLock);
  gSectionCount = 1;
  gFrame = 0;
  for (Frame& f : gFrames) f.count = 0;
}

}  // namespace Brov
