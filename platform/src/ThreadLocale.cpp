#include "platform/ThreadLocale.h"

namespace platform {
namespace detail {
// External linkage on purpose: every module that carries a copy of this library binds to one
// instance, so a thread has one locale id however many modules ask.
thread_local uint32_t tThreadLocaleId = kDefaultLocaleId;
}  // namespace detail

uint32_t GetThreadLocale() { return detail::tThreadLocaleId; }
void SetThreadLocale(uint32_t localeId) { detail::tThreadLocaleId = localeId; }

}  // namespace platform
