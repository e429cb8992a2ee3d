/*
 * Checks that counted objects, and array blocks shared between holders, are destroyed once, when
 * the last holder lets go. An object starts with a count of 1, which Attach takes over, while
 * copying or assigning a holder adds a reference of its own. The test objects report their
 * deletion to a log or counter outside themselves, which must outlive them. The tests of failed
 * checks exist only under BROV_CHECKING and read the reports from a CheckCapture.
 */
#include "brov/base/ReferenceCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "CheckCapture.h"
#include "TestItems.h"
#include "brov/base/AutoReferenceArray.h"
#include "brov/base/DebugAlloc.h"

namespace {

// A counted object that logs its deletion.
class Shared : public Brov::ReferenceCount {
 public:
  explicit Shared(std::vector<int>* log, int id = 0) : log(log), id(id) {}

 protected:
  // Protected, so that code outside cannot delete a Shared directly or put one on the stack; it
  // has to go through Release.
  ~Shared() override { log->push_back(id); }

 private:
  std::vector<int>* log;
  int id;
};

TEST(ReferenceCount, HoldersCountAndDeleteOnce) {
  std::vector<int> deleted;
  {
    Brov::AutoReference<Shared> a;
    EXPECT_TRUE(a.IsNull());
    Shared* object = new Shared(&deleted, 1);
    a.Attach(object);
    EXPECT_TRUE(a.IsValid());
    EXPECT_TRUE(a == object);
    EXPECT_EQ(object->GetReferenceCount(), 1);
    {
      Brov::AutoReference<Shared> b(a);
      EXPECT_EQ(object->GetReferenceCount(), 2);
      // Assigning the object already held, from itself or from another holder, must leave the
      // count at 2.
      b = b;
      b = a;
      EXPECT_EQ(object->GetReferenceCount(), 2);
      Brov::AutoReference<Shared> c;
      c = b;
      EXPECT_EQ(object->GetReferenceCount(), 3);
    }
    EXPECT_EQ(object->GetReferenceCount(), 1);
    EXPECT_TRUE(deleted.empty());
    // Replacing the held object releases the old one after adding to the new one.
    Brov::AutoReference<Shared> other;
    other.Attach(new Shared(&deleted, 2));
    // Object 1 loses its only reference here and is logged at once. Object 2 now has two holders;
    // other is destroyed first at the end of the block, and a then deletes it.
    a = other;
    EXPECT_EQ(deleted, (std::vector<int>{1}));
  }
  EXPECT_EQ(deleted, (std::vector<int>{1, 2}));
}

TEST(ReferenceCount, ReleaseAnswersWhetherItDeleted) {
  std::vector<int> deleted;
  Shared* object = new Shared(&deleted);
  object->AddReference();
  EXPECT_FALSE(object->Release());
  EXPECT_TRUE(deleted.empty());
  // The count goes from 1 to 0, so the object is gone after this line and only the log may be
  // read.
  EXPECT_TRUE(object->Release());
  EXPECT_EQ(deleted.size(), 1u);
}

// Replaces DeleteThis so that the object survives its count reaching 0.
class Static : public Brov::ReferenceCount {
 public:
  int deletions = 0;
  ~Static() override = default;

