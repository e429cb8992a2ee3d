/*
 * Sends formatted commands and reads replies line by line over a transport it owns from
 * AttachTransport until it is replaced or the connection is destroyed. ReadLine leaves the line
 * end it met in m_lastLineEnd, from which the next ReadLine or ConsumeLineEndPair knows whether
 * half of a CR LF is still to come, and the line's length in m_lastLineLength, which HeadLimit
 * adds up.
 */
#include "NetConnection.h"

#include <cstdarg>
#include <cstring>

#include "NetworkLog.h"
#include "brov/base/AnsiString.h"
#include "brov/base/SyncLock.h"

NetConnection::~NetConnection() {
  if (m_transport) {
    Brov::SyncLock guard(&m_lock);
    m_transport->Close();
    delete m_transport;
    m_transport = nullptr;
  }
}

void NetConnection::Abort() {
  Brov::SyncLock guard(&m_lock);
  // Closed but not deleted: Send and the readers use m_transport without taking m_lock, so the
  // object must outlive an abort.
  if (m_transport) m_transport->Close();
}

void NetConnection::AttachTransport(NetTransport* transport) {
  Brov::SyncLock guard(&m_lock);
  if (m_transport && m_transport != transport) {
    m_transport->Close();
    delete m_transport;
  }
  m_transport = transport;
  // A line end remembered from the old stream would make ReadLine swallow the first one of the
  // new.
  m_lastLineEnd = 0;
}

bool NetConnection::Send(const char* format, ...) {
  if (!m_transport) return false;
  Brov::AnsiString text;
  va_list args;
  va_start(args, format);
  text.Add(format, args);
  va_end(args);
  const int length = static_cast<int>(text.Length());
  // Outside text must not add a line of its own to a command: only the closing CR LF may
  // break the line.
  const char* lineBreak = std::strpbrk(text.Text(), "\r\n");
  // The first break found must be the closing pair: "QUIT\r\n" has length 6 and its break at 4,
  // while "A\r\nB\r\n" has it at 1 and is refused.
  if (lineBreak && (lineBreak != text.Text() + length - 2 || lineBreak[0] != '\r' || lineBreak[1] != '\n')) {
    NetworkLog("NetConnection::Send> refused a command holding a line break");
    return false;
  }
  const int sent = m_transport->NCSend(text.Text(), length);
  if (sent != length) {
    NetworkLog("NetConnection::Send> NCSend returned %d (expected %d)", sent, length);
    return false;
  }
  return true;
}

bool NetConnection::ReadByte(char& c) { return m_transport && m_transport->Read(&c, 1) == 1; }

bool NetConnection::ReadLine(char* buffer, int size) {
  int count = 0;
  buffer[0] = 0;
  m_lastLineLength = 0;
  for (;;) {
    char c;
    const int received = m_transport ? m_transport->Read(&c, 1) : -1;
    if (received != 1) {
      m_lastLineLength = count;
      if (received < 0)
        NetworkLog("NetConnection::ReadLine> Connection failed with error during read attempt\n");
      buffer[count < size ? count : size - 1] = 0;
      return count > 0;
    }
    if (c == '\r' || c == '\n') {
      if (count > 0) {
        m_lastLineLength = count;
        m_lastLineEnd = c;
        buffer[count < size ? count : size - 1] = 0;
        return true;
      }
      // For "a\r\n\r\n" the first call returns "a" at CR; the second skips the LF, which clears
      // m_lastLineEnd, then meets CR here and reports the empty line as false.
      if (m_lastLineEnd == 0) {
        m_lastLineEnd = c;
        return false;
      }
      if (m_lastLineEnd != c) {
        // The second half of a CR LF or LF CR pair.
        m_lastLineEnd = 0;
        continue;
      }
      m_lastLineEnd = 0;
      return false;
    }
    // Bytes past the buffer are dropped but still counted, so m_lastLineLength is the full length.
    if (count < size - 1) buffer[count] = c;
    if (++count > kMaxLineLength) {
      NetworkLog("NetConnection::ReadLine> line longer than %d bytes", kMaxLineLength);
      buffer[size - 1] = 0;
      m_transport->SetErrorIfNone(NetTransport::kErrorReceive);
      return false;
    }
  }
}

bool NetConnection::HeadLimit::Count() {
  ++m_lines;
  // The line end counts as one byte.
  m_bytes += m_connection.m_lastLineLength + 1;
  if (m_lines <= kMaxHeadLines && m_bytes <= kMaxHeadBytes) return true;
  NetworkLog("NetConnection> a reply head longer than %d lines or %d bytes", kMaxHeadLines, kMaxHeadBytes);
  if (m_connection.m_transport) m_connection.m_transport->SetErrorIfNone(NetTransport::kErrorReceive);
  return false;
}

void NetConnection::ConsumeLineEndPair() {
  if (m_lastLineEnd == '\r' && m_transport) {
    char c;
    // Peeked first, so that a byte belonging to the body stays unread.
    if (m_transport->Peek(&c, 1) == 1 && c == '\n') m_transport->Read(&c, 1);
  }
  m_lastLineEnd = 0;
}
