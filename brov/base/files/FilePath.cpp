/*
 * Edits, joins, compares and wildcard-matches paths held as text in a fixed buffer of kCapacity
 * bytes. Growth goes through Append and every new length through SetLength or MarkTooLong, which
 * keep length_ and the terminator in step. Text that does not fit empties the path and sets
 * tooLong_; additions then do nothing until Assign clears the flag, so a chain of edits can be
 * checked once at its end. Operations that may fail, such as MakeRelativeTo, work on local copies
 * and store the result last. Matching works on plain strings and leaves Path objects alone.
 */
#include "brov/base/files/FilePath.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "brov/base/CaseTables.h"
#include "platform/CodePage.h"
#include "platform/PathScan.h"

namespace Brov {

namespace {

// Separators are found by whole characters (platform/PathScan.h): the second byte of a
// double-byte character is never one, even when it is '\'. IsSep alone serves only where the
// byte starts a character (the first, or one after an ASCII byte).
inline bool IsSep(char c) { return c == '/' || c == '\\'; }

// A negative length counts as zero; the cast would otherwise turn it into a huge size.
inline std::string_view View(const char* s, int len) { return std::string_view(s, len > 0 ? static_cast<size_t>(len) : 0); }

// Position of the last separator in [0, len), or -1.
int LastSep(const char* s, int len) {
  const size_t at = platform::FindLastSeparator(View(s, len));
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Position of the first separator in [from, len), or len.
int NextSep(const char* s, int len, int from) {
  const size_t at = platform::FindSeparator(View(s, len), static_cast<size_t>(from));
  return at == std::string_view::npos ? len : static_cast<int>(at);
}

bool EndsWithSep(const char* s, int len) { return platform::EndsWithSeparator(View(s, len)); }

// Bytes of the character that starts at `s`.
inline int CharBytes(const char* s) { return static_cast<int>(platform::CharLength(std::string_view(s, s[0] ? 2 : 1), 0)); }

// Compares single bytes, so it serves for ':' and '.', not for separators, which need the
// whole-character search.
int LastOf(const char* s, int len, char c) {
  for (int i = len - 1; i >= 0; --i)
    if (s[i] == c) return i;
  return -1;
}

int FirstOf(const char* s, int len, char c) {
  for (int i = 0; i < len; ++i)
    if (s[i] == c) return i;
  return -1;
}

// Position of the start of the name: after the last '\', '/' or ':'.
int NameStart(const char* s, int len) {
  const size_t at = platform::FindLastCharOf(View(s, len), "\\/:");
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// Lengths can be compared first because lower-casing maps one byte to one byte.
bool EqualNoCase(const char* a, int alen, const char* b, int blen) {
  if (alen != blen) return false;
  for (int i = 0; i < alen; ++i)
    if (ToLowerChar(static_cast<unsigned char>(a[i])) != ToLowerChar(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// Reads at most n bytes, so a result of n means that no terminator was found within the limit.
// Null counts as empty.
size_t StringLengthN(const char* text, size_t n) {
  if (!text) return 0;
  size_t i = 0;
  while (i < n && text[i]) ++i;
  return i;
}

// --- storage -------------------------------------------------------------------------------

void File::Path::MarkTooLong() {
  tooLong_ = true;
  text_[0] = 0;
  length_ = 0;
}

// The text must not overlap text_: the first byte is cleared before the text is measured, and
// memcpy does the copy.
void File::Path::Assign(const char* text) {
  tooLong_ = false;
  length_ = 0;
  text_[0] = 0;
  if (!text) return;
  size_t n = StringLengthN(text, kCapacity);
  // The terminator takes one byte, so kCapacity - 1 bytes is the longest text that fits.
  if (n >= static_cast<size_t>(kCapacity)) {
    MarkTooLong();
    return;
  }
  std::memcpy(text_, text, n);
  SetLength(static_cast<int>(n));
}

// Needs n in [0, kCapacity - 1], as the terminator is written at n. The bytes before n must
// already be in place.
void File::Path::SetLength(int n) {
  length_ = n;
  text_[n] = 0;
}

// Adds all n bytes or none: on overflow the whole path is emptied instead of being cut to a
// different, valid-looking one. memmove lets the text come from this same buffer.
bool File::Path::Append(const char* text, int n) {
  if (tooLong_) return false;
  if (n <= 0) return true;
  if (length_ + n > kCapacity - 1) {
    MarkTooLong();
    return false;
  }
  std::memmove(text_ + length_, text, static_cast<size_t>(n));
  SetLength(length_ + n);
  return true;
}

// --- simple edits ----------------------------------------------------------------------------

void File::Path::ReplaceForwardSlashes() {
  for (int i = 0; i < length_; ++i)
    if (text_[i] == '/') text_[i] = '\\';
}

void File::Path::ToLower() {
  for (int i = 0; i < length_; ++i)
    text_[i] = static_cast<char>(ToLowerChar(static_cast<unsigned char>(text_[i])));
}

// An empty path becomes "/", while "c:" stays as it is, since a colon already ends a prefix.
void File::Path::AddSlash() {
  if (tooLong_) return;
  if (length_ > 0) {
    if (EndsWithSep(text_, length_) || text_[length_ - 1] == ':') return;
  }
  Append("/", 1);
}

void File::Path::DelSlash() {
  if (EndsWithSep(text_, length_)) SetLength(length_ - 1);
}

void File::Path::Add(const char* text) {
  if (!text) return;
  Append(text, static_cast<int>(StringLengthN(text, kCapacity)));
}

void File::Path::AddPath(const char* text) {
  AddPathN(text, text ? static_cast<int>(StringLengthN(text, kCapacity)) : 0);
}

// Puts one separator between the parts: "cfg" and "//a.txt" give "cfg/a.txt". An empty path takes
// the text unchanged, so "/a" keeps its leading separator. A null text still adds the separator to
// a path that is not empty.
void File::Path::AddPathN(const char* text, int n) {
  if (tooLong_) return;
  const bool wasEmpty = length_ == 0;
  if (!wasEmpty && !EndsWithSep(text_, length_) && !Append("/", 1)) return;
  if (!text) return;
  if (!wasEmpty) {
    while (n > 0 && IsSep(*text)) {
      ++text;
      --n;
    }
  }
  Append(text, static_cast<int>(StringLengthN(text, n > 0 ? static_cast<size_t>(n) : 0)));
}

// A colon after the last separator ends a prefix and is kept whatever dropSeparator says:
// "data:a.txt" becomes "data:". Otherwise "a/b.txt" becomes "a/", or "a" with dropSeparator, and a
// bare name leaves nothing.
void File::Path::DelName(bool dropSeparator) {
  int sep = LastSep(text_, length_);
  int colon = LastOf(text_, length_, ':');
  if (colon > sep) {
    SetLength(colon + 1);
  } else if (sep >= 0) {
    SetLength(dropSeparator ? sep : sep + 1);
  } else {
    SetLength(0);
  }
}

void File::Path::DelPath() {
  int start = NameStart(text_, length_);
  if (start == 0) return;
  std::memmove(text_, text_ + start, static_cast<size_t>(length_ - start));
  SetLength(length_ - start);
}

// Removes the name but keeps the folder and the extension: "a/b.txt" has start 2 and dot 1, and
// becomes "a/.txt". Without a dot the whole name goes.
void File::Path::DelFileName() {
  int start = NameStart(text_, length_);
  int dot = LastOf(text_ + start, length_ - start, '.');
  if (dot < 0) {
    SetLength(start);
    return;
  }
  Del(start, dot);
}

// A position outside the text is ignored; a count that runs past the end just cuts the text at
// pos.
void File::Path::Del(int pos, int count) {
  if (count <= 0 || pos < 0 || pos >= length_) return;
  if (pos + count >= length_) {
    SetLength(pos);
    return;
  }
  std::memmove(text_ + pos, text_ + pos + count, static_cast<size_t>(length_ - pos - count));
  SetLength(length_ - count);
}

// Answers a pointer into text_, so the next edit may change what it shows. Null means no dot in
// the name; "a." gives an empty string instead.
const char* File::Path::GetExt() const {
  int start = NameStart(text_, length_);
  int dot = LastOf(text_ + start, length_ - start, '.');
  return dot < 0 ? nullptr : text_ + start + dot + 1;
}

namespace {
// Position of the last of '.', '/', '\' when it is a '.', else -1.
int ExtDot(const char* s, int len) {
  const size_t at = platform::FindLastCharOf(View(s, len), ".\\/");
  // A separator found last means that the dot, if there is one, belongs to a folder: "v1.2/readme"
  // has no extension.
  return at != std::string_view::npos && s[at] == '.' ? static_cast<int>(at) : -1;
}
}  // namespace

// Null only removes the extension. The dot may be given or left out: "a.txt" with "bak" or ".bak"
// becomes "a.bak".
void File::Path::SetExt(const char* ext) {
  if (tooLong_) return;
  int dot = ExtDot(text_, length_);
  if (dot >= 0) SetLength(dot);
  if (!ext) return;
  if (*ext != '.') Append(".", 1);
  Add(ext);
}

bool File::Path::IsExt(const char* ext) const {
  if (!ext) return length_ == 0;
  int dot = ExtDot(text_, length_);
  if (dot < 0) return false;
  if (*ext == '.') ++ext;
  const char* mine = text_ + dot + 1;
  return EqualNoCase(mine, length_ - dot - 1, ext, static_cast<int>(std::strlen(ext)));
}

const char* File::Path::GetFileName(const char* path) {
  if (!path) return path;
  const size_t at = platform::FindLastCharOf(path, "\\/:");
  return at == std::string_view::npos ? path : path + at + 1;
}

const char* File::Path::SkipPrefix() const {
  int colon = FirstOf(text_, length_, ':');
  return colon < 0 ? text_ : text_ + colon + 1;
}

// --- component edits ------------------------------------------------------------------------

File::Path File::Path::ExtractFirstPath() {
  // Takes off the first component together with any prefix and one following separator:
  // "data:a/b/c.txt" answers "a" and leaves "b/c.txt". Taking the last component leaves the path
  // empty.
  Path first;
  int colon = FirstOf(text_, length_, ':');
  int i = colon < 0 ? 0 : colon + 1;
  while (i < length_ && IsSep(text_[i])) ++i;
  int end = NextSep(text_, length_, i);
  first.Append(text_ + i, end - i);
  int rest = end < length_ ? end + 1 : length_;
  std::memmove(text_, text_ + rest, static_cast<size_t>(length_ - rest));
  SetLength(length_ - rest);
  return first;
}

// Drops the folder right before the name: in "a/b/c.txt" last is 3 and prev is 1, so "c.txt" moves
// to 2 and gives "a/c.txt". A prefix is kept: "data:a/x" becomes "data:x".
void File::Path::PrevDir() {
  int last = LastSep(text_, length_);
  if (last < 0) return;
  // The last component moves to just after the separator before it.
  int prev = LastSep(text_, last);
  if (prev < 0) prev = FirstOf(text_, last, ':');
  int dst = prev + 1;  // 0 when there is neither
  int tail = length_ - (last + 1);
  std::memmove(text_ + dst, text_ + last + 1, static_cast<size_t>(tail));
  SetLength(dst + tail);
}

namespace {

// Root of a path as relative-path arithmetic sees it; answers its length.
int RootLength(const char* s, int len) {
  int colon = FirstOf(s, len, ':');
  if (colon >= 0) {
    // With no separator after the colon, the first component belongs to the root: "data:a/b" has
    // root "data:a/", length 7, while "c:/x" has root "c:".
    if (colon + 1 < len && !IsSep(s[colon + 1])) {
      const int sep = NextSep(s, len, colon + 1);
      return sep < len ? sep + 1 : len;
    }
    return colon + 1;
  }
  return (len > 0 && IsSep(s[0])) ? 1 : 0;
}

// Takes the next component off [pos, len): skips separators, answers start and length.
bool NextComponent(const char* s, int len, int& pos, int& start, int& clen) {
  while (pos < len && IsSep(s[pos])) ++pos;
  // On false, start and clen keep their old values. Runs of separators count as one, so "a//b" has
  // two components.
  if (pos >= len) return false;
  start = pos;
  pos = NextSep(s, len, pos);
  clen = pos - start;
  return true;
}

}  // namespace

// Treats this path as the base and replaces it with the way from there to path: "a/b/c" with
// "a/d/e.txt" becomes "../../d/e.txt". On false this path is unchanged.
bool File::Path::MakeRelativeTo(const char* path) {
  if (tooLong_) return false;
  Path base(text_);
  Path target(path);
  Path fileName;
  // A last component with a dot counts as a file name, so "a/v1.2" is used as "a/"; a closing
  // separator, as in "a/v1.2/", keeps the folder.
  if (base.GetExt()) base.DelName(false);
  if (target.GetExt()) {
    fileName = target.GetFileName();
    target.DelName(false);
  }
  base.AddSlash();
  target.AddSlash();
  if (base.tooLong_ || target.tooLong_) return false;

  const char* b = base.text_;
  const char* t = target.text_;
  int bl = base.length_, tl = target.length_;
  int br = RootLength(b, bl), tr = RootLength(t, tl);
  int bp = br, tp = tr;
  int bs = 0, bc = 0, ts = 0, tc = 0;
  // Without roots, only an equal first component shows that both paths start from the same place.
  if (br == 0 && tr == 0) {
    bool hb = NextComponent(b, bl, bp, bs, bc);
    bool ht = NextComponent(t, tl, tp, ts, tc);
    if (!hb) return false;
    if (!ht || !EqualNoCase(b + bs, bc, t + ts, tc)) return false;
  } else if (!EqualNoCase(b, br, t, tr)) {
    return false;
  }

  bool hb, ht;
  for (;;) {
    hb = NextComponent(b, bl, bp, bs, bc);
    ht = NextComponent(t, tl, tp, ts, tc);
    if (!hb || !ht || !EqualNoCase(b + bs, bc, t + ts, tc)) break;
  }

  Path result;
  if (!hb) {
    // Both name the same folder, so there is no relative path to give.
    if (!ht && fileName.IsEmpty()) return false;
  } else {
    result.Add("../");
    int s, c;
    while (NextComponent(b, bl, bp, s, c)) result.Add("../");
  }
  if (ht) {
    // The loop above has already taken this first differing component off the target, so it is
    // added before the remaining ones.
    result.Append(t + ts, tc);
    int s, c;
    while (NextComponent(t, tl, tp, s, c)) {
      result.Add("/");
      result.Append(t + s, c);
    }
    // Needed only after a folder component; a result made of "../" steps already ends with a
    // separator.
    if (!fileName.IsEmpty()) result.Add("/");
  }
  result.Add(fileName.text_);
  if (result.tooLong_) return false;
  *this = result.text_;
  return true;
}

// Rebuilds the path component by component with '/' between them, dropping "." and repeated
// separators: "a\.\b//c" becomes "a/b/c".
void File::Path::Normalise() {
  if (tooLong_) return;
  Path src(text_);
  Path out;
  if (src.length_ > 0 && IsSep(src.text_[0])) out.Append("/", 1);
  int pos = 0, start = 0, len = 0;
  while (NextComponent(src.text_, src.length_, pos, start, len)) {
    const char* c = src.text_ + start;
    if (len == 1 && c[0] == '.') continue;
    if (len == 2 && c[0] == '.' && c[1] == '.') {
      // Nothing to go up from (only a prefix, a leading separator or earlier ".."): keep it.
      int root = 0;
      int colon = FirstOf(out.text_, out.length_, ':');
      if (colon >= 0) root = colon + 1;
      if (root < out.length_ && IsSep(out.text_[root])) ++root;
      int nameAt = NameStart(out.text_, out.length_);
      bool lastIsUp = out.length_ - nameAt == 2 && out.text_[nameAt] == '.' && out.text_[nameAt + 1] == '.';
      if (out.length_ <= root || lastIsUp) {
        out.AddPathN(c, 2);
      } else {
        // With a closing separator the last folder is what PrevDir drops: "a/b" becomes "a/b/" and
        // then "a/".
        out.AddSlash();
        out.PrevDir();
      }
      continue;
    }
    out.AddPathN(c, len);
  }
  if (out.tooLong_) {
    MarkTooLong();
    return;
  }
  *this = out.text_;
}

void File::Path::GetCurrentDir() {
  char buffer[kCapacity];
  // getcwd also fails when the folder name does not fit the buffer; the path is then marked too
  // long.
  if (::getcwd(buffer, sizeof buffer))
    Assign(buffer);
  else
    MarkTooLong();
}

// --- joins -----------------------------------------------------------------------------------

void File::Path::Join(Path& dst, const char* base, const char* rel) {
  // Puts rel in place of the name in base: "a/b.txt" and "c.txt" give "a/c.txt".
  if (!base || !*base) {
    dst = rel;
    return;
  }
  Path out(base);
  int sep = LastSep(out.text_, out.length_);
  if (sep >= 0) {
    out.SetLength(sep + 1);
  } else {
    // A base without a separator is taken as a prefix, so "data" and "x" give "data:/x"; "." and
    // bases that already have a colon get only the "/".
    if (out.text_[0] != '.' && FirstOf(out.text_, out.length_, ':') < 0) out.Add(":");
    out.Add("/");
  }
  if (rel) {
    if (IsSep(*rel)) ++rel;
    out.Add(rel);
  }
  dst = out;
}

// Joins only a relative path that names something below root: empty text, a leading separator, any
// colon and any ".." component are refused, though a name such as "a..b" passes. dst is cleared
// first, so neither argument may point into it, and it stays empty on false.
bool File::Path::JoinUnder(Path& dst, const char* root, const char* relative) {
  dst = "";
  if (!relative || !*relative || IsSep(relative[0])) return false;
  const size_t n = StringLengthN(relative, kCapacity);
  if (n >= static_cast<size_t>(kCapacity)) return false;
  int pos = 0, start = 0, len = 0;
  for (size_t i = 0; i < n; ++i)
    if (relative[i] == ':') return false;
  while (NextComponent(relative, static_cast<int>(n), pos, start, len))
    if (len == 2 && relative[start] == '.' && relative[start + 1] == '.') return false;
  Path out(root);
  out.AddPath(relative);
  if (out.tooLong_) return false;
  dst = out;
  return true;
}

// --- wildcard match --------------------------------------------------------------------------

namespace {

// Bytes that the character at p (of the pattern, ending at pend) and the one at n have in
// common when they are the same character, else 0. A double-byte character is compared
// exactly; its second byte is never a separator nor case-mapped.
inline int SameChar(const char* p, const char* pend, const char* n) {
  // At the pattern's last byte the length is taken as 1, so that nothing is read beyond pend,
  // which may be a ';' in the middle of the text.
  const int bytes = p + 1 < pend ? CharBytes(p) : 1;
  if (bytes == 2) return p[0] == n[0] && p[1] == n[1] ? 2 : 0;
  if (IsSep(*p) && IsSep(*n)) return 1;
  return ToLowerChar(static_cast<unsigned char>(*p)) == ToLowerChar(static_cast<unsigned char>(*n)) ? 1 : 0;
}

// Matches the name from n against the pattern [p, pend), character by character. '*' and '?'
// never take a separator; one backtracking point (the last '*') is kept.
bool MatchPart(const char* n, const char* p, const char* pend, const char** dirEnd) {
  const char* const pstart = p;
  const char* starP = nullptr;
  const char* starN = nullptr;
  for (;;) {
    if (!*n) {
      // The name's end matches the pattern's end or a final "*" or "*.".
      const char* q = p;
      while (q < pend && *q == '*') ++q;
      if (q == pend) return true;
      // This lets "*." match a name without a dot, such as "README".
      return q + 1 == pend && *q == '.' && q > pstart && q[-1] == '*';
    }
    bool mismatch = false;
    if (p == pend) {
      // The pattern is used up at a folder boundary: "a" against "a/b" fails, but dirEnd then
      // points to "/b". The first such place is kept.
      if (IsSep(*n) && dirEnd && !*dirEnd) *dirEnd = n;
      mismatch = true;
    } else if (*p == '*') {
      // The star first takes nothing and grows by one character at each later mismatch. For
      // "*.txt" and "a.b.txt" it ends up holding "a.b".
      starP = ++p;
      starN = n;
      continue;
    } else if (*p == '?') {
      ++p;
      // At a separator '?' takes nothing: the pattern moves on and the name stays.
      if (!IsSep(*n)) n += CharBytes(n);
      continue;
    } else if (const int same = SameChar(p, pend, n)) {
      p += same;
      n += same;
      continue;
    } else {
      mismatch = true;
    }
    if (mismatch) {
      if (starP && *starN && !IsSep(*starN)) {
        n = starN += CharBytes(starN);
        p = starP;
        continue;
      }
      return false;
    }
  }
}

// Drops one leading "./", so that "./a" and "a" compare as equal.
const char* SkipDotSlash(const char* s) {
  if (s[0] == '.' && IsSep(s[1])) return s + 2;
  return s;
}

}  // namespace

bool File::Path::IsSame(const char* name, const char* pattern, const char** dirEnd) {
  if (dirEnd) *dirEnd = nullptr;
  if (!name || !pattern) return false;
  const char* nameStart = name = SkipDotSlash(name);
  pattern = SkipDotSlash(pattern);

  // Folder part of the pattern, component by component.
  const size_t patternSep = platform::FindLastSeparator(pattern);
  const char* lastSep = patternSep == std::string_view::npos ? nullptr : pattern + patternSep;
  const char* rest = pattern;
  if (lastSep) {
    const char* p = pattern;
    while (p <= lastSep) {
      // The view includes lastSep itself, so the search finds a separator at the latest there.
      const char* pe = p + platform::FindSeparator(std::string_view(p, static_cast<size_t>(lastSep - p) + 1));
      const std::string_view nameLeft(name);
      const char* ne = name + std::min(platform::FindSeparator(nameLeft), nameLeft.size());
      // The name has fewer folders than the pattern.
      if (!*ne) return false;
      // The component must match this name component exactly.
      char comp[File::Path::kCapacity];
      // MatchPart stops at a zero byte in the name, so the component is copied out and terminated.
      size_t cl = static_cast<size_t>(ne - name);
      if (cl >= sizeof comp) return false;
      std::memcpy(comp, name, cl);
      comp[cl] = 0;
      if (!MatchPart(comp, p, pe, nullptr)) return false;
      // For a pattern that ends in a separator, such as "cfg/", dirEnd marks where that folder
      // ends in the name.
      if (pe == lastSep && !pe[1] && dirEnd) *dirEnd = ne == nameStart ? nullptr : ne;
      name = ne + 1;
      p = pe + 1;
    }
    rest = lastSep + 1;
  }

  // The last component: ';' separates alternatives.
  const char* alt = rest;
  for (;;) {
    const char* altEnd = alt;
    while (*altEnd && *altEnd != ';') ++altEnd;
    if (MatchPart(name, alt, altEnd, dirEnd)) return true;
    if (!*altEnd) return false;
    alt = altEnd + 1;
  }
}

}  // namespace Brov
