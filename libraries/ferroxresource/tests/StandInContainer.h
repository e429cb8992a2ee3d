// The validation library's asset container, as the resource library's tests see it: an empty
// class that fake validation libraries hand out and take back. The resource library only passes
// pointers to it; its tests do not link the validation library, whose real class this stands in for.
#pragma once

namespace OvelLib {
class Container {};
}  // namespace OvelLib
