// Every check of the engine's container headers and of the intrusive list, provoked once each
// through the assertion hook: expression text, formatted message and reporting header.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "CheckCapture.h"
#include "brov/base/Array.h"
#include "brov/base/AutoReferenceArray.h"
#include "brov/base/DynamicArray.h"
#include "brov/base/FastDynamicArray.h"
#include "brov/base/ReferenceCount.h"
#include "brov/base/StdMisc.h"
#include "threads/CXLinkedList.h"

#ifdef BROV_CHECKING
namespace {

// Can live on the stack and be released again after its count has run out, which the reference
// count check below needs.
class Zombie : public Brov::ReferenceCount {
 protected:
  void DeleteThis() const override {}  // survives its count reaching 0
};

// The virtual destructor makes the type polymorphic, as a downcast checked at run time requires.
// Wanted and Actual are siblings, so an Actual can never be cast to Wanted.
struct Base {
  virtual ~Base() = default;
};
struct Wanted : Base {};
struct Actual : Base {};

struct ListMember {
  ListMember() : node(this) {}
  CXLinkedListNode<ListMember> node;
};

// The expression and message are compared word for word with what the check reports, so rewording
// a check in a header means changing its row here.
struct Row {
  const char* header;
  const char* expression;
  const char* message;
  std::function<void()> provoke;
};

TEST(HeaderChecks, EveryCheckReportsItsSiteAndMessage) {
  const Row rows[] = {
      {"FastDynamicArray.h", "ASSERT( node )", "Can't reference non-existant node",
       [] {
         // An empty list has no node behind its End(), so dereferencing that iterator trips the
         // check.
         Brov::FastDynamicArray<int, 13> list;
         (void)*list.End();
       }},
      {"FastDynamicArray.h", "ASSERT( head )", "FastDynamicArray::Pop() - No items to remove",
       [] {
         Brov::FastDynamicArray<int, 13> list;
         (void)list.Pop();
       }},
      {"FastDynamicArray.h", "ASSERT( item!=End() )", "Out of bounds, index=13",
       [] {
         Brov::FastDynamicArray<int, 4> list;
         // Thirteen items take indexes 0 to 12, which makes 13 the first index past the end.
         for (int i = 0; i < 13; ++i) list.Add(i);
         (void)list[13];
       }},
      {"DynamicArray.h", "ASSERT( node )", "Can't reference non-existant node",
       [] {
         Brov::DynamicArray<int, 13> list;
         // The const reference selects the const End() and so the const iterator's own check.
         const Brov::DynamicArray<int, 13>& constList = list;
         (void)*constList.End();
       }},
      {"DynamicArray.h", "ASSERT( item!=End() )", "Out of bounds, index=2",
       [] {
         Brov::DynamicArray<int, 13> list;
         list.Add(1);
         list.Add(2);
         (void)list[2];
       }},
      {"Array.h", "ASSERT( index<count )", "Array::operator[] - Out of bounds, index=5",
       [] {
         Brov::Array<int, 8> array;
         // Five items take indexes 0 to 4. Index 5 is below the array's template argument of 8 but
         // not below its count, and the count is what the check uses.
         for (int i = 0; i < 5; ++i) array.Add(i);
         (void)array[5];
       }},
      {"Array.h", "ASSERT( target.GetIndex()<count )", "Array::Remove - iterator out of range",
       [] {
         Brov::Array<int, 8> array;
         array.Add(1);
         // The iterator is built by hand at position 3 while the array holds one item, so 3 < 1
         // fails.
         array.Remove(Brov::Array<int, 8>::Iterator(&array, 3));
       }},
      {"ReferenceCount.h", "ASSERT( obj )", "Invalid Object",
       [] {
         // The operator is called by name so that nothing is reached through the null pointer it
         // returns.
         Brov::AutoReference<Zombie> empty;
         (void)empty.operator->();
       }},
      {"ReferenceCount.h", "ASSERT( referenceCount>0 )", "Bad reference count!",
       [] {
         Zombie zombie;
         zombie.Release();
         // The call before has used up the count, so this one finds it at 0.
         zombie.Release();
       }},
      {"AutoReferenceArray.h", "ASSERT( head )", "Invalid reference count array",
       [] {
         // Nothing has been reallocated or appended, so the array has no head block yet.
         Brov::AutoReferenceArray<int> empty;
         (void)empty[0];
       }},
      {"AutoReferenceArray.h", "ASSERT( index < head->count )",
       "AutoReferenceArray operator [] : Attempt to access an index that does not exist",
       [] {
         Brov::AutoReferenceArray<int> array;
         // Makes room for four items, but one Append() brings the count only to 1, so index 1 lies
         // within the room and still fails the check.
         array.Reallocate(4);
         array.Append() = 1;
         (void)array[1];
       }},
      {"StdMisc.h", "ASSERT( ptr )", "safe_cast<(anonymous namespace)::Wanted> from (anonymous namespace)::Actual failed",
       [] {
         // The expected message spells out the type names with their namespace, so renaming or
         // moving these structs changes it.
         Actual actual;
         Base* base = &actual;
         (void)Brov::safe_cast<Wanted>(base);
       }},
      {"CXLinkedList.h", "ASSERT( m_magicCookie == 0xFEEDCEEB )", "CXLinkedListHead::Insert> bad cookie",
       [] {
         // Raw storage lets the head be destroyed by hand without the end of the scope destroying
         // it a second time.
         alignas(CXLinkedListHead) unsigned char storage[sizeof(CXLinkedListHead)];
         CXLinkedListHead* head = ::new (storage) CXLinkedListHead;
         head->~CXLinkedListHead();
         ListMember m;
         head->Insert(&m.node);
       }},
      {"CXLinkedList.h", "ASSERT( m_magicCookie == 0xFEEDCEEB )", "CXLinkedListHead::Remove> bad cookie",
       [] {
         CXLinkedListHead head;
         // Ends the head's life so that its cookie no longer matches. A new head is built in the
         // same place afterwards, because the end of the scope destroys this variable again.
         head.~CXLinkedListHead();
         ListMember m;
         head.Remove(&m.node);
         ::new (&head) CXLinkedListHead;
       }},
      {"CXLinkedList.h", "ASSERT( node->head == NULL )", "CXLinkedListHead::Insert> Node is already in list.",
       [] {
         CXLinkedListHead head;
         ListMember m;
         head.Insert(&m.node);
         head.Insert(&m.node);
         // Empties the list so that the head's destructor has nothing further to report.
         head.Remove(&m.node);
       }},
      {"CXLinkedList.h", "ASSERT( node->head == this )", "CXLinkedListHead::Remove> Node is not in this list.",
       [] {
         CXLinkedListHead head;
         ListMember m;
         head.Remove(&m.node);
       }},
      {"CXLinkedList.h", "ASSERT( first == NULL )", "~CXLinkedListHead> List not empty.",
       [] {
         // The member is declared before the head, so the head is destroyed first, while the node
         // is still linked. Swapping the two lines would change what is tested.
         ListMember m;
         CXLinkedListHead head;
         head.Insert(&m.node);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    // A fresh capture for each row, so the first check recorded belongs to that row.
    CheckCapture capture;
    row.provoke();
    // A provocation runs on after its check and may trip others, so more than one is allowed and
    // only the first is compared. With none recorded, the test stops before indexing an empty
    // list.
    ASSERT_GE(capture.checks.size(), 1u);
    EXPECT_EQ(capture.checks[0].file, row.header);
    EXPECT_EQ(capture.checks[0].expression, row.expression);
    EXPECT_EQ(capture.checks[0].message, row.message);
    // Only a positive line number is asked for, so the headers can be edited without touching the
    // rows.
    EXPECT_GT(capture.checks[0].line, 0);
  }
}

}  // namespace
#endif
