// Modifier lists: priority order of the inserts, removal during an update walk, the
// answers of an update, and how modifiers find their hosts.
#include "brov/model/ModifierList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "brov/gfx/RenderKernel.h"
#include "brov/model/Modifier.h"

using Brov::Modifier;
using Brov::ModifierHost;
using Brov::ModifierList;
using Brov::PString;

namespace {

// Records its updates in a shared log and answers what its hook says.
class Probe : public Modifier {
 public:
  // Both pointers may be null, which turns logging or the destruction flag off. The probe only
  // borrows them, so the log and the flag have to outlive it.
  Probe(const char* name, float priority, std::vector<std::string>* log = nullptr, bool* destroyed = nullptr)
      : Modifier(PString(name), priority), log_(log), destroyed_(destroyed) {}
  // Raising a flag outside the object lets a test tell a modifier that was deleted from one that
  // was only taken out of its list, without touching freed memory.
  ~Probe() override {
    if (destroyed_) *destroyed_ = true;
  }
  // The name is logged before the hook runs, so the log shows the order of the visits even when a
  // hook changes the list. A probe without a hook answers RES_OK and stays in its list.
  Result Update(float) override {
    if (log_) log_->push_back(GetName().Text());
    return hook ? hook() : RES_OK;
  }
  // Public and set after construction, because a hook may need the address of the list or of
  // probes made later. An empty hook is allowed.
  std::function<Modifier::Results()> hook;

 private:
  std::vector<std::string>* log_;
  bool* destroyed_;
};

// Joins the names from index 0 upwards with single spaces, so a whole list can be compared with
// one string; an empty list gives "".
std::string Order(const ModifierList& list) {
  std::string out;
  for (uint32_t i = 0; i < list.GetCount(); ++i) out += std::string(out.empty() ? "" : " ") + list.GetAt(i)->GetName().Text();
  return out;
}

}  // namespace

TEST(ModifierList, InsertsKeepPriorityOrder) {
  struct Case {
    const char* name;
    int (ModifierList::*insert)(Modifier*);
    const char* order;
  };
  // The probes go in as a (1.0), b (0.5), c (1.0). After two inserts the list is "b a" in each
  // case; only the place of c beside its equal a tells the two forms apart.
  const Case cases[] = {
      {"InsertBefore: newer before equal", &ModifierList::InsertBefore, "b c a"},
      {"InsertAfter: newer after equal", &ModifierList::InsertAfter, "b a c"},
      {"Add is InsertBefore", &ModifierList::Add, "b c a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The probes are declared after the list and so are destroyed before it: each one leaves a
    // host that still exists.
    ModifierList list;
    Probe a("a", 1.0f), b("b", 0.5f), cc("c", 1.0f);
    for (Probe* m : {&a, &b, &cc}) {
      EXPECT_EQ((list.*c.insert)(m), 0);
      EXPECT_EQ(m->GetHost(), &list);
    }
    EXPECT_EQ(Order(list), c.order);
  }
}

TEST(ModifierList, InsertsBesideAReference) {
  ModifierList list;
  Probe low("low", 0.5f), one("one", 1.0f), two("two", 2.0f), stranger("stranger", 1.0f);
  list.InsertAfter(&low);
  list.InsertAfter(&one);
  list.InsertAfter(&two);
  Probe off("off", 0.7f);
  // 0.7 lies between low (0.5) and one (1.0), so a place before "one" would even keep the order.
  // It is refused all the same, because the priority differs from that of the reference, and the
  // refused modifier gets no host.
  EXPECT_EQ(list.InsertBefore(&off, &one), ModifierHost::RES_PRIORITY_MISMATCH);
  EXPECT_EQ(list.InsertAfter(&off, &one), ModifierHost::RES_PRIORITY_MISMATCH);
  EXPECT_EQ(off.GetHost(), nullptr);
  EXPECT_EQ(Order(list), "low one two");

  // A reference not in the list: the new one goes where the one-argument forms put it, never
  // behind a higher priority.
  Probe m1("m1", 1.0f), m2("m2", 1.0f), m3("m3", 1.0f), m4("m4", 1.0f);
  // The stranger has the same priority as m1, so this is not a mismatch; m1 goes behind its equal
  // "one" and still ahead of "two".
  EXPECT_EQ(list.InsertAfter(&m1, &stranger), 0);
  EXPECT_EQ(Order(list), "low one m1 two");
  // Taking m1 out restores the starting list, so that m2, inserted without a reference, can be
  // seen to land in the same place.
  list.Remove(&m1);
  EXPECT_EQ(list.InsertAfter(&m2), 0);
  EXPECT_EQ(Order(list), "low one m2 two");
  // Before an unlisted reference means the front of the equal priorities: m3 goes ahead of "one"
  // but stays behind "low".
  EXPECT_EQ(list.InsertBefore(&m3, &stranger), 0);
  EXPECT_EQ(Order(list), "low m3 one m2 two");
  // With a listed reference the place is exact: m4 goes directly behind "one" instead of behind
  // m2, the last of its priority, and m1 directly ahead of m2.
  EXPECT_EQ(list.InsertAfter(&m4, &one), 0);
  EXPECT_EQ(list.InsertBefore(&m1, &m2), 0);
  EXPECT_EQ(Order(list), "low m3 one m4 m1 m2 two");
}

TEST(ModifierList, FindAndRemoveAnswers) {
  ModifierList list;
  EXPECT_EQ(list.Find(PString("a")), nullptr);
  EXPECT_EQ(list.Remove(PString("a")), ModifierHost::RES_NOT_FOUND);
  Probe a("a", 1.0f), outsider("x", 1.0f);
  // A modifier that was never added is reported as not found, the same answer as for an unknown
  // name.
  EXPECT_EQ(list.Remove(&outsider), ModifierHost::RES_NOT_FOUND);
  list.Add(&a);
  EXPECT_EQ(list.Find(PString("a")), &a);
  // Removal by name also clears the host of the modifier, so the removal by pointer further down
  // finds nothing left to remove.
  EXPECT_EQ(list.Remove(PString("a")), 0);
  EXPECT_EQ(a.GetHost(), nullptr);
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.Remove(&a), ModifierHost::RES_NOT_FOUND);
}

