#pragma once
// TBuffer: a TStream over a block of memory (Brov::DynamicBuffer).
#include "TStream.h"
#include "brov/base/DynamicBuffer.h"

class TBuffer : public TStream {
 public:
  // Owned buffers are destroyed with the stream.
  TBuffer(Brov::DynamicBuffer* buffer, bool owned);
  ~TBuffer() override;

  void Clear() override;
  uint32_t Tell() override;
  bool IsOpen() override { return true; }
  void HardWrite(const void* data, uint32_t count) override;
  uint32_t HardRead(void* data, uint32_t count) override;
  // A position outside the data is refused; the buffer stays where it was.
  void HardSeek(int64_t offset, int origin) override;
  bool HardEof() override;

  Brov::DynamicBuffer* GetBuffer() const { return m_buffer; }

 private:
  Brov::DynamicBuffer* m_buffer;
  bool m_owned;
};
