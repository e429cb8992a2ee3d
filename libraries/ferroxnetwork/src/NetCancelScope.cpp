/*
 * Keeps a per-thread pointer to the innermost scope's flag; each scope puts back the previous one,
 * so scopes must end in reverse order.
 */
#include "NetCancelScope.h"

namespace {

thread_local const std::atomic<bool>* tCancelled = nullptr;

}  // namespace

NetCancelScope::NetCancelScope(const std::atomic<bool>& cancelled) : m_previous(tCancelled) {
  tCancelled = &cancelled;
}

NetCancelScope::~NetCancelScope() { tCancelled = m_previous; }

bool NetCancelScope::Active() { return tCancelled != nullptr; }

bool NetCancelScope::Cancelled() { return tCancelled && tCancelled->load(); }
