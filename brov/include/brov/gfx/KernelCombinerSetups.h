#pragma once
// The texture-combiner set-ups a material plugin builds for its materials, kept per render
// kernel. Set-ups are made by a kernel's display and its materials keep their handles (some
// point at the set's array itself), so they belong to that kernel: a plugin making materials
// for a second kernel builds a second set and leaves the first alone. A kernel's set goes back
// to its display when the kernel goes, and every set when the plugin goes.
#include <memory>
#include <vector>

namespace Brov {

class Display;
class RenderKernel;

class KernelCombinerSetups {
 public:
  static constexpr unsigned kMostSetups = 4;

  // One kernel's set-ups; its address stays the same until it is released.
  struct Set {
    RenderKernel* kernel = nullptr;
    Display* display = nullptr;  // the display that made the set-ups
    unsigned count = 0;
    void* setups[kMostSetups] = {};
  };

  KernelCombinerSetups() = default;
  ~KernelCombinerSetups() { ReleaseAll(); }
  KernelCombinerSetups(const KernelCombinerSetups&) = delete;
  KernelCombinerSetups& operator=(const KernelCombinerSetups&) = delete;

  // The kernel's set, or null when none was made for it.
  Set* Find(const RenderKernel* kernel) const;
  // The kernel's set, made empty (for the kernel's display) when there is none.
  Set& For(RenderKernel* kernel, Display* display);
  // Gives the set's set-ups back to its display and leaves it empty (it stays the kernel's).
  static void Empty(Set& set);
  // The kernel is going: its set-ups go back to its display and its set is forgotten.
  void Release(const RenderKernel* kernel);
  void ReleaseAll();

 private:
  std::vector<std::unique_ptr<Set>> sets_;
};

}  // namespace Brov