 protected:
  // DeleteThis is const, so the cast is needed to count the call. Nothing is freed, which lets a
  // Static live on the stack and be examined at a count of 0.
  void DeleteThis() const override { ++const_cast<Static*>(this)->deletions; }
};

#ifdef BROV_CHECKING
TEST(ReferenceCount, ReleaseAtZeroIsReportedAndDeletesNothing) {
  CheckCapture capture;
  Static object;
  EXPECT_TRUE(object.Release());
  EXPECT_EQ(object.deletions, 1);
  // The count is already 0: it stays there instead of going to -1, DeleteThis is not called again,
  // and one failed check is recorded.
  EXPECT_FALSE(object.Release());
  EXPECT_EQ(object.deletions, 1);
  EXPECT_EQ(object.GetReferenceCount(), 0);
  ASSERT_EQ(capture.checks.size(), 1u);
  EXPECT_EQ(capture.checks[0].expression, "ASSERT( referenceCount>0 )");
  EXPECT_EQ(capture.checks[0].message, "Bad reference count!");
  EXPECT_EQ(capture.checks[0].file, "ReferenceCount.h");
}
#endif

// Counted along two paths through a virtual base.
class Material : public virtual Brov::ReferenceCount {
 public:
  virtual int Kind() const { return 1; }
};
// Both bases inherit virtually, so a Textured has a single count. With plain inheritance it would
// have two, and calling GetReferenceCount on it would be ambiguous.
class Drawable : public virtual Brov::ReferenceCount {};
class Textured : public Material, public Drawable {
 public:
  explicit Textured(int* deleted) : deleted(deleted) {}
  int Kind() const override { return 2; }

 protected:
  ~Textured() override { ++*deleted; }

 private:
  int* deleted;
};

TEST(ReferenceCount, HoldersWorkThroughAVirtualBase) {
  int deleted = 0;
  {
    Brov::AutoReference<Textured> full;
    full.Attach(new Textured(&deleted));
    Brov::AutoReference<Material> material;
    // Unlike Attach, Assign adds a reference, so the count goes from 1 to 2.
    material.Assign(&*full);
    EXPECT_EQ(material->Kind(), 2);
    EXPECT_EQ(full->GetReferenceCount(), 2);
    // Lets go of the object without taking another. The Material holder is now the last one, and
    // its release must still reach the destructor of Textured.
    full.Attach(nullptr);
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 1);
}

// Counts its own references with interlocked operations.
class SharedMP {
 public:
  explicit SharedMP(std::atomic<int>* deleted) : deleted(deleted) {}
  void AddReference() { count.fetch_add(1); }
  bool Release() {
    // fetch_sub returns the value before the subtraction, so just one thread can see 1 and delete.
    // No member may be touched after the delete, hence the report to deleted comes first.
    if (count.fetch_sub(1) == 1) {
      deleted->fetch_add(1);
      delete this;
      return true;
    }
    return false;
  }
  int Count() const { return count.load(); }

