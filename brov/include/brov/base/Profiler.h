#pragma once
// A light-weight profiler on the 32-bit tick counter. Per-site counters accumulate the
// exclusive time and the calls of a code section (a zone); a ring of frames records named
// markers along each frame. It only collects; reports read the records back.
#include <atomic>
#include <cstdint>

namespace Brov {

// One timed site: a static record per zone.
struct ProfileCounter {
  const char* name;
  const char* file;
  uint32_t category;  // bits matched against the category mask; 0 is always admitted
  std::atomic<uint32_t> calls{0};
  std::atomic<uint64_t> ticks{0};
  std::atomic<int32_t> index{-1};  // registry slot, -1 until registered

  constexpr ProfileCounter(const char* name_, const char* file_, uint32_t category_ = 0)
      : name(name_), file(file_), category(category_) {}
};

// A timed section on the stack of the timed code; ends when End is called or it goes out of
// scope, whichever comes first.
class ProfileScope {
 public:
  explicit ProfileScope(ProfileCounter& counter);
  ~ProfileScope() { End(); }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;
  void End();

  ProfileCounter* counter = nullptr;  // null when not timed (or ended)
  ProfileScope* parent = nullptr;
  uint32_t nested = 0;
  uint32_t start = 0;
};

class Profiler {
 public:
  static constexpr int kMaxCounters = 4096;
  static constexpr int kMaxSections = 128;
  static constexpr int kFrames = 128;
  static constexpr int kSamplesPerFrame = 128;
  static constexpr int kNoSection = -337;

  struct Sample {
    int section;
    uint32_t ticks;
  };

  static void Begin(ProfileScope* scope, ProfileCounter* counter);
  static void End(ProfileScope* scope, ProfileCounter* counter);

  // "START" is section 0; each other call takes the next section (names are not looked up:
  // a site calls it once and keeps the index). kNoSection once the table is full.
  static int MarkFrame(const char* name);
  // Section 0 starts the next frame of the ring; every section then records (section, now)
  // while the frame has room. kNoSection is ignored.
  static void RecordSample(int section);

  // When on (the default), a scope's time also counts as nested time of its enclosing scope,
  // so that counters hold exclusive time.
  static void SetNesting(bool on);
  // Categories timed; every category unless set.
  static void SetCategoryMask(uint32_t mask);
  // The tick source; null restores the kernel's 32-bit counter.
  static void SetTickSource(uint32_t (*ticks)());

  // Read-back.
  static int GetCounterCount();
  static ProfileCounter* GetCounter(int index);
  // Fills out (room for GetCounterCount() entries) with the registered counters, most ticks
  // first; answers the number written.
  static int GetCountersByTicks(ProfileCounter** out, int room);
  static const char* GetSectionName(int section);
  static int GetCurrentFrame();
  static int GetSampleCount(int frame);
  static Sample GetSample(int frame, int index);

  // Forgets every registration, section and frame (tests).
  static void Reset();
};

}  // namespace Brov

// Times the rest of the enclosing block as a zone of the given name and category.
#define BROV_PROFILE_CONCAT2(a, b) a##b
#define BROV_PROFILE_CONCAT(a, b) BROV_PROFILE_CONCAT2(a, b)
#define BROV_PROFILE_ZONE(name, category)                                                         \
  static ::Brov::ProfileCounter BROV_PROFILE_CONCAT(brovProfileCounter, __LINE__)(name, __FILE__, \
                                                                                  category);       \
  ::Brov::ProfileScope BROV_PROFILE_CONCAT(brovProfileScope, __LINE__)(                           \
      BROV_PROFILE_CONCAT(brovProfileCounter, __LINE__))
