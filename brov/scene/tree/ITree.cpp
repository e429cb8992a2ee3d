#include "brov/scene/ITree.h"

#include "brov/scene/Particle.h"

namespace Brov {

template <class T>
ITree<T>::~ITree() {
  // The owning class empties the list in its own destructor; whatever is left here is
  // unlinked without calling back into the (already destroyed) owner, and deleted with its
  // subtree.
  while (firstChild_) {
    T* child = firstChild_;
    firstChild_ = child->nextSibling_;
    if (firstChild_) firstChild_->previousSibling_ = nullptr;
    child->parent_ = child->nextSibling_ = child->previousSibling_ = nullptr;
    --childCount_;
    delete child;
  }
  lastChild_ = nullptr;
}

template <class T>
typename ITree<T>::Iterator& ITree<T>::Iterator::operator++() {
  if (node_) node_ = node_->GetNextSibling();
  return *this;
}

template <class T>
typename ITree<T>::ConstIterator& ITree<T>::ConstIterator::operator++() {
  if (node_) node_ = node_->GetNextSibling();
  return *this;
}

template <class T>
T* ITree<T>::IteratorNext(T* current, const T* root) {
  if (!current) return nullptr;
  if (current->firstChild_) return current->firstChild_;
  for (T* p = current; p && p != root; p = p->parent_) {
    if (p->nextSibling_) return p->nextSibling_ == root ? nullptr : p->nextSibling_;
  }
  return nullptr;
}

template <class T>
const T* ITree<T>::IteratorNext(const T* current, const T* root) {
  return IteratorNext(const_cast<T*>(current), root);
}

template class ITree<Particle>;

}  // namespace Brov
