#pragma once
// KUID: the identifier of one asset of the simulator: the author's user id, the author's own
// content number and a version. Packed into two words as version (7 bits) over the low 25 bits
// of the user id, then the content id; written to streams content id first.
#include <atomic>
#include <cstdint>

#include "brov/base/AnsiString.h"
#include "brov/base/PString.h"
#include "brov/base/String.h"

class TStream;

class KUID {
 public:
  static constexpr int32_t MAX_USER_ID = 0x1FFFFFF;
  static constexpr int32_t MIN_VERSION = 0;
  static constexpr int32_t MAX_VERSION = 127;

  int32_t userid;
  int32_t contentid;
  int32_t version;

  // The null KUID {-1, -1, 127}.
  KUID() : userid(-1), contentid(-1), version(MAX_VERSION) {}
  // Parses a text form ("<kuid:%d:%d>", "<kuid2:%d:%d:%d>", "<NULL>", and in lenient mode also
  // "%d:%d", "<%d:%d>" and a bare content id). Anything that does not parse is the null KUID.
  explicit KUID(const char* text, bool strict = false);
  // A user id outside the 25-bit signed range (-16777216 .. 16777215) gives the null KUID.
  KUID(int32_t user, int32_t content, int32_t ver);
  // A content id alone: {-1, content, 127}.
  explicit KUID(int32_t content) : userid(-1), contentid(content), version(MAX_VERSION) {}

  // The user ids the packed form keeps: its 25 bits read back signed, so larger ids would come
  // back with the other sign and a saved asset would change its author.
  static bool IsValidUserId(int32_t user) { return user >= -0x1000000 && user <= 0xFFFFFF; }

  // Stores the values; a user id that IsValidUserId refuses gives the null KUID.
  void Set(int32_t user, int32_t content, int32_t ver);
  void Set64(uint32_t packed, int32_t content);
  void Set64(const uint32_t words[2]);
  void Get64(uint32_t& packed, int32_t& content) const;
  void Get64(uint32_t words[2]) const;

  bool IsNull() const;
  bool operator==(const KUID& other) const {
    return userid == other.userid && contentid == other.contentid && version == other.version;
  }
  bool operator!=(const KUID& other) const { return !(*this == other); }
  bool EqualsIgnoringVersion(const KUID& other) const {
    return userid == other.userid && contentid == other.contentid;
  }

  // User id -2 (made here before the author had an id) or the id this installation was given.
  bool IsLocalUser() const;
  bool IsUserMinusTwo() const { return userid == -2; }

  // "<kuid:u:c>" or "<kuid2:u:c:v>"; "<NULL>" for the null KUID.
  Brov::PString GetString() const;
  // The same with "&#60;" and "&#62;" for the brackets; "&#60;NULL KUID&#62;" for null.
  Brov::PString GetHTMLString() const;
  // "kuid u c" or "kuid2 u c v"; "NULLKUID" for null.
  Brov::String GetLogString() const;
  // The numbers with the separator between them; "NULLKUID" for null.
  Brov::String GetShortString(char separator) const;

  // The stream form: content id, then the packed word. A read that runs short of eight bytes
  // gives the null KUID.
  void Write(TStream& stream) const;
  void Read(TStream& stream);

 private:
  // The short text forms serve a version-0 KUID of a known author and a version-127 KUID
  // of an anonymous one.
  bool UsesShortForm() const { return (version == 0 && userid >= 0) || (version == MAX_VERSION && userid < 0); }
};

// The null KUID.
extern const KUID NULLKUID;

// The user id the community site gave this installation; -2 until then, -1 for none. Read on
// worker threads while logging in sets it.
extern std::atomic<int32_t> gLocalUserID;
