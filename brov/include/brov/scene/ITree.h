#pragma once
// Intrusive ordered child list: every node carries its parent, its first and last child and
// its siblings, so linking and unlinking allocate nothing. The owning class does the linking.
#include <cstdint>

namespace Brov {

template <class T>
class ITree {
 public:
  class Iterator {
   public:
    Iterator(T* node = nullptr) : node_(node) {}  // NOLINT: a node converts to its iterator
    T* operator*() const { return node_; }
    T* operator->() const { return node_; }
    T* Get() const { return node_; }
    Iterator& operator++();
    bool operator==(const Iterator& o) const { return node_ == o.node_; }
    bool operator!=(const Iterator& o) const { return node_ != o.node_; }

   private:
    T* node_;
  };
  class ConstIterator {
   public:
    ConstIterator(const T* node = nullptr) : node_(node) {}  // NOLINT
    ConstIterator(const Iterator& it) : node_(it.Get()) {}   // NOLINT
    const T* operator*() const { return node_; }
    const T* operator->() const { return node_; }
    const T* Get() const { return node_; }
    ConstIterator& operator++();
    bool operator==(const ConstIterator& o) const { return node_ == o.node_; }
    bool operator!=(const ConstIterator& o) const { return node_ != o.node_; }

   private:
    const T* node_;
  };

  ITree() = default;
  ITree(const ITree&) = delete;
  ITree& operator=(const ITree&) = delete;
  // Deletes the children that are still linked, each with its subtree.
  ~ITree();

  Iterator First() { return Iterator(firstChild_); }
  ConstIterator First() const { return ConstIterator(firstChild_); }
  Iterator End() { return Iterator(); }
  ConstIterator End() const { return ConstIterator(); }
  uint32_t Count() const { return childCount_; }

  T* GetParent() const { return parent_; }
  T* GetFirstChild() const { return firstChild_; }
  T* GetLastChild() const { return lastChild_; }
  T* GetNextSibling() const { return nextSibling_; }
  T* GetPreviousSibling() const { return previousSibling_; }

  // Depth-first pre-order successor of current: its first child, else its next sibling, else
  // the next sibling of the nearest ancestor that has one. Null once the walk would reach or
  // leave root.
  static T* IteratorNext(T* current, const T* root = nullptr);
  static const T* IteratorNext(const T* current, const T* root = nullptr);

 protected:
  uint32_t childCount_ = 0;
  T* parent_ = nullptr;
  T* firstChild_ = nullptr;
  T* lastChild_ = nullptr;
  T* nextSibling_ = nullptr;
  T* previousSibling_ = nullptr;
};

class Particle;
extern template class ITree<Particle>;

}  // namespace Brov
