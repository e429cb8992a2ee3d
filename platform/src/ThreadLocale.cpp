#include "platform/ThreadLocale.h"

namespace platform {
namespace {
thread_local uint32_t tLocaleId = kDefaultLocaleId;
}

uint32_t GetThreadLocale() { return tLocaleId; }
void SetThreadLocale(uint32_t localeId) { tLocaleId = localeId; }

}  // namespace platform
