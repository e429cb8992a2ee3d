#include "HTTPConnection.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "LocalFile.h"
#include "NetworkLog.h"
#include "brov/base/AnsiString.h"
#include "brov/base/DynamicBuffer.h"
#include "tags/TagContainer.h"
#include "text/TextCompare.h"
#include "values/VersionData.h"

namespace {

constexpr int kHeaderLineSize = 512;
// Bytes of chunk extensions skipped before a chunk-size line counts as broken.
constexpr int kMaxChunkLineSkip = 64 * 1024;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// A name that goes between quotes in a part's head.
bool IsSafePartName(const char* name) { return name && !std::strpbrk(name, "\r\n\""); }

void Append(Brov::DynamicBuffer& body, const char* text) {
  body.Write(text, 1, static_cast<uint32_t>(std::strlen(text)));
}

void AppendFormat(Brov::DynamicBuffer& body, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(Brov::DynamicBuffer& body, const char* format, ...) {
  Brov::AnsiString text;
  va_list args;
  va_start(args, format);
  text.Add(format, args);
  va_end(args);
  body.Write(text.Text(), 1, text.Length());
}

const char* Text(const Brov::PString& text) { return text.Text() ? text.Text() : ""; }

bool HasLineBreak(const char* text) { return text && std::strpbrk(text, "\r\n"); }

}  // namespace

HTTPConnection::~HTTPConnection() = default;

bool HTTPConnection::CanRequest() const {
  return m_transport && m_transport->GetError() == NetTransport::kErrorNone;
}

bool HTTPConnection::HeadTextsAreSafe(const char* target) const {
  // Checked before the first line goes out, so a refused request leaves nothing half sent.
  bool safe = !HasLineBreak(target) && !HasLineBreak(m_host);
  for (int i = 0; i < m_cookieCount; ++i) safe = safe && !HasLineBreak(m_names[i]) && !HasLineBreak(m_values[i]);
  if (!safe) NetworkLog("HTTPConnection> refused a request whose head would hold a line break");
  return safe;
}

bool HTTPConnection::SendCookieLine() {
  if (m_cookieCount == 0) return true;
  Brov::AnsiString line("Cookie: ");
  for (int i = 0; i < m_cookieCount; ++i) line.Addf("%s%s=%s", i ? ";" : "", m_names[i], m_values[i]);
  return Send("%s\r\n", line.Text());
}

bool HTTPConnection::RequestGET(const char* scheme, const char* format, ...) {
  if (!CanRequest()) return false;
  Brov::AnsiString target;
  va_list args;
  va_start(args, format);
  target.Add(format, args);
  va_end(args);
  std::snprintf(m_requestTarget, sizeof m_requestTarget, "%s", target.Text());
  if (!HeadTextsAreSafe(target.Text())) return false;

  bool ok;
  if (scheme && *scheme) {
    const char* written = CompareTextNoCase(scheme, "https") == 0 ? "http" : scheme;
    Brov::AnsiString address;
    address.Setf("%s://%s%s", written, m_host, target.Text());
    NetworkLog("HTTPConnection::RequestGET> GET %s HTTP/1.1", NetworkLogSafeTarget(address.Text()).c_str());
    ok = Send("GET %s://%s%s HTTP/1.1\r\n", written, m_host, target.Text());
  } else {
    NetworkLog("HTTPConnection::RequestGET> GET %s HTTP/1.1", NetworkLogSafeTarget(target.Text()).c_str());
    ok = Send("GET %s HTTP/1.1\r\n", target.Text());
  }
  const char* product = YWGetProductName().Text();
  const int build = YWGetProductBuildNumber();
  ok = ok && Send("User-Agent: %s/%d (QRL) %s/%d\r\n", product, build, product, build) &&
       Send("Host: %s\r\n", m_host) && Send("Proxy-Connection: Keep-Alive\r\n") &&
       Send("Connection: Keep-Alive\r\n") && SendCookieLine() && Send("\r\n");
  m_bytesReceived.store(0);
  m_contentLength = 0;
  if (!ok) NetworkLog("HTTPConnection::RequestGET> there was an error requesting the get");
  return ok;
}

bool HTTPConnection::RequestPOST(const char* /*scheme*/, const char* target, const TagContainer& container) {
  if (!CanRequest()) return false;
  if (!target) target = "";
  std::snprintf(m_requestTarget, sizeof m_requestTarget, "%s", target);
  if (!HeadTextsAreSafe(target)) return false;

  // The body first: a part name that could break out of its quotes refuses the request.
  Brov::DynamicBuffer body(512);
  const int count = container.GetSubTagCount();
  for (int i = 0; i < count; ++i) {
    const Brov::PString name = container.GetSubTagName(i);
    if (!IsSafePartName(Text(name))) {
      NetworkLog("HTTPConnection::RequestPOST> refused the part name '%s'", Text(name));
      return false;
    }
    if (container.GetSubTagFormat(name) == ACSFormatSoup) {
      const TagContainer part = container.GetSubContainerAt(i);
      const Brov::PString fileName = part.GetString("filename");
      if (!IsSafePartName(Text(fileName))) {
        NetworkLog("HTTPConnection::RequestPOST> refused the file name '%s'", Text(fileName));
        return false;
      }
      const ACSRawData data = part.GetRawData("filedata");
      AppendFormat(body, "--%s\r\n", kBoundary);
      AppendFormat(body, "content-disposition: form-data; name=\"%s\"; filename=\"%s\"\r\n", Text(name),
                   Text(fileName));
      Append(body, "Content-type: application/binary\r\n");
      Append(body, "Content-Transfer-Encoding: binary\r\n");
      AppendFormat(body, "Content-Length: %u\r\n", data.GetLength());
      Append(body, "\r\n");
      if (data.GetLength()) body.Write(data.GetData(), 1, data.GetLength());
      Append(body, "\r\n");
    } else {
      AppendFormat(body, "--%s\r\n", kBoundary);
      AppendFormat(body, "content-disposition: form-data; name=\"%s\"\r\n", Text(name));
      Append(body, "\r\n");
      AppendFormat(body, "%s\r\n", Text(container.GetString(name)));
    }
  }
  AppendFormat(body, "--%s--\r\n", kBoundary);

  NetworkLog("HTTPConnection::RequestPOST> POST %s HTTP/1.1", NetworkLogSafeTarget(target).c_str());
  const char* product = YWGetProductName().Text();
  const int build = YWGetProductBuildNumber();
  const int length = static_cast<int>(body.GetSize());
  bool ok = Send("POST %s HTTP/1.1\r\n", target) &&
            Send("User-Agent: %s/%d (QRL) %s/%d\r\n", product, build, product, build) &&
            Send("Host: %s\r\n", m_host) && Send("Connection: Close\r\n") &&
            Send("Content-type: multipart/form-data, boundary=%s\r\n", kBoundary) && SendCookieLine() &&
            Send("Content-length: %i\r\n", length) && Send("\r\n") &&
            m_transport->NCSend(body.GetData(), length) == length;
  m_bytesReceived.store(0);
  m_contentLength = 0;
  if (!ok) NetworkLog("HTTPConnection::RequestPOST> there was an error requesting the post");
  return ok;
}

bool HTTPConnection::ReadHeader() {
  m_totalSize.store(0);
  m_statusClass = kStatusError;
  // What the last reply said about its body must not stay for this one.
  m_contentLength = 0;
  m_hasContentLength = false;
  m_transferEncoding = "";
  m_location = "";
  char line[kHeaderLineSize];
  if (!ReadLine(line, sizeof line)) {
    NetworkLog("HTTPConnection::ReadHeader> there was no data");
    m_statusClass = kStatusNoData;
    return false;
  }
  bool lengthTooLarge = false;
  // A peer that never ends its head must not keep the connection reading.
  HeadLimit limit(*this);
  do {
    if (!limit.Count()) break;
    if (WildcardCompare(line, "HTTP/?.? 2?? ", true)) {
      m_statusClass = kStatusSuccess;
    } else if (WildcardCompare(line, "HTTP/?.? 3?? ", true)) {
      m_statusClass = kStatusRedirect;
    } else if (WildcardCompare(line, "HTTP/?.? 4?? ", true)) {
      NetworkLog("HTTPConnection::ReadHeader> - HTTP Server notified client error: '%s'", line);
      m_statusClass = kStatusError;
    } else if (WildcardCompare(line, "HTTP/?.? 5?? ", true)) {
      NetworkLog("HTTPConnection::ReadHeader> - HTTP Server notified server error: '%s'", line);
      m_statusClass = kStatusError;
    } else if (WildcardCompare(line, "Set-Cookie: ", true)) {
      const char* text = line + 12;
      const char* equals = std::strchr(text, '=');
      if (equals) {
        char name[kNameSize];
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(equals - text), text);
        const char* value = equals + 1;
        const char* end = std::strchr(value, ';');
        char cut[kValueSize];
        std::snprintf(cut, sizeof cut, "%.*s", static_cast<int>(end ? end - value : std::strlen(value)), value);
        SetCookie(name, cut);
      }
    } else if (WildcardCompare(line, "Location: ", true)) {
      m_location = line + 10;
    } else if (WildcardCompare(line, "Transfer-Encoding: ", true)) {
      m_transferEncoding = line + 19;
    } else if (WildcardCompare(line, "Content-Length: ", true)) {
      uint64_t length = 0;
      const char* digits = line + 16;
      const char* p = digits;
      for (; *p >= '0' && *p <= '9'; ++p) {
        length = length * 10 + static_cast<uint64_t>(*p - '0');
        if (length > UINT32_MAX) {
          lengthTooLarge = true;
          break;
        }
      }
      // A value without a digit counts as no length at all.
      if (p != digits) {
        m_contentLength = static_cast<uint32_t>(length);
        m_hasContentLength = true;
        m_totalSize.store(m_contentLength);
      }
    } else if (WildcardCompare(line, "Proxy-Connection: close", true) ||
               WildcardCompare(line, "Connection: close", true)) {
      m_close = true;
    }
  } while (ReadLine(line, sizeof line));
  const bool broken = m_transport && m_transport->GetError() != NetTransport::kErrorNone;
  // A head cut off by an error or a cap has no line end to take (and peeking for one could
  // wait on a peer that sends nothing more).
  if (broken) {
    m_lastLineEnd = 0;
  } else {
    ConsumeLineEndPair();
  }
  if (lengthTooLarge || broken) {
    // A length beyond 32 bits, a head that broke off in a line too long to read, or one
    // longer than the caps.
    NetworkLog("HTTPConnection::ReadHeader> the reply's head cannot be read");
    m_statusClass = kStatusError;
    m_close = true;
  }
  return m_statusClass != kStatusError;
}

