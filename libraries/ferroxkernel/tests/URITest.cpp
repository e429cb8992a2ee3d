#include "text/URI.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(URI, ParsesParts) {
  struct Case {
    const char* text;
    const char *scheme, *user, *password, *host;
    int port;
    const char *path, *query;
  } cases[] = {
      {"user:pw@host:81/dir/file?x=1", "", "user", "pw", "host", 81, "/dir/file", "?x=1"},
      {"http://user:pw@host:81/dir/file?x=1", "http", "user", "pw", "host", 81, "/dir/file", "?x=1"},
      {"host/dir", "", "", "", "host", 0, "/dir", ""},
      {"http://host/a@b/c", "http", "", "", "host", 0, "/a@b/c", ""},
      {"http://host:8080/a@b", "http", "", "", "host", 8080, "/a@b", ""},
      {"ftp://anon@files.example:2121/pub", "ftp", "anon", "", "files.example", 2121, "/pub", ""},
      // An '@' after the address part belongs to the query or fragment, never names the host.
      {"http://example.com?@evil.org/x", "http", "", "", "example.com", 0, "", "?@evil.org/x"},
      {"http://example.com#f@evil.org", "http", "", "", "example.com", 0, "#f@evil.org", ""},
      {"http://example.com:80?@evil.org", "http", "", "", "example.com", 80, "", "?@evil.org"},
      {"http://u@good.org?@evil.org", "http", "u", "", "good.org", 0, "", "?@evil.org"},
      {"http://u:p@good.org#x@evil.org", "http", "u", "p", "good.org", 0, "#x@evil.org", ""},
      {"http://u:p@good.org:8?q@evil.org", "http", "u", "p", "good.org", 8, "", "?q@evil.org"},
  };
  for (const Case& c : cases) {
    URI u;
    EXPECT_TRUE(u.Set(c.text)) << c.text;
    EXPECT_STREQ(u.scheme, c.scheme) << c.text;
    EXPECT_STREQ(u.user, c.user) << c.text;
    EXPECT_STREQ(u.password, c.password) << c.text;
    EXPECT_STREQ(u.host, c.host) << c.text;
    EXPECT_EQ(u.port, c.port) << c.text;
    EXPECT_STREQ(u.path, c.path) << c.text;
    EXPECT_STREQ(u.query, c.query) << c.text;
  }
}

TEST(URI, PortsAndTextForms) {
  URI u;
  u.Set("https://secure.example/x");
  EXPECT_EQ(u.GetPort(), 443);
  EXPECT_STREQ(u.GetString().Text(), "https://secure.example/x");
  u.Set("ftp://files.example:2121/pub");
  EXPECT_EQ(u.GetPort(), 2121);
  EXPECT_STREQ(u.GetString().Text(), "ftp://files.example:2121/pub");
  u.Set("FTP://files.example/pub");
  EXPECT_EQ(u.GetPort(), 21);
  u.Set("host/dir");
  EXPECT_EQ(u.GetPort(), 80);
  EXPECT_FALSE(u.IsValid());
  EXPECT_STREQ(u.GetString().Text(), "http://host/dir");

  // The password goes on the wire but never into the display form.
  u.Set("http://me:secret@host/p?q=1");
  EXPECT_STREQ(u.GetString().Text(), "http://me:secret@host/p?q=1");
  EXPECT_STREQ(u.GetDisplayString().Text(), "http://me@host/p?q=1");
  EXPECT_EQ(std::string(u.GetDisplayString().Text()).find("secret"), std::string::npos);
  EXPECT_STREQ(u.GetPathAndQuery().Text(), "/p?q=1");
  u.SetPath("/dir/name.cdp");
  EXPECT_STREQ(u.GetFileName().Text(), "name.cdp");
}

TEST(URI, CutAndRefusedAddresses) {
  URI u;
  const std::string longHost(200, 'h');
  EXPECT_FALSE(u.Set(("http://" + longHost + "/p").c_str()));
  EXPECT_EQ(std::string(u.host), longHost.substr(0, 127));
  EXPECT_STREQ(u.path, "/p");

  for (const char* refused : {"http://host:65536/p", "http://host:99999999999999/p", "http://host/a\r\nHost: evil",
                              "http://host/a\nb"}) {
    u.Set("http://keep/x");
    EXPECT_FALSE(u.Set(refused)) << refused;
    EXPECT_EQ(u, URI()) << refused;
  }
  EXPECT_TRUE(u.Set("http://host:65535/p"));
  EXPECT_EQ(u.port, 65535);
  EXPECT_TRUE(u.Assign(Brov::PString()));
  EXPECT_EQ(u, URI());
}

TEST(URI, InheritAndCompare) {
  URI base, rel;
  base.Set("http://user@base.example:81/root");
  rel.Set("/only/path");
  rel.Inherit(base);
  EXPECT_STREQ(rel.scheme, "http");
  EXPECT_STREQ(rel.user, "user");
  EXPECT_STREQ(rel.host, "base.example");
  EXPECT_EQ(rel.port, 81);
  EXPECT_STREQ(rel.path, "/only/path");
  URI same;
  same.Set("http://user@base.example:81/only/path");
  EXPECT_TRUE(rel == same);
  same.SetPath("/Only/path");
  EXPECT_TRUE(rel != same);
}

TEST(URI, Escapes) {
  EXPECT_STREQ(URIUnescape("a%41%4g%").Text(), "aA%4g%");
  EXPECT_STREQ(URIUnescape("%2f%2F%zz").Text(), "//%zz");
  EXPECT_STREQ(URIEscapeAll("a /\xff").Text(), "%61%20%2F%FF");
  EXPECT_STREQ(URIEscapeAllLower(Brov::PString("a /\xff")).Text(), "%61%20%2f%ff");
  EXPECT_STREQ(URIEscapeAllLower(Brov::PString()).Text(), "");
}

}  // namespace
