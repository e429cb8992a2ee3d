#pragma once
// URI: a parsed web address with fixed-size parts (longer parts are cut to what a part holds)
// and a port, 0 when none was given.
#include <cstdint>

#include "brov/base/PString.h"
#include "brov/base/String.h"

class URI {
 public:
  char scheme[32];
  char user[64];
  char password[64];
  char host[128];
  int32_t port;
  char path[256];
  // The query, its leading '?' included.
  char query[512];

  URI() { Clear(); }
  void Clear();

  // Parses an address. False when a part was cut to fit, or when the address was refused (a
  // port above 65535, or a CR or LF anywhere): a refused address leaves the URI cleared.
  bool Set(const char* text);
  // The same from an interned text; an empty text leaves the URI cleared.
  bool Assign(const Brov::PString& text);

  // Scheme and host both given.
  bool IsValid() const { return scheme[0] && host[0]; }
  // The port given, else the scheme's default: "https" 443, "ftp" 21, others 80.
  int GetPort() const;
  // Fills an empty scheme from base; an empty host takes user, password, host and port.
  void Inherit(const URI& base);

  // The whole address, password included (for the wire only).
  Brov::PString GetString() const;
  // The address without the password, for log lines and windows.
  Brov::PString GetDisplayString() const;
  Brov::PString GetFileName() const;
  Brov::PString GetPathAndQuery() const;
  void SetPath(const char* text);

  bool operator==(const URI& other) const;
  bool operator!=(const URI& other) const { return !(*this == other); }

 private:
  Brov::PString Build(bool withPassword) const;
};

// "%" and two hex digits become that byte; any other '%' stays as it is.
Brov::String URIUnescape(const char* text);
// Every byte as "%XX" (upper-case hex).
Brov::PString URIEscapeAll(const char* text);
// Every byte as "%xx" (lower-case hex).
Brov::String URIEscapeAllLower(const Brov::PString& text);