int HTTPConnection::ReadChunk(int fileDescriptor) {
  // The size line: a hexadecimal number, blanks, extensions after ';', the line end. A line
  // without a number is broken framing, never the last chunk: taking it for one would end a
  // body half way as if it were whole.
  char c;
  if (!ReadByte(c)) return -1;
  if (!IsHexDigit(c)) return BrokenChunk("a chunk-size line without a size");
  uint64_t size = 0;
  while (IsHexDigit(c)) {
    size = size * 16 + static_cast<uint64_t>(HexValue(c));
    if (size > INT32_MAX) return BrokenChunk("a chunk size beyond 31 bits");
    if (!ReadByte(c)) return -1;
  }
  while (c == ' ' || c == '\t') {
    if (!ReadByte(c)) return -1;
  }
  if (c == ';') {
    // Chunk extensions are skipped.
    for (int skipped = 0; c != '\r' && c != '\n'; ++skipped) {
      if (skipped > kMaxChunkLineSkip) return BrokenChunk("chunk extensions that do not end");
      if (!ReadByte(c)) return -1;
    }
  }
  const int sizeLineEnd = ReadLineEnd(c);
  if (sizeLineEnd <= 0) return sizeLineEnd < 0 ? BrokenChunk("text after a chunk size") : -1;
  if (size == 0) return 0;
  if (size > UINT32_MAX - m_bytesReceived.load()) {
    // The count of a transfer is 32 bits; the rest of the body stays unread.
    NetworkLog("HTTPConnection::ReadChunk> the body is longer than a transfer can count");
    m_close = true;
    return -1;
  }
  // The data goes to the file as it arrives, counted for progress as it lands.
  for (uint64_t left = size; left > 0;) {
    const int got = ReadBodyBlock(fileDescriptor, left < kBodyBlock ? static_cast<int>(left) : kBodyBlock);
    if (got <= 0) return -1;
    left -= static_cast<uint64_t>(got);
  }
  // The data ends with its own line end; anything else means the size was wrong.
  if (!ReadByte(c)) return -1;
  const int dataLineEnd = ReadLineEnd(c);
  if (dataLineEnd <= 0) return dataLineEnd < 0 ? BrokenChunk("chunk data longer than its size") : -1;
  return static_cast<int>(size);
}

