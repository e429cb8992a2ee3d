/*
 * Passes blocks of bytes around as light handles that share one counted core. A core either owns
 * its block and frees it, or points at a chunk's bytes and holds a reference to that chunk, so the
 * chunk lives as long as the handles do. Empty data is a handle without a core.
 */
#include <cstring>

#include "brov/base/Alloc.h"
#include "log/KernelAssert.h"
#include "tags/ACSChunk.h"

ACSRawDataCore::~ACSRawDataCore() {
  if (m_ownsData) Brov::Alloc::Delete(m_data);
}

ACSRawData::ACSRawData(const ACSRawData& other) : m_core(other.m_core) {
  if (m_core) m_core->AddReference();
}

ACSRawData& ACSRawData::operator=(const ACSRawData& other) {
  // Referencing the new core before releasing the old one keeps self-assignment from freeing it.
  if (other.m_core) other.m_core->AddReference();
  ACSRawDataCore* old = m_core;
  m_core = other.m_core;
  if (old) old->Release();
  return *this;
}

ACSRawData& ACSRawData::operator=(ACSRawData&& other) noexcept {
  if (this != &other) {
    ACSRawDataCore* old = m_core;
    m_core = other.m_core;
    other.m_core = nullptr;
    if (old) old->Release();
  }
  return *this;
}

ACSRawData::~ACSRawData() {
  if (m_core) m_core->Release();
}

// A failed allocation gives empty data, which the caller cannot tell from an empty input.
ACSRawData ACSRawData::GetCopy(const void* bytes, uint32_t length) {
  if (!bytes) {
    FERROX_ASSERT(length == 0, "ACSRawData::GetCopy> NULL p_data with p_length > 0");
    return ACSRawData();
  }
  if (length == 0) return ACSRawData();
  void* block = Brov::Alloc::New(length);
  if (!block) return ACSRawData();
  std::memcpy(block, bytes, length);
  return ACSRawData(new ACSRawDataCore(static_cast<uint8_t*>(block), length, true, ACSChunkRef()));
}

// Takes ownership of the block in either case, so it must come from Brov::Alloc; with a zero
// length it is freed at once and the caller must not use it again.
ACSRawData ACSRawData::Attach(void* block, uint32_t length) {
  if (!block || length == 0) {
    Brov::Alloc::Delete(block);
    return ACSRawData();
  }
  return ACSRawData(new ACSRawDataCore(static_cast<uint8_t*>(block), length, true, ACSChunkRef()));
}

// Copies nothing: the bytes must belong to the chunk, because the reference to it is what keeps
// them alive.
ACSRawData ACSRawData::ReferenceChunk(const void* bytes, uint32_t length, const ACSChunkRef& chunk) {
  if (!bytes || length == 0) return ACSRawData();
  return ACSRawData(
      new ACSRawDataCore(static_cast<uint8_t*>(const_cast<void*>(bytes)), length, false, chunk));
}

ACSRawData ACSRawData::FromChunk(const ACSChunkRef& chunk) {
  if (!chunk) return ACSRawData();
  const int length = chunk->GetRawDataLength();
  if (length <= 0) return ACSRawData();
  return ReferenceChunk(chunk->GetRawDataPtr(), static_cast<uint32_t>(length), chunk);
}
