/*
 * Data chunks that show bytes of a binary file and keep that file alive through a counted
 * reference.
 */
#include "tags/TDBBinaryFile.h"

TDBDataChunk::TDBDataChunk(TDBBinaryFile* file, int format, const uint8_t* data, uint32_t length,
                           const uint8_t* address)
    : m_file(file), m_data(ACSRawData::ReferenceChunk(data, length, ACSChunkRef())), m_format(format),
      m_dataAddress(address ? address : data) {
  m_file->AddReference();
}

TDBDataChunk::TDBDataChunk(TDBBinaryFile* file, int format, const ACSRawData& value, const uint8_t* address)
    : m_file(file), m_data(value), m_format(format), m_dataAddress(address) {
  m_file->AddReference();
}

TDBDataChunk::~TDBDataChunk() {
  // Dropped before the release, while the file its bytes may lie in is still held.
  m_data = ACSRawData();
  m_file->Release();
}
