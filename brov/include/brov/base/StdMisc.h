#pragma once
// Small helpers shared by the engine headers: the default ordering, Max and Min, and the checked
// down-cast.
#include <cstdint>
#include <type_traits>
#ifdef BROV_CHECKING
#include <typeinfo>
#endif

namespace Brov {

// The ordering the containers use unless told otherwise.
template <class T>
struct Less {
  bool operator()(const T& a, const T& b) const { return a < b; }
};

// b when a < b, else a: equal values give the first argument, and so does an unordered pair.
inline int32_t Max(int32_t a, int32_t b) { return a < b ? b : a; }
inline float Max(float a, float b) { return a < b ? b : a; }
// a when a < b, else b: equal values give the second argument.
inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

#ifdef BROV_CHECKING
// Reports a down-cast to a class that the object is not of.
void SafeCastFailed(const char* file, int line, const std::type_info& target, const std::type_info& actual);
#endif

// Converts a pointer to a base class into a pointer to the derived class T that the caller knows
// the object to be (null stays null). The checking build proves it with the run-time type and
// reports a wrong class; when execution goes on past the report the result is null, as a down-cast
// to a class the object is not of has no defined result and any use of it would be a wild access.
template <class T, class Base>
std::conditional_t<std::is_const_v<Base>, const T*, T*> safe_cast(Base* p) {
  using Target = std::conditional_t<std::is_const_v<Base>, const T*, T*>;
  if (!p) return nullptr;
#ifdef BROV_CHECKING
  Target ptr = dynamic_cast<Target>(p);
  if (!ptr) SafeCastFailed(__FILE__, __LINE__, typeid(T), typeid(*p));
  return ptr;
#else
  return static_cast<Target>(p);
#endif
}

}  // namespace Brov
