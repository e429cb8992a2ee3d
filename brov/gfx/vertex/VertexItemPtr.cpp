/*
 * Instantiates the item pointer template here for five element types, each once with a const
 * element and once with a mutable one.
 */
#include "brov/gfx/VertexItemPtr.h"

namespace Brov {

template class VertexItemPtr<Vector2 const, VIPConstHelper>;
template class VertexItemPtr<Vector3 const, VIPConstHelper>;
template class VertexItemPtr<Float4 const, VIPConstHelper>;
template class VertexItemPtr<float const, VIPConstHelper>;
template class VertexItemPtr<uint32_t const, VIPConstHelper>;
// The mutable forms name the const pointer to the same element as their second argument.
template class VertexItemPtr<Vector2, ConstVertexItemPtr<Vector2>>;
template class VertexItemPtr<Vector3, ConstVertexItemPtr<Vector3>>;
template class VertexItemPtr<Float4, ConstVertexItemPtr<Float4>>;
template class VertexItemPtr<float, ConstVertexItemPtr<float>>;
template class VertexItemPtr<uint32_t, ConstVertexItemPtr<uint32_t>>;

}  // namespace Brov
