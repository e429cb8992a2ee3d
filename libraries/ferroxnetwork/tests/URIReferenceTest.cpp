// Redirect locations read at the address that answered them: relative paths, dot segments,
// queries, other servers and other schemes, and addresses too long for a URI.
#include "URIReference.h"

#include <string>

#include "gtest/gtest.h"

namespace {

URI Parse(const char* text) {
  URI uri;
  uri.Set(text);
  return uri;
}

std::string Resolve(const char* base, const char* reference) {
  URI result;
  if (!ResolveURIReference(Parse(base), reference, result)) return "<refused>";
  return result.GetString().Text();
}

}  // namespace

TEST(URIReference, ResolvesReferencesAgainstTheirBase) {
  struct Case {
    const char* base;
    std::string reference;
    const char* expected;
  };
  const Case cases[] = {
      {"http://h:81/dir/x", "other.txt", "http://h:81/dir/other.txt"},
      {"http://h/dir/x?q=1", "other.txt", "http://h/dir/other.txt"},
      {"http://h", "other.txt", "http://h/other.txt"},
      {"ftp://user:pw@h/pub/a/f.bin", "../g.bin", "ftp://user:pw@h/pub/g.bin"},
      // The examples of RFC 3986 section 5.4.
      {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
      {"http://a/b/c/d;p?q", "/g", "http://a/g"},
      {"http://a/b/c/d;p?q", "//g", "http://g"},
      {"http://a/b/c/d;p?q", "//g:8080/p?x", "http://g:8080/p?x"},
      {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
      {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
      {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q"},
      {"http://a/b/c/d;p?q", "g?y#s", "http://a/b/c/g?y"},
      {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
      {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
      {"http://a/b/c/d;p?q", "..", "http://a/b/"},
      {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "../..", "http://a/"},
      {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
      {"http://a/b/c/d;p?q", "/../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
      {"http://a/b/c/d;p?q", "..g", "http://a/b/c/..g"},
      {"http://a/b/c/d;p?q", "./../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "g/./h", "http://a/b/c/g/h"},
      {"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
      {"http://a/b/c/d;p?q", "g;x=1/../y", "http://a/b/c/y"},
      // Absolute addresses stand as they are (their dot segments removed).
      {"http://a/b", "https://other:8443/x/../y?z", "https://other:8443/y?z"},
      {"https://a/b", "http://a/c", "http://a/c"},
      // A line break never reaches a request; a path too long for a URI is not cut.
      {"http://a/b", "x\r\nHost: y", "<refused>"},
      {"http://a/b", "/" + std::string(300, 'p'), "<refused>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Resolve(c.base, c.reference.c_str()), c.expected) << c.base << " + " << c.reference;
  }
  // Another kind of address keeps no server of the base.
  URI mail;
  ASSERT_TRUE(ResolveURIReference(Parse("http://a/b"), "mailto:someone", mail));
  EXPECT_STREQ(mail.scheme, "mailto");
  EXPECT_STREQ(mail.host, "");
  EXPECT_STREQ(mail.path, "someone");
}