TEST(ModifierList, UpdateAnswersDropAndDestroy) {
  std::vector<std::string> log;
  ModifierList list;
  bool keptGone = false, droppedGone = false, destroyedGone = false;
  // These live on the heap because the list itself deletes a modifier that answers
  // RES_REMOVE_DESTROY. After the first update the pointer "destroyed" dangles and must not be
  // used.
  auto* kept = new Probe("kept", 0.1f, &log, &keptGone);
  auto* dropped = new Probe("dropped", 0.2f, &log, &droppedGone);
  auto* destroyed = new Probe("destroyed", 0.3f, &log, &destroyedGone);
  auto* last = new Probe("last", 0.4f, &log);
  // RES_REMOVE only takes the modifier out and leaves it to the test to delete, while
  // RES_REMOVE_DESTROY also deletes it.
  dropped->hook = [] { return Modifier::RES_REMOVE; };
  destroyed->hook = [] { return Modifier::RES_REMOVE_DESTROY; };
  // The rising priorities fix the order of the visits. With equal ones, Add would put each newer
  // probe ahead of the older.
  for (Probe* p : {kept, dropped, destroyed, last}) list.Add(p);
  // Two modifiers leave in the middle of this walk, yet "last" is still visited in the same walk.
  EXPECT_EQ(list.UpdateModifiers(0.1f), ModifierHost::RES_DROPPED);
  EXPECT_EQ(log, (std::vector<std::string>{"kept", "dropped", "destroyed", "last"}));
  EXPECT_TRUE(destroyedGone);
  EXPECT_FALSE(droppedGone);
  EXPECT_EQ(dropped->GetHost(), nullptr);
  EXPECT_EQ(Order(list), "kept last");
  log.clear();
  // Nobody leaves this time, so the answer goes back to 0.
  EXPECT_EQ(list.UpdateModifiers(0.1f), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"kept", "last"}));
  delete dropped;
  // "kept" is still in the list when it is deleted, unlike "dropped", which already has no host.
  delete kept;
  EXPECT_EQ(Order(list), "last") << "a destroyed modifier leaves its host";
  delete last;
  EXPECT_EQ(list.GetCount(), 0u);
}

