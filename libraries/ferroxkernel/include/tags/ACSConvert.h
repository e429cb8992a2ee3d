#pragma once
// Conversion of tag values between formats through a registry of converters.
#include "ACSChunk.h"

class ACSConverter {
 public:
  ACSConverter(int from, int to);
  virtual ~ACSConverter();
  ACSConverter(const ACSConverter&) = delete;
  ACSConverter& operator=(const ACSConverter&) = delete;

  virtual void Convert(const ACSRawData& in, ACSRawData& out) const = 0;

  int m_from;
  int m_to;
  ACSConverter* m_next = nullptr;
  ACSConverter* m_prev = nullptr;
};

class ACSConvert {
 public:
  // out receives in converted from format from to format to; empty when no way exists.
  static void Convert(int from, const ACSRawData& in, int to, ACSRawData& out);
  static ACSConverter* First();
};

// The number test of the text-to-number converters.
bool IsNumber(const char* text);

// The C-locale number readers and writers the converters and the text form share.
int32_t ACSReadInt(const char* text);
float ACSReadFloat(const char* text);
// "%g" as the original runtime writes it.
int ACSWriteFloat(char* buffer, size_t size, float value);
