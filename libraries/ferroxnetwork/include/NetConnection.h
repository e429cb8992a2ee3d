#pragma once
// NetConnection: the line layer shared by the FTP and HTTP clients. It owns one transport,
// sends command lines, reads reply lines and counts the bytes of the current transfer, which
// another thread may read to show progress or end with Abort.
#include <atomic>
#include <cstdint>

#include "NetTransport.h"
#include "brov/base/SyncObject.h"

class NetConnection {
 public:
  // Longest line ReadLine reads; a longer one fails the read.
  static constexpr int kMaxLineLength = 64 * 1024;
  // Most lines and bytes one reply head (an HTTP head or trailer, an FTP multi-line reply)
  // may hold; a peer that sends more fails the read with the receive error.
  static constexpr int kMaxHeadLines = 200;
  static constexpr int kMaxHeadBytes = 256 * 1024;

  NetConnection() = default;
  explicit NetConnection(NetTransport* transport) : m_transport(transport) {}
  NetConnection(const NetConnection&) = delete;
  NetConnection& operator=(const NetConnection&) = delete;

  // Closes the transport (from any thread); blocked reads end at once.
  virtual void Abort();
  virtual ~NetConnection();

  // Takes the transport as this connection's own, destroying one held before.
  void AttachTransport(NetTransport* transport);
  NetTransport* GetTransport() const { return m_transport; }

  // Formats one command and sends it whole. Refused (false, nothing sent) when the text holds
  // a CR or LF other than its closing "\r\n".
  bool Send(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Reads one line into buffer (size bytes, always terminated; longer lines are cut but read
  // to their end). True for a line with characters, also one cut off by the end of the
  // stream; false for an empty line, the end of the stream, or a line over kMaxLineLength
  // (which sets the transport's receive error). CR LF and LF CR count as one line end.
  bool ReadLine(char* buffer, int size);

  // Body bytes of the current transfer and the size the server announced (0: none).
  uint32_t GetBytesReceived() const { return m_bytesReceived.load(); }
  uint32_t GetTotalSize() const { return m_totalSize.load(); }

 protected:
  // Reads exactly one byte; false when the transport gave none.
  bool ReadByte(char& c);
  // After a line that ended with CR, takes the LF that follows it, so the next bytes of the
  // stream are the first after the line end.
  void ConsumeLineEndPair();

  // Counts the line ReadLine just read against the caps of one reply head. False, with the
  // transport's receive error set, once the head holds more than they allow.
  class HeadLimit {
   public:
    explicit HeadLimit(NetConnection& connection) : m_connection(connection) {}
    bool Count();

   private:
    NetConnection& m_connection;
    int m_lines = 0;
    int m_bytes = 0;
  };

  NetTransport* m_transport = nullptr;
  Brov::CriticalSection m_lock;
  std::atomic<uint32_t> m_bytesReceived{0};
  std::atomic<uint32_t> m_totalSize{0};
  char m_lastLineEnd = 0;
  // Characters of the last line ReadLine read, those cut off included.
  int m_lastLineLength = 0;
};
