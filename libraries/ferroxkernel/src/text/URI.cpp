/*
 * Splits a URI into fixed-size character arrays, joins them again, and percent-escapes text. Set
 * clears everything and fills the parts from left to right; a part that is too long is cut and
 * makes the result false while parsing continues, but a line break or a port above 65535 leaves
 * the URI empty. The path keeps its leading '/' and the query its '?', so Build and
 * GetPathAndQuery join them without separators. A stored port of 0 counts as not given, and
 * GetPort then picks a default from the scheme.
 */
#include "text/URI.h"

#include <cstring>
#include <string>

#include "brov/base/CaseTables.h"
#include "brov/base/files/FilePath.h"

namespace {

// Copies [begin, end) into a part of size bytes; false when it had to be cut.
template <size_t N>
bool CopyPart(char (&part)[N], const char* begin, const char* end) {
  size_t n = static_cast<size_t>(end - begin);
  // Strictly less, because one byte of the part is needed for the terminator.
  const bool fits = n < N;
  if (!fits) n = N - 1;
  std::memcpy(part, begin, n);
  part[n] = 0;
  return fits;
}

// The first ':', '@', '/', '?' or '#' from p, or the end.
const char* ScanDelimiter(const char* p) {
  while (*p && *p != ':' && *p != '@' && *p != '/' && *p != '?' && *p != '#') ++p;
  return p;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Escapes every byte, letters included, high half first: 'A' becomes "%41". Reading through
// unsigned char keeps both digit indexes within 0 to 15 for bytes above 0x7F.
std::string EscapeAll(const char* text, const char* digits) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
    out += '%';
    out += digits[*p >> 4];
    out += digits[*p & 15];
  }
  return out;
}

}  // namespace

void URI::Clear() {
  // Emptying the first byte is enough, since the parts are read as zero-terminated strings and
  // later bytes are never compared.
  scheme[0] = user[0] = password[0] = host[0] = path[0] = query[0] = 0;
  port = 0;
}

bool URI::Set(const char* text) {
  Clear();
  if (!text) return true;
  // CR and LF would reach protocol commands and headers.
  if (std::strpbrk(text, "\r\n")) return false;
  bool whole = true;
  const char* start = text;
  const char* p = ScanDelimiter(start);
  // Only "://" makes the first word a scheme. In "host:80/x" start stays where it was, and the
  // word is taken as the host.
  if (*p == ':' && p[1] == '/' && p[2] == '/') {
    whole &= CopyPart(scheme, start, p);
    start = p + 3;
    p = ScanDelimiter(start);
  }
  const char* hostStart = start;
  const char* hostEnd = p;
  if (*p == ':' || *p == '@') {
    // The user part ends with the address part: an '@' in the path, query or fragment is data.
    const char* slash = std::strpbrk(p, "/?#");
    if (!slash) slash = p + std::strlen(p);
    const char* at = static_cast<const char*>(std::memchr(p, '@', static_cast<size_t>(slash - p)));
    if (at) {
      whole &= CopyPart(user, start, p);
      if (*p == '@') {
        hostStart = p + 1;
      } else {
        const char* q = ScanDelimiter(p + 1);
        if (*q == '@') {
          whole &= CopyPart(password, p + 1, q);
          hostStart = q + 1;
        } else {
          hostStart = p + 1;
        }
      }
      hostEnd = hostStart;
      while (*hostEnd && *hostEnd != ':' && *hostEnd != '/' && *hostEnd != '?' && *hostEnd != '#') ++hostEnd;
    }
  }
  whole &= CopyPart(host, hostStart, hostEnd);
  const char* rest = hostEnd;
  if (*rest == ':') {
    ++rest;
    int32_t value = 0;
    while (*rest >= '0' && *rest <= '9') {
      value = value * 10 + (*rest++ - '0');
      // Checked after each digit, so value never goes beyond 655359 and cannot overflow.
      if (value > 65535) {
        Clear();
        return false;
      }
    }
    port = value;
  }
  // The first '?' divides the remainder: "/a?b?c" gives path "/a" and query "?b?c". A fragment has
  // no part of its own and stays in whichever of the two it falls.
  const char* question = std::strchr(rest, '?');
  const char* pathEnd = question ? question : rest + std::strlen(rest);
  whole &= CopyPart(path, rest, pathEnd);
  if (question) whole &= CopyPart(query, question, question + std::strlen(question));
  return whole;
}

