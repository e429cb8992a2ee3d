/*
 * Runs the TStream read-ahead over a Brov::DynamicBuffer, whose own position runs Unread() bytes
 * ahead of the logical one that Tell reports.
 */
#include "files/TBuffer.h"

#include "log/KernelAssert.h"

TBuffer::TBuffer(Brov::DynamicBuffer* buffer, bool owned) : m_buffer(buffer), m_owned(owned) {}

TBuffer::~TBuffer() {
  if (m_owned) delete m_buffer;
}

void TBuffer::Clear() {
  m_buffer->Reset();
  ResetReadAhead();
}

uint32_t TBuffer::Tell() { return m_buffer->GetCurrentPos() - Unread(); }

void TBuffer::HardWrite(const void* data, uint32_t count) { m_buffer->Write(data, 1, count); }

uint32_t TBuffer::HardRead(void* data, uint32_t count) { return m_buffer->Read(data, 1, count); }

void TBuffer::HardSeek(int64_t offset, int origin) {
  int64_t target;
  // Relative moves start from the logical position: device at 100, 30 unread and offset 5 give 75.
  if (origin == 1)
    target = static_cast<int64_t>(m_buffer->GetCurrentPos()) - Unread() + offset;
  else if (origin == 2)
    target = static_cast<int64_t>(m_buffer->GetSize()) - offset;
  else
    target = offset;
  // Origin 2 counts backwards, so 10 in a 100-byte buffer gives 90. A target equal to the size is
  // allowed, as TStream::GetLength needs.
  const bool inside = target >= 0 && target <= static_cast<int64_t>(m_buffer->GetSize()) &&
                      m_buffer->Seek(static_cast<uint32_t>(target));
  FERROX_ASSERT(inside, "TBuffer::Seek> Bad seek (past end-of-buffer?)");
  // Refused: stay at the logical position, since the stream forgets what it read ahead.
  if (!inside) m_buffer->Seek(m_buffer->GetCurrentPos() - Unread());
}

bool TBuffer::HardEof() { return Tell() >= m_buffer->GetSize(); }
