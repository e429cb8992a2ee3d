/*
 * Stores a format code together with its bytes as one value; a new node has the null format until
 * SetRawData is called.
 */
#pragma once
#include "ACSChunk.h"

// In-memory value node: a format code and its bytes.
class TDBDataTag : public ACSChunk {
 public:
  TDBDataTag() : m_format(ACSFormatNull) {}
  const uint8_t* GetRawDataPtr() const override { return m_data.GetData(); }
  int GetRawDataLength() const override { return static_cast<int>(m_data.GetLength()); }
  int GetFormat() const override { return m_format; }
  void SetRawData(int format, const ACSRawData& data) override;

 private:
  ACSRawData m_data;
  int m_format;
};
