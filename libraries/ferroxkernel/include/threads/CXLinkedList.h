#pragma once
// A doubly linked list whose nodes live inside the objects they list, so that an object joins and
// leaves a list without allocating and leaves it on its own when it is destroyed. Insertion is at
// the front: a walk from the first node visits the members in reverse order of joining. In the
// checking build the head carries a cookie that catches a head never built, overwritten or
// already destroyed.
#include <cstddef>
#include <cstdint>

#include "brov/base/Assert.h"

class CXLinkedListHead;

// The links of a node, whatever its owner's type.
class CXLinkedListNodeBase {
 public:
  CXLinkedListNodeBase(const CXLinkedListNodeBase&) = delete;
  CXLinkedListNodeBase& operator=(const CXLinkedListNodeBase&) = delete;

  CXLinkedListHead* GetHead() const { return head; }

 protected:
  explicit CXLinkedListNodeBase(void* owner) : prev(nullptr), next(nullptr), head(nullptr), owner(owner) {}
  inline ~CXLinkedListNodeBase();

 private:
  friend class CXLinkedListHead;
  template <class T>
  friend class CXLinkedListNode;
  template <class T>
  friend class CXLinkedListIterator;

  CXLinkedListNodeBase* prev;
  CXLinkedListNodeBase* next;
  CXLinkedListHead* head;
  void* owner;
};

class CXLinkedListHead {
 public:
  static constexpr uint32_t kAliveCookie = 0xFEEDCEEB;
  static constexpr uint32_t kDeadCookie = 0xDEADBEEF;

  CXLinkedListHead() :
#ifdef BROV_CHECKING
        m_magicCookie(kAliveCookie),
#endif
        first(nullptr),
        last(nullptr) {
  }
  CXLinkedListHead(const CXLinkedListHead&) = delete;
  CXLinkedListHead& operator=(const CXLinkedListHead&) = delete;

  // A head destroyed while nodes are still linked lets them go, so that their own destruction
  // never writes into it.
  ~CXLinkedListHead() {
    BROV_ASSERT(first == NULL, "~CXLinkedListHead> List not empty.");
    if (first) DetachAll();
#ifdef BROV_CHECKING
    // Written through a volatile lvalue so that the store survives the end of the object.
    *static_cast<volatile uint32_t*>(&m_magicCookie) = kDeadCookie;
#endif
  }

  // Links a free node at the front.
  void Insert(CXLinkedListNodeBase* node) {
#ifdef BROV_CHECKING
    BROV_ASSERT(m_magicCookie == 0xFEEDCEEB, "CXLinkedListHead::Insert> bad cookie");
    BROV_ASSERT(node->head == NULL, "CXLinkedListHead::Insert> Node is already in list.");
    if (m_magicCookie != kAliveCookie || node->head) return;
#endif
    LinkFront(node);
  }

  // Unlinks a node of this list.
  void Remove(CXLinkedListNodeBase* node) {
#ifdef BROV_CHECKING
    BROV_ASSERT(m_magicCookie == 0xFEEDCEEB, "CXLinkedListHead::Remove> bad cookie");
    BROV_ASSERT(node->head == this, "CXLinkedListHead::Remove> Node is not in this list.");
    if (m_magicCookie != kAliveCookie || node->head != this) return;
#endif
    Unlink(node);
  }

  bool IsEmpty() const { return first == nullptr; }
  CXLinkedListNodeBase* First() const { return first; }
  CXLinkedListNodeBase* Last() const { return last; }
#ifdef BROV_CHECKING
  uint32_t Cookie() const { return m_magicCookie; }
#endif

 private:
  void LinkFront(CXLinkedListNodeBase* node);
  void Unlink(CXLinkedListNodeBase* node);
  void DetachAll();

#ifdef BROV_CHECKING
  uint32_t m_magicCookie;
#endif
  CXLinkedListNodeBase* first;
  CXLinkedListNodeBase* last;
};

inline CXLinkedListNodeBase::~CXLinkedListNodeBase() {
  if (head) head->Remove(this);
}

// A node inside an object of type T; the object leaves its list when it is destroyed.
template <class T>
class CXLinkedListNode : public CXLinkedListNodeBase {
 public:
  explicit CXLinkedListNode(T* owner) : CXLinkedListNodeBase(owner) {}
  T* GetOwner() const { return static_cast<T*>(owner); }
  CXLinkedListNode* GetNext() const { return static_cast<CXLinkedListNode*>(next); }
};

// Walks a list from its first node; reading gives the owner of the current node, null at the end.
// All members of the list must be nodes of owners of type T.
template <class T>
class CXLinkedListIterator {
 public:
  explicit CXLinkedListIterator(const CXLinkedListHead& head) : node(head.First()) {}
  bool AtEnd() const { return node == nullptr; }
  T* operator*() const { return node ? static_cast<T*>(node->owner) : nullptr; }
  CXLinkedListIterator& operator++() {
    if (node) node = node->next;
    return *this;
  }
  CXLinkedListIterator operator++(int) {
    CXLinkedListIterator before = *this;
    ++*this;
    return before;
  }

 private:
  CXLinkedListNodeBase* node;
};
