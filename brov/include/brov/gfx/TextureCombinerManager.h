#pragma once
// The texture-combiner registry and manager. Modules hand their built-in combiner programs to
// RegisterBuiltInPrograms at start-up. While no manager exists the programs wait in the pending
// list; the display's one manager compiles them in order when it is made, and compiles later
// registrations at once. Programs are kept in a table keyed by their interned name. The texts
// are not copied: callers pass built-in data that lives until the process ends.
#include <cstdint>

#include "brov/base/HashTable.h"
#include "brov/base/PString.h"
#include "brov/base/Result.h"
#include "brov/gfx/TextureCombiner.h"

namespace Brov {

class Display;

class TextureCombinerManager {
 public:
  enum Results {
    RES_OK = 0,
    RES_UNKNOWN = 1,
    RES_NOT_FOUND = 2,
    RES_ALREADY_REGISTERED = 3,
    RES_NO_DATABASE = 4,
  };
  static const ResultEntry kResults[];

  // The keywords of the combiner language: channels (rows 0-1), operations (2-11), sources
  // (12-15) and the compiler's own words (16-18); row 19 ends the table with no keyword.
  struct Keyword {
    const char* keyword;
    uint32_t value;
    uint32_t row;
  };
  static const Keyword kKeywords[20];

  struct PendingRecord {
    PString name;
    const char* text;
  };
  static constexpr uint32_t kListStep = 128;

  // Becomes the process's manager and compiles the pending programs in their order.
  explicit TextureCombinerManager(Display* display);
  // Releases its programs; no manager exists afterwards.
  ~TextureCombinerManager();
  TextureCombinerManager(const TextureCombinerManager&) = delete;
  TextureCombinerManager& operator=(const TextureCombinerManager&) = delete;

  // Registers one program: compiled at once when a manager exists (a name it holds is
  // ignored, a program that fails to compile is dropped), otherwise kept pending.
  static void RegisterBuiltInPrograms(const PString& name, const char* text);
  static TextureCombinerManager* Get();

  static const PendingRecord* GetPending();
  static uint32_t GetPendingCount();
  static uint32_t GetPendingCapacity();
  // Drops the pending programs with their names (done at exit).
  static void ReleasePending();

  Display* GetDisplay() const { return display_; }
  // The program of that name, or null; no reference is added.
  TextureCombiner* Find(const PString& name);
  uint32_t GetProgramCount() const { return programs_.Count(); }

  // The pixel program in use: Bind holds a reference to it until Unbind or the next Bind.
  void Bind(TextureCombiner* program);
  void Unbind();
  TextureCombiner* GetBound() const { return bound_; }

 private:
  struct NameOf {
    using Key = const void*;
    static Key KeyOf(const TextureCombiner* program) { return program->GetName().GetNode(); }
    static uint32_t Hash(Key key) {
      const uint64_t address = reinterpret_cast<uintptr_t>(key);
      return static_cast<uint32_t>(address >> 32) ^ static_cast<uint32_t>(address);
    }
    static bool Equal(Key a, Key b) { return a == b; }
  };

  void Add(const PString& name, const char* text);

  static constexpr uint32_t kBuckets = 97;
  Display* display_;
  HashTable<TextureCombiner*, NameOf> programs_{kBuckets};
  TextureCombiner* bound_ = nullptr;
};

}  // namespace Brov
