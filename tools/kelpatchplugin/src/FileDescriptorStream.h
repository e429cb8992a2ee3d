#pragma once
// FileDescriptorStream: a write-only TStream over an open file descriptor, for writing a large
// file (the patched asset index) straight into its temporary file instead of into memory first.
// Writes gather in a buffer of 256 KiB and go out with positioned writes; a seek (the index
// writer's block sizes) sends the buffer first. A write the system takes short or refuses is
// remembered: Finish answers false and the file must not be put in place. The descriptor is
// the caller's to close.
#include <cstdint>
#include <memory>

#include "files/TStream.h"

class FileDescriptorStream : public TStream {
 public:
  static constexpr uint32_t kGatherSize = 256u << 10;

  explicit FileDescriptorStream(int fd);
  ~FileDescriptorStream() override;

  // Sends what is gathered; true when every byte written so far reached the file.
  bool Finish();

  // Empties the file and starts again at its beginning.
  void Clear() override;
  uint32_t Tell() override;
  bool IsOpen() override { return m_fd >= 0; }
  void HardWrite(const void* data, uint32_t count) override;
  // Nothing is read: the stream writes only.
  uint32_t HardRead(void* data, uint32_t count) override;
  void HardSeek(int64_t offset, int origin) override;
  bool HardEof() override { return true; }

 private:
  // Writes count bytes at offset whole, or marks the stream failed.
  void WriteOut(const uint8_t* data, size_t count, uint64_t offset);
  void SendGathered();

  int m_fd;
  std::unique_ptr<uint8_t[]> m_gather;
  uint32_t m_gathered = 0;   // bytes in m_gather
  uint64_t m_position = 0;   // where m_gather's first byte goes in the file
  uint64_t m_length = 0;     // the file's length as written so far
  bool m_failed = false;
};