 private:
  std::atomic<int> count{1};
  std::atomic<int>* deleted;
};

TEST(ReferenceCount, HoldersUseTheObjectsOwnCounting) {
  std::atomic<int> deleted{0};
  {
    Brov::AutoReference<SharedMP> holder;
    holder.Attach(new SharedMP(&deleted));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&holder] {
        for (int i = 0; i < 20000; ++i) {
          // Each copy adds a reference and drops it again, 80000 times over four threads. A lost
          // update would leave the count off 1 or delete the object early.
          Brov::AutoReference<SharedMP> copy(holder);
        }
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(holder->Count(), 1);
    EXPECT_EQ(deleted.load(), 0);
  }
  EXPECT_EQ(deleted.load(), 1);
}

TEST(AutoReferenceArray, SharedBlockReleasesItsHoldersInIndexOrder) {
  std::vector<int> deleted;
  // Blocks that were live beforehand are counted in, so the checks below measure only what this
  // test allocates.
  const size_t blocks = Brov::DebugAlloc::Get().LiveBlocksIn("AutoReferenceArray.h");
  {
    Brov::AutoReferenceArray<Brov::AutoReference<Shared>> first;
    EXPECT_FALSE(first.Release());
    EXPECT_EQ(first.Count(), 0u);
    // Makes room for three items; the count rises only with each Append.
    first.Reallocate(3);
    for (int i = 0; i < 3; ++i) first.Append().Attach(new Shared(&deleted, i));
    EXPECT_EQ(first.Count(), 3u);
    EXPECT_HEADER_BLOCKS("AutoReferenceArray.h", blocks + 1);

    Brov::AutoReferenceArray<Brov::AutoReference<Shared>> second(first);
    second = first;  // same block: no count changes
    Brov::AutoReferenceArray<Brov::AutoReference<Shared>>& alias = second;
    second = alias;
    EXPECT_TRUE(second[1] == &*first[1]);  // shared, never copied
    // Drops first's hold and leaves it empty. The answer is false because the block lives on;
    // second's Release below is the last one and destroys the items.
    EXPECT_FALSE(first.Release());         // the other holder keeps the block
    EXPECT_TRUE(deleted.empty());
    EXPECT_TRUE(second.Release());
    EXPECT_EQ(deleted, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(second.Count(), 0u);
    EXPECT_HEADER_BLOCKS("AutoReferenceArray.h", blocks);
  }
  EXPECT_HEADER_BLOCKS("AutoReferenceArray.h", blocks);
}

TEST(AutoReferenceArray, ItemsAreDestroyedOnceAndPlainItemsFilledByCopy) {
  Counted::Errors() = 0;
  const int live = Counted::Live();
  {
    Brov::AutoReferenceArray<Counted> records;
    records.Reallocate(4);
    records.Append() = Counted(5);
    records.Append() = Counted(6);
    Brov::AutoReferenceArray<Counted> copy = records;
    // The two records survive in the block that copy holds. The new block has room for one but no
    // constructed item, so the live count is 2 and not 3.
    records.Reallocate(1);  // lets go of the shared block, which copy keeps
    EXPECT_EQ(copy[1].Value(), 6);
    EXPECT_EQ(Counted::Live() - live, 2);
  }
  EXPECT_EQ(Counted::Live(), live);
  EXPECT_EQ(Counted::Errors(), 0);

  Brov::AutoReferenceArray<float> words;
  words.Reallocate(3);
  const float values[3] = {1.5f, 2.5f, 3.5f};
  for (int i = 0; i < 3; ++i) words.Items()[i] = values[i];
  // Items written straight into the block do not change the count, so it has to be set before they
  // can be indexed.
  words.SetCount(3);
  EXPECT_EQ(words.Count(), 3u);
  EXPECT_EQ(words[2], 3.5f);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(words.Items()) % 16, 0u);
}

#ifdef BROV_CHECKING
TEST(AutoReferenceArray, IndexChecks) {
  CheckCapture capture;
  Brov::AutoReferenceArray<int> empty;
  // There is no block at all: the check fails and a zero item is returned.
  EXPECT_EQ(empty[0], 0);
  Brov::AutoReferenceArray<int> array;
  array.Reallocate(2);
  array.Append() = 4;
  EXPECT_EQ(array[0], 4);
  // The limit is the count, not the room: the block has space for two, but only one item was
  // appended.
  EXPECT_EQ(array[1], 0);
  ASSERT_EQ(capture.checks.size(), 2u);
  EXPECT_EQ(capture.checks[0].expression, "ASSERT( head )");
  EXPECT_EQ(capture.checks[0].message, "Invalid reference count array");
  EXPECT_EQ(capture.checks[1].expression, "ASSERT( index < head->count )");
  EXPECT_EQ(capture.checks[1].message,
            "AutoReferenceArray operator [] : Attempt to access an index that does not exist");
  EXPECT_EQ(capture.checks[1].file, "AutoReferenceArray.h");

  // Appending to a full block is a failed check; the block keeps its items.
  array.Reallocate(1);
  array.Append() = 7;
  // Append still returns something that can be assigned to, but the 8 does not reach the block.
  array.Append() = 8;
  ASSERT_EQ(capture.checks.size(), 3u);
  EXPECT_EQ(capture.checks[2].message, "AutoReferenceArray::Append - the block is full, count=1");
  EXPECT_EQ(array.Count(), 1u);
  EXPECT_EQ(array[0], 7);
}
#endif

}  // namespace
