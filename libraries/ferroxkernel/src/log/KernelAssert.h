#pragma once
// The kernel library's checks: the engine's check, compiled into the checking build only.
#include "brov/base/Assert.h"

#define FERROX_ASSERT(condition, ...) BROV_ASSERT(condition, __VA_ARGS__)