int HTTPConnection::ReadLineEnd(char c) {
  if (c == '\r' && !ReadByte(c)) return 0;
  return c == '\n' ? 1 : -1;
}

int HTTPConnection::ReadBodyBlock(int fileDescriptor, int want) {
  if (!m_block) m_block = std::make_unique_for_overwrite<char[]>(kBodyBlock);
  const int got = m_transport->Read(m_block.get(), want);
  if (got <= 0) return got;
  if (!WriteLocalFile(fileDescriptor, m_block.get(), static_cast<size_t>(got))) return -1;
  m_bytesReceived.fetch_add(static_cast<uint32_t>(got));
  return got;
}

int HTTPConnection::BrokenChunk(const char* what) {
  NetworkLog("HTTPConnection::ReadChunk> %s", what);
  if (m_transport) m_transport->SetErrorIfNone(NetTransport::kErrorReceive);
  m_close = true;
  return -1;
}

bool HTTPConnection::ReadBody(const char* localPath) {
  if (!CanRequest()) return false;
  const int file = OpenLocalFile(localPath, false);
  if (file < 0) {
    NetworkLog("HTTPConnection::ReadBody> Unable to open output file for writing");
    return false;
  }
  bool ok = true;
  if (CompareTextNoCase(m_transferEncoding, "chunked") == 0) {
    for (;;) {
      const int size = ReadChunk(file);
      if (size < 0) {
        ok = false;
        break;
      }
      if (size == 0) break;
    }
    if (ok) {
      // The last chunk's line has been read whole; the trailer follows, up to an empty line.
      m_lastLineEnd = 0;
      char line[kHeaderLineSize];
      HeadLimit limit(*this);
      while (ReadLine(line, sizeof line) && limit.Count()) {
      }
      ok = m_transport->GetError() == NetTransport::kErrorNone;
      if (ok) {
        ConsumeLineEndPair();
      } else {
        m_close = true;
      }
    }
  } else if (!m_hasContentLength) {
    // No length: the body ends when the server closes the connection. A length of 0 is an
    // empty body: waiting for a close there would hold a kept connection until its time-out.
    for (;;) {
      // Never more than the 32-bit count can take: a longer body fails.
      const uint32_t room = UINT32_MAX - m_bytesReceived.load();
      if (room == 0) {
        char probe;
        ok = m_transport->Read(&probe, 1) == 0;
        break;
      }
      const int got = ReadBodyBlock(file, room < kBodyBlock ? static_cast<int>(room) : kBodyBlock);
      if (got <= 0) {
        ok = got == 0;
        break;
      }
    }
  } else {
    // A counted body stops at its length, so the connection can carry the next request.
    while (m_bytesReceived.load() < m_contentLength) {
      const uint32_t left = m_contentLength - m_bytesReceived.load();
      if (ReadBodyBlock(file, left < kBodyBlock ? static_cast<int>(left) : kBodyBlock) <= 0) break;
    }
    ok = m_bytesReceived.load() == m_contentLength;
  }
  CloseLocalFile(file);
  ok = ok && m_bytesReceived.load() != 0;
  if (!ok) NetworkLog("HTTPConnection::ReadBody> there was an error reading the body");
  return ok;
}

bool HTTPConnection::IsAlive() {
  if (!m_close) {
    Send("\r\n");
    if (!Send("\r\n")) m_close = true;
  }
  return !m_close;
}
