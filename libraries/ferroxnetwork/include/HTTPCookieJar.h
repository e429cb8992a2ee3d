#pragma once
// HTTPCookieJar: the cookies of one host (at most four), which travel with every request to
// it. The download manager keeps jars by host so that a log-in's cookie reaches later
// requests.

class HTTPCookieJar {
 public:
  static constexpr int kMaxCookies = 4;
  static constexpr int kHostSize = 256;
  static constexpr int kNameSize = 32;
  static constexpr int kValueSize = 256;

  HTTPCookieJar();

  // Copies host and cookies from another jar.
  void Copy(const HTTPCookieJar& other);

  void SetHost(const char* host);
  const char* GetHost() const { return m_host; }
  int GetCookieCount() const { return m_cookieCount; }
  const char* GetCookieName(int i) const { return m_names[i]; }
  const char* GetCookieValue(int i) const { return m_values[i]; }
  // Stores a cookie: a known name (without case; the last one when several match) gets the
  // new name and value; a new one is added while fewer than four are held, else dropped.
  void SetCookie(const char* name, const char* value);
  void ClearCookies() { m_cookieCount = 0; }

 protected:
  char m_host[kHostSize];
  int m_cookieCount = 0;
  char m_names[kMaxCookies][kNameSize];
  char m_values[kMaxCookies][kValueSize];
};