bool URI::Assign(const Brov::PString& text) {
  if (text.Length() == 0) {
    Clear();
    return true;
  }
  return Set(text.Text());
}

int URI::GetPort() const {
  if (port) return port;
  if (Brov::CompareTextIgnoreCase(scheme, "https") == 0) return 443;
  if (Brov::CompareTextIgnoreCase(scheme, "ftp") == 0) return 21;
  return 80;
}

void URI::Inherit(const URI& base) {
  if (!scheme[0]) std::memcpy(scheme, base.scheme, sizeof scheme);
  // User, password, host and port are taken as a group, so the base's credentials are never joined
  // to a host of this URI's own. Path and query are not inherited.
  if (!host[0]) {
    std::memcpy(user, base.user, sizeof user);
    std::memcpy(password, base.password, sizeof password);
    std::memcpy(host, base.host, sizeof host);
    port = base.port;
  }
}

// Parts are written as stored, without escaping. A missing scheme becomes "http", and a port
// appears only when one is stored. Without withPassword the user name still shows.
Brov::PString URI::Build(bool withPassword) const {
  Brov::PString text;
  text.Setf("%s://", scheme[0] ? scheme : "http");
  if (user[0] && password[0] && withPassword)
    text.Addf("%s:%s@", user, password);
  else if (user[0])
    text.Addf("%s@", user);
  if (port)
    text.Addf("%s:%d%s", host, port, path);
  else
    text.Addf("%s%s", host, path);
  if (query[0]) text.Addf("%s", query);
  return text;
}

Brov::PString URI::GetString() const { return Build(true); }

Brov::PString URI::GetDisplayString() const { return Build(false); }

Brov::PString URI::GetFileName() const { return Brov::PString(Brov::File::Path::GetFileName(path)); }

Brov::PString URI::GetPathAndQuery() const {
  Brov::PString text;
  text.Setf("%s%s", path, query);
  return text;
}

void URI::SetPath(const char* text) {
  if (!text) text = "";
  // strnlen looks at no more than the size of path, enough for CopyPart to see that longer text
  // must be cut. The cut is not reported, and the query stays as it was.
  CopyPart(path, text, text + strnlen(text, sizeof path));
}

bool URI::operator==(const URI& other) const {
  return std::strcmp(scheme, other.scheme) == 0 && std::strcmp(user, other.user) == 0 &&
         std::strcmp(password, other.password) == 0 && std::strcmp(host, other.host) == 0 && port == other.port &&
         std::strcmp(path, other.path) == 0 && std::strcmp(query, other.query) == 0;
}

Brov::String URIUnescape(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '%') {
      const int high = HexValue(p[1]);
      // The second digit is read only after the first proved to be one, so a '%' at the end never
      // leads past the terminator. "%41" becomes 'A', while "%4G" is copied unchanged.
      const int low = high >= 0 ? HexValue(p[2]) : -1;
      if (low >= 0) {
        out += static_cast<char>(high * 16 + low);
        p += 2;
        continue;
      }
    }
    out += *p;
  }
  return Brov::String(out.data(), static_cast<int>(out.size()));
}

Brov::PString URIEscapeAll(const char* text) {
  const std::string out = EscapeAll(text, "0123456789ABCDEF");
  return Brov::PString(out.c_str());
}

Brov::String URIEscapeAllLower(const Brov::PString& text) {
  const std::string out = EscapeAll(text.Text(), "0123456789abcdef");
  return Brov::String(out.data(), static_cast<int>(out.size()));
}