TEST(ModifierList, RemovalDuringTheWalkWaitsForItsEnd) {
  std::vector<std::string> log;
  ModifierList list;
  bool laterGone = false;
  Probe first("first", 0.1f, &log);
  auto* later = new Probe("later", 0.2f, &log, &laterGone);
  Probe tail("tail", 0.3f, &log);
  list.Add(&first);
  list.Add(later);
  list.Add(&tail);
  // "first" has the lowest priority and runs before "later" is reached. Remove answers 0 at once,
  // and although "later" keeps its host for now, the walk passes over it, so its name is missing
  // from the log.
  first.hook = [&] {
    EXPECT_EQ(list.Remove(later), 0);
    EXPECT_EQ(later->GetHost(), &list) << "still held until the walk ends";
    return Modifier::RES_OK;
  };
  EXPECT_EQ(list.UpdateModifiers(0.1f), 0) << "a pending removal does not count as a drop";
  EXPECT_EQ(log, (std::vector<std::string>{"first", "tail"}));
  // A removal asked for through Remove does not delete, so the test still owns "later" and can add
  // it again below.
  EXPECT_FALSE(laterGone);
  EXPECT_EQ(later->GetHost(), nullptr);
  EXPECT_EQ(Order(list), "first tail");

  // Removed and then destroyed inside the walk: it leaves both lists at once.
  list.Add(later);
  log.clear();
  // Here the object is gone before the walk gets to its place. A pointer kept in the list or among
  // the pending removals would be used after the delete, in this walk or at its end.
  first.hook = [&] {
    list.Remove(later);
    delete later;
    return Modifier::RES_OK;
  };
  EXPECT_EQ(list.UpdateModifiers(0.1f), 0);
  EXPECT_TRUE(laterGone);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "tail"}));
  EXPECT_EQ(Order(list), "first tail");
  // The old hook would remove and delete "later" a second time. The walk after this shows that the
  // list still works with its two remaining probes.
  first.hook = nullptr;
  log.clear();
  list.UpdateModifiers(0.1f);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "tail"}));
}

TEST(Modifier, SetHostAnswers) {
  // A plain ModifierHost takes no modifiers, so SetHost fails and the modifier stays without a
  // host.
  ModifierHost refusing;
  Probe m("m", 1.0f);
  EXPECT_EQ(m.SetHost(&refusing).Code(), static_cast<uint32_t>(Modifier::RES_FAIL_ADD_HOST));
  EXPECT_EQ(m.GetHost(), nullptr);

  ModifierList list, other;
  EXPECT_EQ(m.SetHost(&list).Code(), 0u);
  EXPECT_EQ(m.GetHost(), &list);
  // The count of the first list falls to 0 as that of the second rises to 1: a modifier is in one
  // host at a time.
  EXPECT_EQ(m.SetHost(&other).Code(), 0u) << "a second host takes it over";
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(other.GetCount(), 1u);
  // The cast picks the overload, since a bare nullptr fits both the host and the kernel pointer.
  // The answer is a nonzero code, but the modifier does leave its old host.
  EXPECT_EQ(m.SetHost(static_cast<ModifierHost*>(nullptr)).Code(), static_cast<uint32_t>(Modifier::RES_NO_HOST_SET));
  EXPECT_EQ(m.GetHost(), nullptr);
  EXPECT_EQ(other.GetCount(), 0u);

  Brov::RenderKernel kernel(nullptr, 8.0f);
  // A kernel stands for its default host. With none set, the answer is the same as for a null
  // kernel.
  EXPECT_EQ(m.SetHost(&kernel).Code(), static_cast<uint32_t>(Modifier::RES_FAIL_NO_DEFAULT));
  EXPECT_EQ(m.SetHost(static_cast<Brov::RenderKernel*>(nullptr)).Code(),
            static_cast<uint32_t>(Modifier::RES_FAIL_NO_DEFAULT));
  kernel.SetDefaultModifierHost(&list);
  EXPECT_EQ(m.SetHost(&kernel).Code(), 0u);
  EXPECT_EQ(m.GetHost(), &list);

  // This constructor takes a kernel and joins its default host during construction, with no call
  // to SetHost here. Priority 2.0 puts it behind m at 1.0.
  struct Joined : Modifier {
    explicit Joined(Brov::RenderKernel* k) : Modifier(k, PString("joined"), 2.0f) {}
  } joined(&kernel);
  EXPECT_EQ(joined.GetHost(), &list);
  EXPECT_EQ(Order(list), "m joined");
}
