/*
 * Small writes gather in memory and go out at tracked offsets, so the descriptor's own position
 * plays no part. Once a failure is noted, nothing more is written. Finish must run before the
 * descriptor is closed, since the destructor sends nothing.
 */
#include "FileDescriptorStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

FileDescriptorStream::FileDescriptorStream(int fd) : m_fd(fd), m_gather(new uint8_t[kGatherSize]) {}

FileDescriptorStream::~FileDescriptorStream() = default;

void FileDescriptorStream::WriteOut(const uint8_t* data, size_t count, uint64_t offset) {
  while (!m_failed && count > 0) {
    const ssize_t n = ::pwrite(m_fd, data, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too; retrying it could loop forever.
    if (n <= 0) {
      m_failed = true;
      break;
    }
    data += n;
    offset += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
}

void FileDescriptorStream::SendGathered() {
  if (m_gathered == 0) return;
  WriteOut(m_gather.get(), m_gathered, m_position);
  m_position += m_gathered;
  m_gathered = 0;
}

bool FileDescriptorStream::Finish() {
  SendGathered();
  return !m_failed && m_fd >= 0;
}

void FileDescriptorStream::Clear() {
  m_gathered = 0;
  m_position = m_length = 0;
  if (::ftruncate(m_fd, 0) != 0) m_failed = true;
}

uint32_t FileDescriptorStream::Tell() { return static_cast<uint32_t>(m_position + m_gathered); }

void FileDescriptorStream::HardWrite(const void* data, uint32_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (count >= kGatherSize) {
    // Gathered bytes come earlier in the file, and sending them moves m_position to where this
    // block starts.
    SendGathered();
    WriteOut(bytes, count, m_position);
    m_position += count;
  } else {
    if (m_gathered + count > kGatherSize) SendGathered();
    std::memcpy(m_gather.get() + m_gathered, bytes, count);
    m_gathered += count;
  }
  // Rewriting earlier bytes after a seek back must not shorten the length.
  m_length = std::max(m_length, m_position + m_gathered);
}

uint32_t FileDescriptorStream::HardRead(void*, uint32_t) { return 0; }

void FileDescriptorStream::HardSeek(int64_t offset, int origin) {
  SendGathered();
  int64_t to = offset;
  if (origin == 1) to = static_cast<int64_t>(m_position) + offset;
  // Origin 2 counts back from the end: length 100 and offset 10 give 90.
  if (origin == 2) to = static_cast<int64_t>(m_length) - offset;
  if (to < 0) {
    m_failed = true;
    return;
  }
  m_position = static_cast<uint64_t>(to);
}
