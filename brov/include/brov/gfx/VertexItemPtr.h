#pragma once
// A strided pointer to one item of every vertex: {stride in bytes, address of the item in
// vertex 0}. {0, null} says that a layout has no such item. The read-only form is
// VertexItemPtr<T const, VIPConstHelper>; the writable form derives from it, so it converts to
// the read-only one. The element types are instantiated once, in VertexItemPtr.cpp.
#include <cstddef>
#include <cstdint>

#include "brov/base/Vector2.h"
#include "brov/base/Vector3.h"

namespace Brov {

// Four floats (four bone weights).
struct Float4 {
  float v[4];
};

struct VIPConstHelper {};

template <class T, class Base>
class VertexItemPtr;

template <class T>
class VertexItemPtr<T const, VIPConstHelper> {
 public:
  VertexItemPtr() : stride_(0), address_(nullptr) {}
  VertexItemPtr(uint32_t stride, const T* address) : stride_(stride), address_(address) {}

  uint32_t GetStride() const { return stride_; }
  const T* GetAddress() const { return address_; }
  bool IsNull() const { return address_ == nullptr; }
  const T& operator[](uint32_t i) const {
    return *reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(address_) +
                                       static_cast<size_t>(i) * stride_);
  }

 protected:
  uint32_t stride_;
  const T* address_;
};

template <class T>
class VertexItemPtr<T, VertexItemPtr<T const, VIPConstHelper>>
    : public VertexItemPtr<T const, VIPConstHelper> {
  using Base = VertexItemPtr<T const, VIPConstHelper>;

 public:
  VertexItemPtr() = default;
  VertexItemPtr(uint32_t stride, T* address) : Base(stride, address) {}

  T* GetAddress() const { return const_cast<T*>(this->address_); }
  T& operator[](uint32_t i) const { return const_cast<T&>(Base::operator[](i)); }
};

template <class T>
using ConstVertexItemPtr = VertexItemPtr<T const, VIPConstHelper>;
template <class T>
using WritableVertexItemPtr = VertexItemPtr<T, ConstVertexItemPtr<T>>;

extern template class VertexItemPtr<Vector2 const, VIPConstHelper>;
extern template class VertexItemPtr<Vector3 const, VIPConstHelper>;
extern template class VertexItemPtr<Float4 const, VIPConstHelper>;
extern template class VertexItemPtr<float const, VIPConstHelper>;
extern template class VertexItemPtr<uint32_t const, VIPConstHelper>;
extern template class VertexItemPtr<Vector2, ConstVertexItemPtr<Vector2>>;
extern template class VertexItemPtr<Vector3, ConstVertexItemPtr<Vector3>>;
extern template class VertexItemPtr<Float4, ConstVertexItemPtr<Float4>>;
extern template class VertexItemPtr<float, ConstVertexItemPtr<float>>;
extern template class VertexItemPtr<uint32_t, ConstVertexItemPtr<uint32_t>>;

}  // namespace Brov
