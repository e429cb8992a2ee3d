// The rendering cache list: order by priority, lookup by interned name, removal, the clear and
// draw passes with the enabled-only mode, and caches that outlive their manager or leave it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/RenderingCache.h"
#include "brov/gfx/RenderingCacheManager.h"

namespace {

using Brov::RenderingCache;
using Brov::RenderingCacheManager;

// Writes "<call>:<label>" for each pass call into a shared log.
class RecordingCache : public RenderingCache {
 public:
  // The name serves twice: interned as the cache's name for lookups, and copied as the label in
  // the log. The log is borrowed and has to outlive the passes; null turns recording off.
  RecordingCache(const char* name, float priority, std::vector<std::string>* log)
      : RenderingCache(Brov::PString(name), priority), label_(name), log_(log) {}
  void Activate(Brov::Display*, Brov::ViewPort*) override { Note("activate"); }
  void Clear(Brov::Display*, Brov::ViewPort*) override { Note("clear"); }
  void Render(Brov::Display*, Brov::ViewPort*) override { Note("render"); }

 private:
  void Note(const char* call) {
    // The null check serves the caches that are made only to test lifetime.
    if (log_) log_->push_back(std::string(call) + ":" + label_);
  }
  std::string label_;
  std::vector<std::string>* log_;
};

// Walks the manager's own links from first to last, so it also shows broken links after a removal.
std::vector<std::string> Order(const RenderingCacheManager& manager) {
  std::vector<std::string> names;
  for (RenderingCache* c = manager.GetFirstCache(); c; c = RenderingCacheManager::GetNextCache(c))
    names.push_back(c->GetName().Text());
  return names;
}

// The list is kept sorted by rising priority as caches are added. The manager holds no reference
// of its own: the creator's Release destroys a cache, which then takes itself off the list.
TEST(RenderingCacheManager, ListsByPriorityAndFindsByInternedName) {
  std::vector<std::string> log;
  RenderingCacheManager manager;
  auto* blend = new RecordingCache("blend", 50.0f, &log);
  auto* chunks = new RecordingCache("chunks", 10.0f, &log);
  auto* mask = new RecordingCache("mask", 30.0f, &log);
  auto* early = new RecordingCache("early", 30.0f, &log);  // same priority as mask, added later
  for (RenderingCache* c : {static_cast<RenderingCache*>(blend), static_cast<RenderingCache*>(chunks),
                            static_cast<RenderingCache*>(mask), static_cast<RenderingCache*>(early)})
    manager.AddCache(c);
  // Added as 50, 10, 30, 30 and listed as 10, 30, 30, 50. Of two equal priorities the later one
  // goes in front, so "early" precedes "mask".
  EXPECT_EQ(Order(manager), (std::vector<std::string>{"chunks", "early", "mask", "blend"}));
  EXPECT_EQ(manager.GetCacheCount(), 4u);
  EXPECT_EQ(mask->GetHost(), &manager);

  EXPECT_EQ(manager.FindCache(Brov::PString("mask")), mask);
  EXPECT_EQ(manager.FindCache(Brov::PString("never added")), nullptr);
  // An empty name matches no cache.
  EXPECT_EQ(manager.FindCache(Brov::PString()), nullptr);

  // A destroyed cache leaves the list.
  early->Release();
  EXPECT_EQ(Order(manager), (std::vector<std::string>{"chunks", "mask", "blend"}));
  EXPECT_EQ(manager.GetCacheCount(), 3u);

  // Removing a cache that another manager lists does nothing to it.
  RenderingCacheManager other;
  auto* foreign = new RecordingCache("foreign", 20.0f, &log);
  other.AddCache(foreign);
  // Removal has to check the host first; unlinking without that check would damage the other
  // manager's list and this one's count.
  manager.RemoveCache(foreign);
  EXPECT_EQ(foreign->GetHost(), &other);
  EXPECT_EQ(other.GetCacheCount(), 1u);
  EXPECT_EQ(manager.GetCacheCount(), 3u);
  // Adding it here takes it from the other manager.
  manager.AddCache(foreign);
  // A cache is in one list at a time, since it has a single host. With priority 20 it now sits
  // between 10 and 30.
  EXPECT_EQ(other.GetCacheCount(), 0u);
  EXPECT_EQ(Order(manager), (std::vector<std::string>{"chunks", "foreign", "mask", "blend"}));

  manager.RemoveCache(foreign);
  EXPECT_EQ(foreign->GetHost(), nullptr);
  // The host is already null, so the count must not go down again.
  manager.RemoveCache(foreign);  // a second time: nothing
  EXPECT_EQ(manager.GetCacheCount(), 3u);

  for (RenderingCache* c : {static_cast<RenderingCache*>(foreign), static_cast<RenderingCache*>(blend),
                            static_cast<RenderingCache*>(chunks), static_cast<RenderingCache*>(mask)})
    c->Release();
  // The releases alone emptied the list; the manager was not told separately.
  EXPECT_EQ(manager.GetCacheCount(), 0u);
  EXPECT_EQ(manager.GetFirstCache(), nullptr);
}

// The caches are added as c, a, b, so the order in the log can only come from their priorities.
TEST(RenderingCacheManager, ClearsAndDrawsInListOrderSkippingDisabledOnlyWhenAsked) {
  std::vector<std::string> log;
  RenderingCacheManager manager;
  auto* a = new RecordingCache("a", 10.0f, &log);
  auto* b = new RecordingCache("b", 30.0f, &log);
  auto* c = new RecordingCache("c", 50.0f, &log);
  manager.AddCache(c);
  manager.AddCache(a);
  manager.AddCache(b);
  b->SetEnabled(false);

  // Every activate comes before the first render: drawing makes two full rounds over the list, not
  // one round with both calls for each cache.
  struct Case {
    bool enabledOnly;
    std::vector<std::string> expected;
  } cases[] = {
      {false, {"clear:a", "clear:b", "clear:c", "activate:a", "activate:b", "activate:c", "render:a", "render:b", "render:c"}},
      {true, {"clear:a", "clear:c", "activate:a", "activate:c", "render:a", "render:c"}},
  };
  for (const Case& k : cases) {
    log.clear();
    // The mode is given here and remembered by the manager. RenderCaches takes no such argument
    // and follows the mode of the last clear, so the clear has to come first in a frame.
    manager.ClearCaches(nullptr, nullptr, k.enabledOnly);
    EXPECT_EQ(manager.IsEnabledOnly(), k.enabledOnly);
    manager.RenderCaches(nullptr, nullptr);
    EXPECT_EQ(log, k.expected) << "enabled-only " << k.enabledOnly;
  }

  // Flush is Render then Clear.
  log.clear();
  // Flush works on this one cache without the manager, and the others stay out of the log.
  a->Flush(nullptr, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"render:a", "clear:a"}));

  a->Release();
  b->Release();
  c->Release();
}

// The kernel is itself the cache manager, by inheritance, so deleting it ends the list while the
// caches still exist.
TEST(RenderingCacheManager, CachesOutliveTheirManager) {
  auto* kernel = new Brov::RenderKernel(nullptr, 8.0f);
  RenderingCacheManager* manager = kernel->GetRenderingCacheManager();
  ASSERT_EQ(manager, static_cast<RenderingCacheManager*>(kernel));
  auto* first = new RecordingCache("first", 10.0f, nullptr);
  auto* second = new RecordingCache("second", 20.0f, nullptr);
  manager->AddCache(first);
  manager->AddCache(second);
  delete kernel;  // detaches both; the sanitizers catch a later touch of the freed kernel
  // A null host is what keeps the releases below from unlinking the caches out of freed memory.
  EXPECT_EQ(first->GetHost(), nullptr);
  EXPECT_EQ(second->GetHost(), nullptr);
  first->Release();
  second->Release();
}

}  // namespace
