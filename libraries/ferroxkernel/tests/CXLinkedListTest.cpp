/*
 * Checks an intrusive list, in which each node sits inside the object it links and the head only
 * points at nodes. Nodes join at the front, and leave either through Remove or when their owner is
 * destroyed. The tests read the order back through the iterator. In checking builds, further tests
 * capture failed checks and confirm that misuse is reported while the lists stay usable.
 */
#include "threads/CXLinkedList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "CheckCapture.h"

namespace {

struct Member {
  // The node stores its owner's address, so a Member has to stay where it was built while linked.
  explicit Member(int id) : id(id), node(this) {}
  int id;
  CXLinkedListNode<Member> node;
};

// Walks from the front, so the newest member comes first.
std::vector<int> Ids(const CXLinkedListHead& head) {
  std::vector<int> ids;
  for (CXLinkedListIterator<Member> it(head); !it.AtEnd(); ++it) ids.push_back((*it)->id);
  return ids;
}

TEST(CXLinkedList, InsertsAtTheFrontAndUnlinks) {
  CXLinkedListHead head;
  Member a(1), b(2), c(3);
  head.Insert(&a.node);
  head.Insert(&b.node);
  EXPECT_EQ(Ids(head), (std::vector<int>{2, 1}));
  head.Remove(&b.node);
  EXPECT_EQ(head.First(), &a.node);
  EXPECT_EQ(head.Last(), &a.node);
  head.Remove(&a.node);
  EXPECT_TRUE(head.IsEmpty());
  EXPECT_EQ(head.Last(), nullptr);

  head.Insert(&a.node);
  head.Insert(&b.node);
  head.Insert(&c.node);
  head.Remove(&b.node);  // the middle of three: its neighbours join
  EXPECT_EQ(Ids(head), (std::vector<int>{3, 1}));
  EXPECT_EQ(c.node.GetNext(), &a.node);
  // Removal clears the node's head pointer, which is what lets the node be inserted again.
  EXPECT_EQ(b.node.GetHead(), nullptr);
  EXPECT_EQ(a.node.GetOwner(), &a);
  head.Remove(&a.node);
  head.Remove(&c.node);

  CXLinkedListIterator<Member> it(head);
  EXPECT_TRUE(it.AtEnd());
  // At the end, dereferencing gives null and advancing has no effect.
  EXPECT_EQ(*it, nullptr);
  it++;
  EXPECT_TRUE(it.AtEnd());
}

// The release form's head is just the two pointers; the checking form adds the cookie first.
#ifndef BROV_CHECKING
static_assert(sizeof(CXLinkedListHead) == 2 * sizeof(void*));
#endif

TEST(CXLinkedList, DestroyedOwnersLeaveTheirList) {
  CXLinkedListHead head;
  Member a(1);
  {
    // Destroyed in reverse order at the closing brace: c leaves the list first, then b, and a
    // remains.
    Member b(2), c(3);
    head.Insert(&a.node);
    head.Insert(&b.node);
    head.Insert(&c.node);
  }
  EXPECT_EQ(Ids(head), (std::vector<int>{1}));
  EXPECT_EQ(head.First(), head.Last());
  {
    auto d = std::make_unique<Member>(4);
    head.Insert(&d->node);
    EXPECT_EQ(Ids(head), (std::vector<int>{4, 1}));
  }
  EXPECT_EQ(Ids(head), (std::vector<int>{1}));
  head.Remove(&a.node);
}

#ifdef BROV_CHECKING
TEST(CXLinkedList, CookieMarksALiveAndADestroyedHead) {
  CheckCapture capture;
  // Raw storage lets the test run the destructor by hand and still look at the bytes afterwards.
  alignas(CXLinkedListHead) unsigned char storage[sizeof(CXLinkedListHead)];
  CXLinkedListHead* head = ::new (storage) CXLinkedListHead;
  EXPECT_EQ(head->Cookie(), 0xFEEDCEEBu);
  head->~CXLinkedListHead();
  uint32_t cookie = 0;
  // Reads the first bytes of the storage, which relies on the cookie being the head's first field.
  std::memcpy(&cookie, storage, sizeof cookie);
  EXPECT_EQ(cookie, 0xDEADBEEFu);
  EXPECT_TRUE(capture.checks.empty());  // an empty head passes its destructor's check
}
#endif

#ifdef BROV_CHECKING
TEST(CXLinkedList, MisuseIsReportedAndLeavesTheListsIntact) {
  CheckCapture capture;
  Member a(1), b(2);
  {
    // Both heads go before a does. other is empty by then, so only head reports a remaining
    // member.
    CXLinkedListHead head, other;
    head.Insert(&a.node);
    head.Insert(&a.node);   // already in a list
    other.Remove(&a.node);  // not in that list
    EXPECT_EQ(Ids(head), (std::vector<int>{1}));
    EXPECT_TRUE(other.IsEmpty());
    // A destroyed head rejects its callers.
    alignas(CXLinkedListHead) unsigned char storage[sizeof(CXLinkedListHead)];
    CXLinkedListHead* dead = ::new (storage) CXLinkedListHead;
    dead->~CXLinkedListHead();
    dead->Insert(&b.node);
    EXPECT_EQ(b.node.GetHead(), nullptr);
    // Reports twice: once for the cookie, and once because b is not in this list.
    dead->Remove(&b.node);
    // A head destroyed with a member lets it go.
  }
  EXPECT_EQ(a.node.GetHead(), nullptr);
  std::vector<std::string> messages;
  for (const auto& c : capture.checks) {
    EXPECT_EQ(c.file, "CXLinkedList.h");
    messages.push_back(c.message);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "CXLinkedListHead::Insert> Node is already in list.",
                          "CXLinkedListHead::Remove> Node is not in this list.",
                          "CXLinkedListHead::Insert> bad cookie",
                          "CXLinkedListHead::Remove> bad cookie",
                          "CXLinkedListHead::Remove> Node is not in this list.",
                          "~CXLinkedListHead> List not empty.",
                      }));
}
#endif

}  // namespace
