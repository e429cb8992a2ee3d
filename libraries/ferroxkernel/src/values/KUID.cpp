/*
 * Parses, packs and prints KUIDs, each a user id, a content id and a version. In strict mode the
 * shape of the text is checked before its numbers are read, and text that is refused leaves the
 * null KUID. Set64 and Get64 convert between the fields and two 32-bit words, which Read and Write
 * move through a stream. The text getters test for null first, then choose between a two-number
 * and a three-number form.
 */
#include "values/KUID.h"

#include <cstring>

#include "files/TStream.h"
#include "log/KernelAssert.h"

const KUID NULLKUID;
std::atomic<int32_t> gLocalUserID{-2};

namespace {

// Reads a decimal number the way the C library's "%d" does (leading white space, an optional
// sign, at least one digit) and moves the cursor past it. False when there is no number or it
// does not fit 32 bits (*overflow set then).
bool ScanInt(const char*& p, int32_t& out, bool& overflow) {
  const char* s = p;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool negative = false;
  if (*s == '-' || *s == '+') negative = *s++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  int64_t value = 0;
  while (std::isdigit(static_cast<unsigned char>(*s))) {
    value = value * 10 + (*s++ - '0');
    // The bound lets 2147483648 through because its negative fits 32 bits; the check after the
    // sign is applied refuses the positive one. Stopping here also keeps a long run of digits from
    // overflowing the 64-bit value.
    if (value > int64_t{0x80000000}) {
      overflow = true;
      return false;
    }
  }
  if (negative) value = -value;
  if (value > INT32_MAX) {
    overflow = true;
    return false;
  }
  out = static_cast<int32_t>(value);
  // The cursor moves only on success, so a caller still sees the text that failed.
  p = s;
  return true;
}

// "%d:%d" (two = true) or "%d" into the fields in order; what is read before a mismatch stays.
bool ScanFields(const char* p, int32_t* a, int32_t* b, int32_t* c) {
  bool overflow = false;
  int32_t v;
  // Only an overflow makes the result false. Reading "12:x" sets the first field to 12, leaves the
  // second as it was and still returns true.
  if (!ScanInt(p, v, overflow)) return !overflow;
  *a = v;
  if (!b || *p != ':') return true;
  ++p;
  if (!ScanInt(p, v, overflow)) return !overflow;
  *b = v;
  if (!c || *p != ':') return true;
  ++p;
  if (!ScanInt(p, v, overflow)) return !overflow;
  *c = v;
  return true;
}

// ASCII letters only: the process's locale (Turkish folds 'i' elsewhere) does not change
// what a reference looks like.
int Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// The keyword must be in capitals, since only the text is folded. A text that ends early fails at
// its terminating zero, so nothing past it is read.
bool StartsWithNoCase(const char* text, const char* keyword) {
  for (; *keyword; ++text, ++keyword)
    if (Upper(static_cast<unsigned char>(*text)) != *keyword) return false;
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// At least one digit; moves past them.
bool SkipDigits(const char*& p) {
  const char* s = p;
  while (IsDigit(*s)) ++s;
  const bool any = s != p;
  p = s;
  return any;
}

// "-?digits:digits>" for the short form in strict mode.
bool StrictShort(const char* p) {
  if (*p == '-') ++p;
  // The order matters: each test moves the cursor on for the next one, and a failed test stops
  // before reading further.
  if (!SkipDigits(p) || *p++ != ':' || !SkipDigits(p)) return false;
  return *p == '>';
}

// "digits:digits(:digits)?>" for the long form in strict mode.
bool StrictLong(const char* p) {
  if (!SkipDigits(p) || *p++ != ':' || !SkipDigits(p)) return false;
  if (*p == ':') {
    ++p;
    if (!SkipDigits(p)) return false;
  }
  return *p == '>';
}

// Only digits, '-' and exactly one ':' from p to end (end excluded); non-empty.
bool OnlyNumberPair(const char* p, const char* end) {
  int colons = 0;
  if (p == end) return false;
  for (; p != end; ++p) {
    if (*p == ':')
      ++colons;
    else if (!IsDigit(*p) && *p != '-')
      return false;
  }
  return colons == 1;
}

bool OnlyNumber(const char* p) {
  for (; *p; ++p)
    if (!IsDigit(*p) && *p != '-') return false;
  return true;
}

}  // namespace

KUID::KUID(int32_t user, int32_t content, int32_t ver) : KUID() {
  // An illegal user id asserts, and the object then stays the null KUID set up by the default
  // constructor.
  FERROX_ASSERT(IsValidUserId(user), "KUID> illegal KUID specified");
  if (IsValidUserId(user)) {
    userid = user;
    contentid = content;
    version = ver;
  }
}

KUID::KUID(const char* text, bool strict) : KUID() {
  if (!text) return;
  const size_t length = std::strlen(text);
  // Any text that begins with "<NU", in either case, is taken as null.
  if (length >= 3 && text[0] == '<' && Upper(static_cast<unsigned char>(text[1])) == 'N' &&
      Upper(static_cast<unsigned char>(text[2])) == 'U')
    return;
  // Here only "LL>" in the fourth to sixth places counts, whatever the first three characters are.
  if (length >= 6 && Upper(static_cast<unsigned char>(text[3])) == 'L' &&
      Upper(static_cast<unsigned char>(text[4])) == 'L' && text[5] == '>')
    return;

  // These are the fields of the null KUID; a number the text does not give keeps its value from
  // here.
  int32_t user = -1, content = -1, ver = MAX_VERSION;
  bool read;
  if (StartsWithNoCase(text, "<KUID:")) {
    if (strict && !StrictShort(text + 6)) return;
    read = ScanFields(text + 6, &user, &content, nullptr);
    // The short form carries no version, so the sign of the user id picks it: "<kuid:12:34>" gets
    // version 0 and "<kuid:-3:34>" gets 127.
    ver = user < 0 ? MAX_VERSION : 0;
  } else if (StartsWithNoCase(text, "<KUID2:")) {
    if (strict && !StrictLong(text + 7)) return;
    read = ScanFields(text + 7, &user, &content, &ver);
    // The long form is for user ids from 0 to MAX_USER_ID only; a negative one is refused here
    // even when not strict.
    if (user < 0 || user > MAX_USER_ID) return;
  } else if (strict) {
    return;
  } else if (OnlyNumberPair(text, text + length)) {
    read = ScanFields(text, &user, &content, nullptr);
    // A bare pair such as "12:34" follows the same version rule as the short form.
    ver = user < 0 ? MAX_VERSION : 0;
  } else if (text[0] == '<' && OnlyNumberPair(text + 1, text + length - (text[length - 1] == '>' ? 1 : 0))) {
    read = ScanFields(text + 1, &user, &content, nullptr);
    ver = user < 0 ? MAX_VERSION : 0;
  } else if (OnlyNumber(text)) {
    // A lone number is the content id; the user id and version keep their starting values.
    read = ScanFields(text, &content, nullptr, nullptr);
  } else {
    return;
  }
  // A number too large for 32 bits means the text is no KUID.
  if (!read) return;
  // The unsigned cast makes a negative version huge, so one comparison covers both ends of the
  // range. The fields are stored only after this, so a refused text leaves no half-filled KUID.
  if (!IsValidUserId(user) || static_cast<uint32_t>(ver) > MAX_VERSION) return;
  userid = user;
  contentid = content;
  version = ver;
}

void KUID::Set(int32_t user, int32_t content, int32_t ver) {
  // Unlike the constructor, this does not assert: an illegal user id resets the object to null.
  if (!IsValidUserId(user)) {
    *this = NULLKUID;
    return;
  }
  userid = user;
  contentid = content;
  version = ver;
}

void KUID::Set64(uint32_t packed, int32_t content) {
  uint32_t user = packed & MAX_USER_ID;
  // The user id fills the low 25 bits and bit 24 is its sign, which is copied into the bits above.
  // For example, 0xFFFFFFFE unpacks to user -2 and version 127.
  if (user & 0x1000000u) user |= ~static_cast<uint32_t>(MAX_USER_ID);
  userid = static_cast<int32_t>(user);
  version = static_cast<int32_t>(packed >> 25);
  contentid = content;
}

void KUID::Set64(const uint32_t words[2]) { Set64(words[0], static_cast<int32_t>(words[1])); }

void KUID::Get64(uint32_t& packed, int32_t& content) const {
  FERROX_ASSERT(version >= MIN_VERSION && version <= MAX_VERSION, "KUID::Get64> bad version");
  // The bits above the user field must be all zero or all one, or packing would lose part of the
  // id.
  FERROX_ASSERT((static_cast<uint32_t>(userid) & ~static_cast<uint32_t>(MAX_USER_ID)) == 0 ||
                    (static_cast<uint32_t>(userid) | MAX_USER_ID) == 0xFFFFFFFFu,
                "KUID::Get64> bad userid");
  packed = (static_cast<uint32_t>(version) << 25) | (static_cast<uint32_t>(userid) & MAX_USER_ID);
  content = contentid;
}

void KUID::Get64(uint32_t words[2]) const {
  int32_t content;
  Get64(words[0], content);
  words[1] = static_cast<uint32_t>(content);
}

bool KUID::IsNull() const { return *this == NULLKUID; }

bool KUID::IsLocalUser() const {
  const int32_t local = gLocalUserID.load();
  // User -2 is local whatever the setting. A setting of -1 matches nobody, so a KUID with user -1
  // does not become local through it.
  return userid == -2 || (local != -1 && local == userid);
}

Brov::PString KUID::GetString() const {
  Brov::PString text;
  if (IsNull())
    text = "<NULL>";
  else if (UsesShortForm())
    text.Setf("<kuid:%d:%d>", userid, contentid);
  else
    text.Setf("<kuid2:%d:%d:%d>", userid, contentid, version);
  return text;
}

Brov::PString KUID::GetHTMLString() const {
  Brov::PString text;
  // The angle brackets are written as character references so that a browser shows them instead of
  // reading a tag.
  if (IsNull())
    text = "&#60;NULL KUID&#62;";
  else if (UsesShortForm())
    text.Setf("&#60;kuid:%d:%d&#62;", userid, contentid);
  else
    text.Setf("&#60;kuid2:%d:%d:%d&#62;", userid, contentid, version);
  return text;
}

Brov::String KUID::GetLogString() const {
  Brov::AnsiString text;
  if (IsNull())
    text = "NULLKUID";
  else if (UsesShortForm())
    text.Setf("kuid %d %d", userid, contentid);
  else
    text.Setf("kuid2 %d %d %d", userid, contentid, version);
  return text;
}

Brov::String KUID::GetShortString(char separator) const {
  Brov::AnsiString text;
  if (IsNull())
    text = "NULLKUID";
  else if (UsesShortForm())
    text.Setf("%d%c%d", userid, separator, contentid);
  else
    text.Setf("%d%c%d%c%d", userid, separator, contentid, separator, version);
  return text;
}

void KUID::Write(TStream& stream) const {
  uint32_t words[2];
  Get64(words);
  uint8_t bytes[8];
  // The content word goes first and the packed word second, the reverse of the array; Read relies
  // on the same order.
  TStream::PutU32(bytes, words[1]);
  TStream::PutU32(bytes + 4, words[0]);
  stream.Write(bytes, 8);
}

void KUID::Read(TStream& stream) {
  uint8_t bytes[8];
  // A short read gives the null KUID rather than one built from partly filled bytes.
  if (stream.Read(bytes, 8) != 8) {
    *this = NULLKUID;
    return;
  }
  Set64(TStream::GetU32(bytes + 4), static_cast<int32_t>(TStream::GetU32(bytes)));
}
