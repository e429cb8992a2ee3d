/*
 * Keeps a host name and a fixed table of cookie names and values, cutting text that does not fit.
 * Slots below m_cookieCount are in use, and Copy carries over those alone.
 */
#include "HTTPCookieJar.h"

#include <cstdio>
#include <cstring>

#include "text/TextCompare.h"

namespace {

void CopyCut(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

}  // namespace

HTTPCookieJar::HTTPCookieJar() {
  m_host[0] = 0;
  for (int i = 0; i < kMaxCookies; ++i) m_names[i][0] = m_values[i][0] = 0;
}

void HTTPCookieJar::Copy(const HTTPCookieJar& other) {
  if (&other == this) return;
  std::memcpy(m_host, other.m_host, sizeof m_host);
  m_cookieCount = other.m_cookieCount;
  for (int i = 0; i < m_cookieCount; ++i) {
    std::memcpy(m_names[i], other.m_names[i], sizeof m_names[i]);
    std::memcpy(m_values[i], other.m_values[i], sizeof m_values[i]);
  }
}

void HTTPCookieJar::SetHost(const char* host) { CopyCut(m_host, sizeof m_host, host); }

void HTTPCookieJar::SetCookie(const char* name, const char* value) {
  char cutName[kNameSize];
  // Cut before the search, so the name is compared in the form the slots hold; names that differ
  // only past the cut share a slot.
  CopyCut(cutName, sizeof cutName, name);
  int slot = -1;
  for (int i = 0; i < m_cookieCount; ++i)
    if (CompareTextNoCase(m_names[i], cutName) == 0) slot = i;
  if (slot < 0) {
    // A full jar still updates a name it holds, but drops a new one silently.
    if (m_cookieCount >= kMaxCookies) return;
    slot = m_cookieCount++;
  }
  std::memcpy(m_names[slot], cutName, sizeof cutName);
  CopyCut(m_values[slot], sizeof m_values[slot], value);
}
