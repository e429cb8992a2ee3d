#pragma once
// The head of an intrusive doubly linked list of objects derived from IListNode: first and last
// node and the count. The list owns nothing; its user keeps the objects alive while listed and
// unlinks them before they go.
#include <cstdint>

#include "brov/base/IListNode.h"

namespace Brov {

template <class T>
class IList {
 public:
  IList() = default;
  IList(const IList&) = delete;
  IList& operator=(const IList&) = delete;

  T* GetFirst() const { return static_cast<T*>(first_); }
  T* GetLast() const { return static_cast<T*>(last_); }
  static T* GetNext(const T* node) { return static_cast<T*>(static_cast<const IListNode*>(node)->next_); }
  static T* GetPrevious(const T* node) { return static_cast<T*>(static_cast<const IListNode*>(node)->previous_); }
  uint32_t GetCount() const { return count_; }
  bool IsEmpty() const { return first_ == nullptr; }

  // True when the node is one of this list's (walks the list).
  bool Contains(const T* node) const {
    for (const IListNode* n = first_; n; n = n->next_)
      if (n == static_cast<const IListNode*>(node)) return true;
    return false;
  }

  // Links an unlisted node in before position; a null position appends.
  void InsertBefore(T* position, T* node) {
    IListNode* n = node;
    IListNode* p = position;
    if (!p) {
      n->previous_ = last_;
      n->next_ = nullptr;
      if (last_) last_->next_ = n; else first_ = n;
      last_ = n;
    } else {
      n->next_ = p;
      n->previous_ = p->previous_;
      if (p->previous_) p->previous_->next_ = n; else first_ = n;
      p->previous_ = n;
    }
    ++count_;
  }
  void PushBack(T* node) { InsertBefore(nullptr, node); }

  // Unlinks a node of this list and clears its links.
  void Remove(T* node) {
    IListNode* n = node;
    if (n->previous_) n->previous_->next_ = n->next_; else first_ = n->next_;
    if (n->next_) n->next_->previous_ = n->previous_; else last_ = n->previous_;
    n->next_ = n->previous_ = nullptr;
    --count_;
  }

 private:
  IListNode* first_ = nullptr;
  IListNode* last_ = nullptr;
  uint32_t count_ = 0;
};

}  // namespace Brov
