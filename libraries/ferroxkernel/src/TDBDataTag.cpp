#include "FerroxLog.h"
#include "TDBDataTag.h"

void TDBDataTag::SetRawData(int format, const ACSRawData& data) {
  // File contents reach this (a float record of 3 bytes), so a bad length is logged, not
  // asserted; the converters read whole 4-byte items only.
  if (format == ACSFormatFloat && data.GetLength() % 4 != 0) {
    FerroxLog("TDBDataTag::SetRawData> ACSFormatFloat chunk has length of %d", static_cast<int>(data.GetLength()));
  }
  m_format = format;
  m_data = data;
}
