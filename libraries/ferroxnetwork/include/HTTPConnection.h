#pragma once
// HTTPConnection: an HTTP/1.1 client over one transport (plain or TLS): GET requests and
// multipart/form-data POST requests built from a tag container, the reply's head, and its
// body (chunked, counted or up to the close) written into a local file. Its cookie jar holds
// the host's cookies.
#include <cstdint>
#include <memory>

#include "HTTPCookieJar.h"
#include "NetConnection.h"
#include "brov/base/String.h"

class TagContainer;

class HTTPConnection : public NetConnection, public HTTPCookieJar {
 public:
  // Status classes of the last reply.
  static constexpr int kStatusSuccess = 0;
  static constexpr int kStatusRedirect = 1;
  static constexpr int kStatusError = 2;
  static constexpr int kStatusNoData = 3;

  static constexpr int kMaxTargetLength = 511;
  // Most body bytes taken from the transport at once: a read takes what has arrived, up to
  // this, so a fast body costs one read and one file write per block.
  static constexpr int kBodyBlock = 64 * 1024;
  // The boundary between the parts of a POST body.
  static constexpr const char* kBoundary = "1E3N2D4";

  HTTPConnection() = default;
  explicit HTTPConnection(NetTransport* transport) : NetConnection(transport) {}
  ~HTTPConnection() override;

  // Sends a GET request for the formatted target. With a scheme the request line carries
  // the absolute address on the jar's host ("https" written as "http"). Nothing happens
  // without a working transport. True when the whole request went out.
  bool RequestGET(const char* scheme, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Sends a POST request whose multipart body has one part per subtag of the container: a
  // sub-container is a file ("filename", "filedata"), any other subtag a field. Refused when
  // a part or file name holds CR, LF or '"'.
  bool RequestPOST(const char* scheme, const char* target, const TagContainer& container);
  // Reads the status line and headers; true for a success or a redirect.
  bool ReadHeader();
  // Writes the body into the file; true when it arrived whole and was not empty.
  bool ReadBody(const char* localPath);
  // Reads one chunk of a chunked body (its size line, its data and the line end after them)
  // into the open file, counting its data as received as it arrives; its size, 0 for the
  // last chunk (its size line read), -1 on failure (also for data beyond the 32-bit count,
  // which marks the connection for closing).
  // A size line without a hexadecimal number, or data that does not end where its size says,
  // is -1 with the receive error and the close flag.
  int ReadChunk(int fileDescriptor);
  // Liveness probe of a kept connection; false (and the close flag) when it failed.
  bool IsAlive();

  int GetStatusClass() const { return m_statusClass; }
  const char* GetRequestTarget() const { return m_requestTarget; }
  const Brov::String& GetLocation() const { return m_location; }
  uint32_t GetContentLength() const { return m_contentLength; }
  // Whether the last reply's head gave a Content-Length (0 included).
  bool HasContentLength() const { return m_hasContentLength; }
  const Brov::String& GetTransferEncoding() const { return m_transferEncoding; }
  bool GetCloseFlag() const { return m_close; }
  void SetCloseFlag(bool close) { m_close = close; }

 private:
  bool CanRequest() const;
  bool HeadTextsAreSafe(const char* target) const;
  bool SendCookieLine();
  // Takes the rest of the line end that c begins (CR LF or LF): 1 when it is one, -1 when it
  // is not, 0 when the stream ended inside it.
  int ReadLineEnd(char c);
  // Fails a chunked body whose framing is broken.
  int BrokenChunk(const char* what);
  // One read of up to want body bytes (at most kBodyBlock) into the file, counted as
  // received; the count, 0 at the end of the stream, -1 on a failed read or write.
  int ReadBodyBlock(int fileDescriptor, int want);

  int m_statusClass = kStatusSuccess;
  char m_requestTarget[kMaxTargetLength + 1] = {};
  Brov::String m_location;
  uint32_t m_contentLength = 0;
  bool m_hasContentLength = false;
  Brov::String m_transferEncoding;
  bool m_close = false;
  // The block bodies pass through, made at the first body and kept for the next.
  std::unique_ptr<char[]> m_block;
};
