/*
 * Resolves a link, as found in a page or redirect, against the address it came from. Split cuts
 * the text into parts, and ResolveURIReference then either builds a whole new address, when a
 * scheme or server is given, or keeps the base's server and replaces path and query. Dot segments
 * are removed from paths taken from the reference. Parts are copied into the fixed arrays of a URI
 * only if they fit; otherwise the call fails and the result stays cleared.
 */
#include "URIReference.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// A reference split as RFC 3986 appendix B splits it; "has" tells a part that is absent
// from one that is present and empty.
struct Reference {
  bool hasScheme = false;
  std::string scheme;
  bool hasAuthority = false;
  std::string authority;
  std::string path;
  bool hasQuery = false;
  std::string query;  // its leading '?' included
};

Reference Split(const char* text) {
  Reference reference;
  std::string rest(text ? text : "");
  const size_t fragment = rest.find('#');
  if (fragment != std::string::npos) rest.erase(fragment);
  // A scheme is a letter, then letters, digits, '+', '-' or '.', then ':'.
  const size_t colon = rest.find(':');
  // A colon after the first '/' or '?' belongs to the path or query: "a/b:c" has no scheme.
  // Without either character find_first_of gives npos, the largest size_t, so "mailto:x" passes.
  if (colon != std::string::npos && colon > 0 && colon < rest.find_first_of("/?") &&
      std::isalpha(static_cast<unsigned char>(rest[0]))) {
    bool valid = true;
    for (size_t i = 1; i < colon; ++i) {
      const unsigned char c = static_cast<unsigned char>(rest[i]);
      valid = valid && (std::isalnum(c) || c == '+' || c == '-' || c == '.');
    }
    if (valid) {
      reference.hasScheme = true;
      reference.scheme = rest.substr(0, colon);
      rest.erase(0, colon + 1);
    }
  }
  // For "//host/a?b" the search from index 2 stops at 6, giving the authority "host" and leaving
  // "/a?b" for the path and query.
  if (rest.compare(0, 2, "//") == 0) {
    const size_t end = rest.find_first_of("/?", 2);
    reference.hasAuthority = true;
    reference.authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    rest.erase(0, end == std::string::npos ? rest.size() : end);
  }
  const size_t question = rest.find('?');
  reference.path = rest.substr(0, question);
  if (question != std::string::npos) {
    reference.hasQuery = true;
    reference.query = rest.substr(question);
  }
  return reference;
}

// Drops the last segment of out, with the '/' before it.
void PopSegment(std::string& out) {
  const size_t slash = out.rfind('/');
  out.erase(slash == std::string::npos ? 0 : slash);
}

bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

// N counts the terminating zero, so at most N - 1 characters fit. On failure the array is left
// untouched; nothing is truncated.
template <size_t N>
bool Fits(char (&part)[N], const std::string& text) {
  if (text.size() >= N) return false;
  std::memcpy(part, text.c_str(), text.size() + 1);
  return true;
}

// The path with its "." and ".." segments removed (RFC 3986 section 5.2.4).
std::string RemoveDotSegments(const std::string& path) {
  // Each pass shortens in, so the loop ends. For "/a/b/../c", out grows to "/a/b"; "/../c" then
  // becomes "/c" and drops "/b", which gives "/a/c". A ".." with nothing left to drop is simply
  // lost.
  std::string in = path;
  std::string out;
  while (!in.empty()) {
    if (StartsWith(in, "../")) {
      in.erase(0, 3);
    } else if (StartsWith(in, "./")) {
      in.erase(0, 2);
    } else if (StartsWith(in, "/./")) {
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (StartsWith(in, "/../")) {
      in.erase(0, 3);
      PopSegment(out);
    } else if (in == "/..") {
      in = "/";
      PopSegment(out);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      // The search starts at 1 to skip the segment's own leading '/', so the slash moves to out
      // along with its segment.
      const size_t end = in.find('/', 1);
      const size_t length = end == std::string::npos ? in.size() : end;
      out += in.substr(0, length);
      in.erase(0, length);
    }
  }
  return out;
}

}  // namespace

// The result is cleared before base is read, so the two must be different objects.
bool ResolveURIReference(const URI& base, const char* reference, URI& result) {
  result.Clear();
  // Line breaks are refused because they end a line in an HTTP request.
  if (reference && std::strpbrk(reference, "\r\n")) return false;
  const Reference r = Split(reference);
  const std::string baseScheme = base.scheme[0] ? base.scheme : "http";

  if (r.hasScheme || r.hasAuthority) {
    const std::string scheme = r.hasScheme ? r.scheme : baseScheme;
    if (!r.hasAuthority) {
      // An address of another kind without a server ("mailto:x"): kept as it is, with no host.
      URI other;
      if (!Fits(other.scheme, scheme) || !Fits(other.path, RemoveDotSegments(r.path)) || !Fits(other.query, r.query))
        return false;
      result = other;
      return true;
    }
    const std::string text = scheme + "://" + r.authority + RemoveDotSegments(r.path) + r.query;
    if (!result.Set(text.c_str())) {
      result.Clear();
      return false;
    }
    return true;
  }

  // The same server as base: only the path and query change.
  std::string path;
  std::string query;
  // An empty path keeps the base's path: "?p=2" changes only the query, while "" or "#top" keeps
  // the query as well.
  if (r.path.empty()) {
    path = base.path;
    query = r.hasQuery ? r.query : std::string(base.query);
  } else {
    if (r.path[0] == '/') {
      path = RemoveDotSegments(r.path);
    } else {
      std::string merged;
      // A base with a server but no path has no slash to merge at, so "a" becomes "/a".
      if (base.host[0] && !base.path[0]) {
        merged = "/" + r.path;
      } else {
        const char* slash = std::strrchr(base.path, '/');
        // Keeps the base path up to its last slash: "/docs/index.html" with "../img/x.png" gives
        // "/docs/../img/x.png", then "/img/x.png".
        merged = std::string(base.path, slash ? static_cast<size_t>(slash - base.path + 1) : 0) + r.path;
      }
      path = RemoveDotSegments(merged);
    }
    // With a path of its own, the reference never inherits the base's query.
    query = r.query;
  }
  // The copy carries over scheme, host and the rest of base, and result is assigned only after
  // both parts fit.
  URI resolved = base;
  if (!Fits(resolved.path, path) || !Fits(resolved.query, query)) return false;
  result = resolved;
  return true;
}
