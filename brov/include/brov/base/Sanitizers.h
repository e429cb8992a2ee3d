#pragma once
// Sanitizers: whether this translation unit is built under the address or the thread
// sanitizer, as 0 or 1, whichever compiler builds it. GCC defines __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__ under -fsanitize=address and -fsanitize=thread; Clang defines neither and
// answers __has_feature(address_sanitizer) and __has_feature(thread_sanitizer) instead. Code
// that behaves differently under a sanitizer (pools that keep nothing so that every block is
// checked, tests of limits a sanitizer's shadow memory would break) tests these two macros and
// nothing else.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BROV_HAS_FEATURE_ADDRESS_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer)
#define BROV_HAS_FEATURE_THREAD_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(BROV_HAS_FEATURE_ADDRESS_SANITIZER)
#define BROV_ADDRESS_SANITIZER 1
#else
#define BROV_ADDRESS_SANITIZER 0
#endif

#if defined(__SANITIZE_THREAD__) || defined(BROV_HAS_FEATURE_THREAD_SANITIZER)
#define BROV_THREAD_SANITIZER 1
#else
#define BROV_THREAD_SANITIZER 0
#endif

#undef BROV_HAS_FEATURE_ADDRESS_SANITIZER
#undef BROV_HAS_FEATURE_THREAD_SANITIZER
