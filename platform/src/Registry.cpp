#include "platform/Registry.h"

#include "platform/CodePage.h"
#include "platform/Debug.h"
#include "platform/PathScan.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

struct RegKeyHandle {
  uint32_t magic;
  int hive;
  bool predefined;
  bool write;
  std::string dir;                // the registry folder when the key was opened
  std::vector<std::string> path;  // key names from the hive root
};

namespace {

constexpr uint32_t kHandleMagic = 0x5245474B;
// Bounds of a hive file and of what it may describe; the writer keeps to them too, so a hive
// it wrote always reads back.
constexpr size_t kMaxHiveBytes = 16u << 20;
constexpr size_t kMaxKeys = 100000;
constexpr size_t kMaxValues = 500000;

constexpr std::string_view kHeader = "VELQUIN-REGISTRY 1\n";
const char* const kHiveFiles[] = {"HKCU", "HKLM", "HKCR"};

// ---- names --------------------------------------------------------------------------------

// Name order without case: upper-cased bytes of the current page, shorter first on a tie.
// The second byte of a double-byte character is compared as it is.
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    const unsigned char* upper = UpperTable();
    size_t n = a.size() < b.size() ? a.size() : b.size();
    bool trail = false;
    for (size_t i = 0; i < n; ++i) {
      unsigned char x = static_cast<unsigned char>(a[i]);
      unsigned char y = static_cast<unsigned char>(b[i]);
      unsigned char ux = trail ? x : upper[x];
      unsigned char uy = trail ? y : upper[y];
      if (ux != uy) return ux < uy;
      trail = !trail && IsLeadByte(x);
    }
    return a.size() < b.size();
  }
};

struct Value {
  RegType type;
  std::string data;  // text without terminator, 4 little-endian bytes, or the bytes
};

struct Key {
  std::map<std::string, std::unique_ptr<Key>, NoCaseLess> subkeys;
  std::map<std::string, Value, NoCaseLess> values;
};

// ---- hive file form -----------------------------------------------------------------------
// "VELQUIN-REGISTRY 1", then one line per key ("K =" and the path from the root, names joined
// by '\') followed by lines of its values ("V =" name, type, "=" data). Values before the first
// key line belong to the root. Names and texts escape control bytes, space, '%', '=', '\' and
// DEL as %XX; binary data is hexadecimal; numbers are decimal.

void AppendEscaped(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7F || c == '%' || c == '=' || c == '\\') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c <= 0x20 || c == 0x7F || c == '=' || c == '\\') return false;
    if (c != '%') {
      out += static_cast<char>(c);
      continue;
    }
    if (i + 2 >= text.size()) return false;
    int hi = HexDigit(text[i + 1]);
    int lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi << 4 | lo);
    i += 2;
  }
  return true;
}

const char* TypeName(RegType type) {
  switch (type) {
    case RegType::Text: return "sz";
    case RegType::Dword: return "dword";
    default: return "binary";
  }
}

uint32_t DwordOf(const std::string& data) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data());
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::string DwordBytes(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

struct Counts {
  size_t keys = 0;
  size_t values = 0;
};

void SerializeKey(const Key& key, std::string& path, std::string& out, Counts& counts) {
  static const char kHex[] = "0123456789abcdef";
  for (const auto& [name, value] : key.values) {
    ++counts.values;
    out += "V =";
    AppendEscaped(out, name);
    out += ' ';
    out += TypeName(value.type);
    out += " =";
    switch (value.type) {
      case RegType::Text: AppendEscaped(out, value.data); break;
      case RegType::Dword: out += std::to_string(DwordOf(value.data)); break;
      default:
        for (unsigned char c : value.data) {
          out += kHex[c >> 4];
          out += kHex[c & 15];
        }
    }
    out += '\n';
  }
  for (const auto& [name, sub] : key.subkeys) {
    ++counts.keys;
    size_t mark = path.size();
    if (!path.empty()) path += '\\';
    AppendEscaped(path, name);
    out += "K =";
    out += path;
    out += '\n';
    SerializeKey(*sub, path, out, counts);
    path.resize(mark);
  }
}

// False when the hive is beyond the bounds that a reader accepts.
bool Serialize(const Key& root, std::string& out) {
  out.assign(kHeader);
  std::string path;
  Counts counts;
  SerializeKey(root, path, out, counts);
  return out.size() <= kMaxHiveBytes && counts.keys <= kMaxKeys && counts.values <= kMaxValues;
}

struct ParseError {
  size_t line = 0;
  const char* reason = "";
};

bool Fail(ParseError& error, size_t line, const char* reason) {
  error.line = line;
  error.reason = reason;
  return false;
}

bool ParseValue(std::string_view rest, Key& key, size_t line, ParseError& error) {
  size_t s1 = rest.find(' ');
  if (s1 == std::string_view::npos) return Fail(error, line, "value line without type");
  size_t s2 = rest.find(' ', s1 + 1);
  if (s2 == std::string_view::npos) return Fail(error, line, "value line without data");
  std::string_view type = rest.substr(s1 + 1, s2 - s1 - 1);
  std::string_view data = rest.substr(s2 + 1);
  if (data.empty() || data[0] != '=') return Fail(error, line, "value data without '='");
  data.remove_prefix(1);
  std::string name;
  if (!Unescape(rest.substr(0, s1), name)) return Fail(error, line, "bad value name");
  if (name.size() > kRegMaxValueNameLength) return Fail(error, line, "value name too long");
  Value value;
  if (type == "sz") {
    value.type = RegType::Text;
    if (!Unescape(data, value.data) || value.data.find('\0') != std::string::npos)
      return Fail(error, line, "bad text");
  } else if (type == "dword") {
    value.type = RegType::Dword;
    if (data.empty() || data.size() > 10) return Fail(error, line, "bad number");
    uint64_t v = 0;
    for (char c : data) {
      if (c < '0' || c > '9') return Fail(error, line, "bad number");
      v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFu) return Fail(error, line, "number out of range");
    value.data = DwordBytes(static_cast<uint32_t>(v));
  } else if (type == "binary") {
    value.type = RegType::Binary;
    if (data.size() % 2) return Fail(error, line, "bad binary data");
    value.data.resize(data.size() / 2);
    for (size_t i = 0; i < value.data.size(); ++i) {
      int hi = HexDigit(data[2 * i]);
      int lo = HexDigit(data[2 * i + 1]);
      if (hi < 0 || lo < 0) return Fail(error, line, "bad binary data");
      value.data[i] = static_cast<char>(hi << 4 | lo);
    }
  } else {
    return Fail(error, line, "unknown value type");
  }
  if (value.data.size() > kRegMaxValueSize) return Fail(error, line, "value too large");
  if (!key.values.emplace(std::move(name), std::move(value)).second)
    return Fail(error, line, "value given twice");
  return true;
}

bool Parse(std::string_view text, Key& root, ParseError& error) {
  if (text.size() > kMaxHiveBytes) return Fail(error, 0, "file too large");
  if (text.substr(0, kHeader.size()) != kHeader) return Fail(error, 1, "not a hive file");
  size_t pos = kHeader.size();
  size_t line = 1;
  Counts counts;
  Key* current = &root;
  std::string name;
  while (pos < text.size()) {
    ++line;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) return Fail(error, line, "last line cut off");
    std::string_view l = text.substr(pos, end - pos);
    pos = end + 1;
    if (l.substr(0, 3) == "K =") {
      std::string_view path = l.substr(3);
      current = &root;
      size_t depth = 0;
      while (!path.empty()) {
        size_t cut = path.find('\\');
        std::string_view part = path.substr(0, cut);
        path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
        if (cut != std::string_view::npos && path.empty()) return Fail(error, line, "bad key path");
        if (!Unescape(part, name) || name.empty() || name.size() > kRegMaxKeyNameLength)
          return Fail(error, line, "bad key name");
        if (++depth > kRegMaxDepth) return Fail(error, line, "keys nested too deep");
        auto it = current->subkeys.find(name);
        if (it == current->subkeys.end()) {
          if (++counts.keys > kMaxKeys) return Fail(error, line, "too many keys");
          it = current->subkeys.emplace(name, std::make_unique<Key>()).first;
        }
        current = it->second.get();
      }
    } else if (l.substr(0, 3) == "V =") {
      if (++counts.values > kMaxValues) return Fail(error, line, "too many values");
      if (!ParseValue(l.substr(3), *current, line, error)) return false;
    } else {
      return Fail(error, line, "unknown line");
    }
  }
  return true;
}

// ---- files --------------------------------------------------------------------------------

std::string HivePath(const std::string& dir, int hive) {
  return dir + "/" + kHiveFiles[hive] + ".hive";
}

std::string LockPath(const std::string& dir, int hive) {
  return dir + "/" + kHiveFiles[hive] + ".lock";
}

RegResult OpenError(int err) {
  return err == ENOENT || err == ENOTDIR ? RegResult::NotFound : RegResult::AccessDenied;
}

// Reads the hive file whole. A missing file is an empty hive (`exists` false); a file larger
// than any hive may be is reported by `tooLarge` (and not read).
RegResult ReadHiveFile(const std::string& path, std::string& out, bool& exists, bool& tooLarge) {
  out.clear();
  exists = false;
  tooLarge = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? RegResult::Success : OpenError(errno);
  exists = true;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<unsigned long long>(st.st_size) > kMaxHiveBytes) {
    tooLarge = true;
    ::close(fd);
    return RegResult::Success;
  }
  out.resize(static_cast<size_t>(st.st_size) + 1);
  size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (out.size() > kMaxHiveBytes) {
        tooLarge = true;
        break;
      }
      out.resize(out.size() * 2);
    }
    ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return RegResult::AccessDenied;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(used);
  if (used > kMaxHiveBytes) tooLarge = true;
  return RegResult::Success;
}

bool EnsureDirectory(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos < dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HiveWritable(const std::string& dir) {
  return EnsureDirectory(dir) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// Holds the hive's lock file locked for writing (released when destroyed). A fresh open per
// use: a lock taken through a descriptor shared with a forked child would be shared too.
class HiveLock {
 public:
  bool Acquire(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }
  ~HiveLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Replaces the hive file by `text`: a new file made exclusively in the same folder, written
// and flushed, then renamed over the old one; the folder is flushed after.
RegResult ReplaceHiveFile(const std::string& dir, const std::string& path,
                          const std::string& text) {
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return RegResult::WriteFailed;
  }
  if (fd < 0) return RegResult::WriteFailed;
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return RegResult::WriteFailed;
  }
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return RegResult::Success;
}

// Moves an unreadable hive file aside so that the hive starts empty and nothing is lost.
bool MoveAside(const std::string& path, const ParseError& error) {
  char stamp[32] = "";
  time_t now = ::time(nullptr);
  struct tm tm;
  if (::gmtime_r(&now, &tm)) std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  std::string aside = path + ".bad-" + stamp + "-" + std::to_string(::getpid());
  bool moved = ::rename(path.c_str(), aside.c_str()) == 0;
  std::string line = "registry: hive file '" + path + "' does not parse (line " +
                     std::to_string(error.line) + ": " + error.reason + "); ";
  line += moved ? "moved aside to '" + aside + "'\n"
                : std::string("could not move it aside: ") + std::strerror(errno) + "\n";
  DebugOutput(line.c_str());
  return moved;
}

// ---- hive cache ---------------------------------------------------------------------------

struct HiveState {
  bool loaded = false;
  bool exists = false;
  uint32_t codePage = 0;
  std::string content;  // the file's bytes the tree was read from
  Key root;
};

std::mutex gMutex;                          // guards the cache and every registry call
std::map<std::string, HiveState> gHives;    // by hive file path

// Brings the cached tree up to the file's content. The file is re-read on every call (it is
// small) and parsed again only when its bytes changed; a file that does not parse is moved
// aside under the hive's lock.
RegResult LoadHive(const std::string& dir, int hive, HiveState*& state, bool locked) {
  const std::string path = HivePath(dir, hive);
  state = &gHives[path];
  HiveState& st = *state;
  std::string bytes;
  bool exists = false;
  bool tooLarge = false;
  RegResult r = ReadHiveFile(path, bytes, exists, tooLarge);
  if (r != RegResult::Success) return r;
  if (st.loaded && st.exists == exists && !tooLarge && st.codePage == GetCodePage() &&
      st.content == bytes)
    return RegResult::Success;
  Key fresh;
  ParseError error;
  if (tooLarge) error = {0, "file too large or not a regular file"};
  if (exists && (tooLarge || !Parse(bytes, fresh, error))) {
    if (!locked) {
      HiveLock lock;
      if (!lock.Acquire(LockPath(dir, hive))) {
        // Cannot take the lock (folder not writable): read the hive as empty, leave the file.
        st.root = Key();
        st.loaded = false;
        return RegResult::Success;
      }
      RegResult locked = LoadHive(dir, hive, state, true);
      if (locked == RegResult::WriteFailed) return RegResult::Success;  // read as empty
      return locked;
    }
    st.loaded = false;
    st.root = Key();
    if (!MoveAside(path, error)) return RegResult::WriteFailed;
    exists = false;
    bytes.clear();
    fresh = Key();
  }
  st.root = std::move(fresh);
  st.content = std::move(bytes);
  st.exists = exists;
  st.codePage = GetCodePage();
  st.loaded = true;
  return RegResult::Success;
}

// A change of a hive's tree: it either changes nothing and fails, or succeeds and tells
// whether it changed anything. It holds copies of what it needs, so a batch can run it again.
using HiveChange = std::function<RegResult(Key& root, bool& changed)>;

// Runs `change` on the hive under its lock, on the tree as the file holds it now, and writes
// the file when `change` reports a change.
RegResult ChangeHiveFile(const std::string& dir, int hive, const HiveChange& change) {
  if (!HiveWritable(dir)) return RegResult::AccessDenied;
  HiveLock lock;
  if (!lock.Acquire(LockPath(dir, hive))) return RegResult::AccessDenied;
  HiveState* st = nullptr;
  RegResult r = LoadHive(dir, hive, st, true);
  if (r != RegResult::Success) return r;
  bool changed = false;
  r = change(st->root, changed);
  if (r != RegResult::Success || !changed) return r;
  std::string text;
  st->loaded = false;  // until the file matches the tree again
  if (!Serialize(st->root, text)) return RegResult::WriteFailed;
  r = ReplaceHiveFile(dir, HivePath(dir, hive), text);
  if (r != RegResult::Success) return r;
  st->content = std::move(text);
  st->exists = true;
  st->loaded = true;
  return RegResult::Success;
}

// ---- batches ------------------------------------------------------------------------------

std::unique_ptr<Key> CloneKey(const Key& key) {
  auto copy = std::make_unique<Key>();
  copy->values = key.values;
  for (const auto& [name, sub] : key.subkeys) copy->subkeys.emplace(name, CloneKey(*sub));
  return copy;
}

// A hive as the batch of a thread sees it: the tree with the batch's changes applied, and the
// changes in order, to be applied again to the file's tree at commit.
struct StagedHive {
  std::string dir;
  int hive = 0;
  std::unique_ptr<Key> root;
  std::vector<HiveChange> changes;
};

struct BatchState {
  std::map<std::string, StagedHive> hives;  // by hive file path
};

thread_local BatchState* tBatch = nullptr;

// The batch's copy of a hive, made from the file when the batch first touches it; null when
// the thread has no batch. The caller holds gMutex.
RegResult StagedTree(const std::string& dir, int hive, StagedHive*& out) {
  out = nullptr;
  if (!tBatch) return RegResult::Success;
  const std::string path = HivePath(dir, hive);
  auto it = tBatch->hives.find(path);
  if (it == tBatch->hives.end()) {
    HiveState* st = nullptr;
    RegResult r = LoadHive(dir, hive, st, false);
    if (r != RegResult::Success) return r;
    StagedHive staged;
    staged.dir = dir;
    staged.hive = hive;
    staged.root = CloneKey(st->root);
    it = tBatch->hives.emplace(path, std::move(staged)).first;
  }
  out = &it->second;
  return RegResult::Success;
}

// The tree a reading call sees: the batch's copy when the thread's batch holds the hive, else
// the file's.
RegResult ReadTree(const std::string& dir, int hive, Key*& root) {
  if (tBatch) {
    auto it = tBatch->hives.find(HivePath(dir, hive));
    if (it != tBatch->hives.end()) {
      root = it->second.root.get();
      return RegResult::Success;
    }
  }
  HiveState* st = nullptr;
  RegResult r = LoadHive(dir, hive, st, false);
  if (r != RegResult::Success) return r;
  root = &st->root;
  return RegResult::Success;
}

// Runs a change: on the batch's copy when the thread has a batch (kept for the commit), else
// on the file at once.
RegResult ChangeHive(const std::string& dir, int hive, HiveChange change) {
  if (!tBatch) return ChangeHiveFile(dir, hive, change);
  if (!HiveWritable(dir)) return RegResult::AccessDenied;
  StagedHive* staged = nullptr;
  RegResult r = StagedTree(dir, hive, staged);
  if (r != RegResult::Success) return r;
  bool changed = false;
  r = change(*staged->root, changed);
  if (r == RegResult::Success && changed) staged->changes.push_back(std::move(change));
  return r;
}

// ---- handles and paths --------------------------------------------------------------------

RegKeyHandle* PredefinedRoot(int hive) {
  static RegKeyHandle roots[3] = {{kHandleMagic, 0, true, true, {}, {}},
                                  {kHandleMagic, 1, true, true, {}, {}},
                                  {kHandleMagic, 2, true, true, {}, {}}};
  return &roots[hive];
}

bool Valid(RegKey key) { return key && key->magic == kHandleMagic; }

std::string DirectoryOf(RegKey key) { return key->predefined ? RegistryDirectory() : key->dir; }

// Splits a key path at '\'; one trailing '\' is allowed, empty names elsewhere are not. The
// second byte of a double-byte character is part of its name, even when it is the byte of '\'.
RegResult SplitPath(const char* subKey, size_t baseDepth, std::vector<std::string>& parts) {
  parts.clear();
  if (!subKey || !*subKey) return RegResult::Success;
  std::string_view path(subKey);
  if (FindLastCharOf(path, "\\") + 1 == path.size()) path.remove_suffix(1);
  for (;;) {
    size_t cut = FindCharOf(path, "\\");
    std::string_view part = path.substr(0, cut);
    if (part.empty() || part.size() > kRegMaxKeyNameLength) return RegResult::InvalidParameter;
    parts.emplace_back(part);
    if (baseDepth + parts.size() > kRegMaxDepth) return RegResult::InvalidParameter;
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return RegResult::Success;
}

// Follows `parts` from `from`; with `names`, collects the names as the hive keeps them.
Key* Walk(Key* from, const std::vector<std::string>& parts, std::vector<std::string>* names) {
  for (const std::string& part : parts) {
    auto it = from->subkeys.find(part);
    if (it == from->subkeys.end()) return nullptr;
    if (names) names->push_back(it->first);
    from = it->second.get();
  }
  return from;
}

// The key behind a handle in the current hive; null when it was deleted.
RegResult KeyAt(const std::vector<std::string>& path, Key& root, Key*& out) {
  out = Walk(&root, path, nullptr);
  return out ? RegResult::Success : RegResult::KeyDeleted;
}

RegResult KeyOf(RegKey key, Key& root, Key*& out) { return KeyAt(key->path, root, out); }

bool ValidValueName(const char* name) {
  return !name || std::strlen(name) <= kRegMaxValueNameLength;
}

std::string ValueName(const char* name) { return name ? std::string(name) : std::string(); }

// Copies a value's bytes out as RegQueryValue does (text gains its terminator).
RegResult CopyData(const Value& value, void* data, uint32_t* size) {
  if (data && !size) return RegResult::InvalidParameter;
  if (!size) return RegResult::Success;
  size_t need = value.data.size() + (value.type == RegType::Text ? 1 : 0);
  if (data) {
    if (*size < need) {
      *size = static_cast<uint32_t>(need);
      return RegResult::MoreData;
    }
    std::memcpy(data, value.data.data(), value.data.size());
    if (value.type == RegType::Text) static_cast<char*>(data)[value.data.size()] = '\0';
  }
  *size = static_cast<uint32_t>(need);
  return RegResult::Success;
}

RegResult CopyName(const std::string& text, char* name, uint32_t* nameSize) {
  if (!name || !nameSize) return RegResult::InvalidParameter;
  if (*nameSize < text.size() + 1) {
    *nameSize = static_cast<uint32_t>(text.size() + 1);
    return RegResult::MoreData;
  }
  std::memcpy(name, text.c_str(), text.size() + 1);
  *nameSize = static_cast<uint32_t>(text.size());
  return RegResult::Success;
}

// Reads the hive of `key` and finds its key; common start of every reading call.
RegResult ReadKey(RegKey key, Key*& out) {
  std::string dir = DirectoryOf(key);
  if (dir.empty()) return RegResult::NotFound;
  Key* root = nullptr;
  RegResult r = ReadTree(dir, key->hive, root);
  if (r != RegResult::Success) return r;
  return KeyOf(key, *root, out);
}

RegKey NewHandle(RegKey parent, const std::string& dir, std::vector<std::string> names,
                 RegAccess access) {
  return new RegKeyHandle{kHandleMagic, parent->hive, false, access == RegAccess::Full, dir,
                          std::move(names)};
}

RegResult OpenLocked(RegKey parent, const std::vector<std::string>& parts, RegAccess access,
                     const std::string& dir, RegKey* key) {
  Key* root = nullptr;
  RegResult r = ReadTree(dir, parent->hive, root);
  if (r != RegResult::Success) return r;
  Key* base = nullptr;
  r = KeyOf(parent, *root, base);
  if (r != RegResult::Success) return r;
  std::vector<std::string> names = parent->path;
  if (!Walk(base, parts, &names)) return RegResult::NotFound;
  if (access == RegAccess::Full && !HiveWritable(dir)) return RegResult::AccessDenied;
  *key = NewHandle(parent, dir, std::move(names), access);
  return RegResult::Success;
}

}  // namespace

// ---- interface ----------------------------------------------------------------------------

RegKey RegCurrentUser() { return PredefinedRoot(0); }
RegKey RegLocalMachine() { return PredefinedRoot(1); }
RegKey RegClassesRoot() { return PredefinedRoot(2); }

std::string RegistryDirectory() {
  if (const char* dir = std::getenv("ZAL_REGISTRY_DIR"); dir && *dir) return dir;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
    return std::string(xdg) + "/velquin-registry";
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else {
    struct passwd pw;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_dir)
      home = found->pw_dir;
  }
  if (home.empty()) return std::string();
  return home + "/.config/velquin-registry";
}

RegResult RegOpenKey(RegKey parent, const char* subKey, RegAccess access, RegKey* key) {
  if (!Valid(parent)) return RegResult::InvalidHandle;
  if (!key) return RegResult::InvalidParameter;
  *key = nullptr;
  std::vector<std::string> parts;
  RegResult r = SplitPath(subKey, parent->path.size(), parts);
  if (r != RegResult::Success) return r;
  std::lock_guard<std::mutex> guard(gMutex);
  std::string dir = DirectoryOf(parent);
  if (dir.empty()) return RegResult::NotFound;
  return OpenLocked(parent, parts, access, dir, key);
}

RegResult RegCreateKey(RegKey parent, const char* subKey, RegAccess access, RegKey* key,
                       bool* created) {
  if (!Valid(parent)) return RegResult::InvalidHandle;
  if (!key) return RegResult::InvalidParameter;
  *key = nullptr;
  if (created) *created = false;
  std::vector<std::string> parts;
  RegResult r = SplitPath(subKey, parent->path.size(), parts);
  if (r != RegResult::Success) return r;
  std::lock_guard<std::mutex> guard(gMutex);
  std::string dir = DirectoryOf(parent);
  if (dir.empty()) return RegResult::AccessDenied;
  r = OpenLocked(parent, parts, access, dir, key);
  if (r != RegResult::NotFound) return r;
  // The change may run again at a batch's commit: it holds copies, and tells what it did
  // through a shared record.
  struct Outcome {
    std::vector<std::string> names;
    bool made = false;
  };
  auto outcome = std::make_shared<Outcome>();
  r = ChangeHive(dir, parent->hive, [path = parent->path, parts, outcome](Key& root, bool& changed) {
    Key* at = nullptr;
    RegResult found = KeyAt(path, root, at);
    if (found != RegResult::Success) return found;
    outcome->names = path;
    for (const std::string& part : parts) {
      auto it = at->subkeys.find(part);
      if (it == at->subkeys.end()) {
        it = at->subkeys.emplace(part, std::make_unique<Key>()).first;
        changed = outcome->made = true;
      }
      outcome->names.push_back(it->first);
      at = it->second.get();
    }
    return RegResult::Success;
  });
  if (r != RegResult::Success) return r;
  if (created) *created = outcome->made;
  *key = NewHandle(parent, dir, outcome->names, access);
  return RegResult::Success;
}

RegResult RegCloseKey(RegKey key) {
  if (!Valid(key)) return RegResult::InvalidHandle;
  if (key->predefined) return RegResult::Success;
  key->magic = 0;
  delete key;
  return RegResult::Success;
}

RegResult RegQueryInfoKey(RegKey key, uint32_t* subKeys, uint32_t* values) {
  if (!Valid(key)) return RegResult::InvalidHandle;
  std::lock_guard<std::mutex> guard(gMutex);
  Key* k = nullptr;
  RegResult r = ReadKey(key, k);
  if (r != RegResult::Success) return r;
  if (subKeys) *subKeys = static_cast<uint32_t>(k->subkeys.size());
  if (values) *values = static_cast<uint32_t>(k->values.size());
  return RegResult::Success;
}

namespace {
// The named value of a key as the hive file holds it now; the caller holds gMutex.
RegResult FindValue(RegKey key, const char* name, const Value*& value) {
  if (!Valid(key)) return RegResult::InvalidHandle;
  Key* k = nullptr;
  RegResult r = ReadKey(key, k);
  if (r != RegResult::Success) return r;
  auto it = k->values.find(ValueName(name));
  if (it == k->values.end()) return RegResult::NotFound;
  value = &it->second;
  return RegResult::Success;
}
}  // namespace

RegResult RegQueryValue(RegKey key, const char* name, RegType* type, void* data,
                        uint32_t* size) {
  std::lock_guard<std::mutex> guard(gMutex);
  const Value* value = nullptr;
  RegResult r = FindValue(key, name, value);
  if (r != RegResult::Success) return r;
  if (type) *type = value->type;
  return CopyData(*value, data, size);
}

RegResult RegQueryValue(RegKey key, const char* name, RegType* type, std::string* data) {
  std::lock_guard<std::mutex> guard(gMutex);
  const Value* value = nullptr;
  RegResult r = FindValue(key, name, value);
  if (r != RegResult::Success) return r;
  if (type) *type = value->type;
  if (data) *data = value->data;
  return RegResult::Success;
}

RegResult RegSetValue(RegKey key, const char* name, RegType type, const void* data,
                      uint32_t size) {
  if (!Valid(key)) return RegResult::InvalidHandle;
  if (!key->write) return RegResult::AccessDenied;
  if (!ValidValueName(name) || (!data && size > 0) || size > kRegMaxValueSize)
    return RegResult::InvalidParameter;
  Value value{type, {}};
  const char* bytes = static_cast<const char*>(data);
  switch (type) {
    case RegType::Text: value.data.assign(bytes ? bytes : "", bytes ? strnlen(bytes, size) : 0); break;
    case RegType::Dword:
      if (size != 4) return RegResult::InvalidParameter;
      value.data.assign(bytes, 4);
      break;
    case RegType::Binary: value.data.assign(bytes ? bytes : "", size); break;
    default: return RegResult::InvalidParameter;
  }
  std::lock_guard<std::mutex> guard(gMutex);
  std::string dir = DirectoryOf(key);
  if (dir.empty()) return RegResult::AccessDenied;
  return ChangeHive(dir, key->hive, [path = key->path, name = ValueName(name), value](Key& root, bool& changed) {
    Key* k = nullptr;
    RegResult r = KeyAt(path, root, k);
    if (r != RegResult::Success) return r;
    auto it = k->values.find(name);
    if (it == k->values.end()) {
      k->values.emplace(name, value);
      changed = true;
    } else if (it->second.type != value.type || it->second.data != value.data) {
      it->second = value;  // the name keeps the case it was first given
      changed = true;
    }
    return RegResult::Success;
  });
}

RegResult RegDeleteValue(RegKey key, const char* name) {
  if (!Valid(key)) return RegResult::InvalidHandle;
  if (!key->write) return RegResult::AccessDenied;
  if (!ValidValueName(name)) return RegResult::InvalidParameter;
  std::lock_guard<std::mutex> guard(gMutex);
  std::string dir = DirectoryOf(key);
  if (dir.empty()) return RegResult::NotFound;
  return ChangeHive(dir, key->hive, [path = key->path, name = ValueName(name)](Key& root, bool& changed) {
    Key* k = nullptr;
    RegResult r = KeyAt(path, root, k);
    if (r != RegResult::Success) return r;
    if (k->values.erase(name) == 0) return RegResult::NotFound;
    changed = true;
    return RegResult::Success;
  });
}

namespace {
RegResult DeleteBelow(RegKey parent, const char* subKey, bool wholeTree) {
  if (!Valid(parent)) return RegResult::InvalidHandle;
  if (!parent->write) return RegResult::AccessDenied;
  std::vector<std::string> parts;
  RegResult r = SplitPath(subKey, parent->path.size(), parts);
  if (r != RegResult::Success) return r;
  if (parts.empty() && !wholeTree) return RegResult::InvalidParameter;
  std::lock_guard<std::mutex> guard(gMutex);
  std::string dir = DirectoryOf(parent);
  if (dir.empty()) return RegResult::NotFound;
  return ChangeHive(dir, parent->hive, [path = parent->path, parts, wholeTree](Key& root, bool& changed) {
    Key* at = nullptr;
    RegResult found = KeyAt(path, root, at);
    if (found != RegResult::Success) return found;
    if (parts.empty()) {  // empty the key itself
      changed = !at->subkeys.empty() || !at->values.empty();
      at->subkeys.clear();
      at->values.clear();
      return RegResult::Success;
    }
    std::vector<std::string> above(parts.begin(), parts.end() - 1);
    Key* container = Walk(at, above, nullptr);
    if (!container) return RegResult::NotFound;
    auto it = container->subkeys.find(parts.back());
    if (it == container->subkeys.end()) return RegResult::NotFound;
    if (!wholeTree && !it->second->subkeys.empty()) return RegResult::AccessDenied;
    container->subkeys.erase(it);
    changed = true;
    return RegResult::Success;
  });
}
}  // namespace

RegResult RegDeleteKey(RegKey parent, const char* subKey) {
  return DeleteBelow(parent, subKey, false);
}

RegResult RegDeleteTree(RegKey parent, const char* subKey) {
  return DeleteBelow(parent, subKey, true);
}

RegResult RegEnumKey(RegKey key, uint32_t index, char* name, uint32_t* nameSize) {
  std::string text;
  RegResult r = RegEnumKey(key, index, &text);
  if (r != RegResult::Success) return r;
  return CopyName(text, name, nameSize);
}

RegResult RegEnumKey(RegKey key, uint32_t index, std::string* name) {
  if (!Valid(key)) return RegResult::InvalidHandle;
  std::lock_guard<std::mutex> guard(gMutex);
  Key* k = nullptr;
  RegResult r = ReadKey(key, k);
  if (r != RegResult::Success) return r;
  if (index >= k->subkeys.size()) return RegResult::NoMoreItems;
  if (name) *name = std::next(k->subkeys.begin(), index)->first;
  return RegResult::Success;
}

RegResult RegEnumValue(RegKey key, uint32_t index, char* name, uint32_t* nameSize, RegType* type,
                       void* data, uint32_t* dataSize) {
  if (!Valid(key)) return RegResult::InvalidHandle;
  std::lock_guard<std::mutex> guard(gMutex);
  Key* k = nullptr;
  RegResult r = ReadKey(key, k);
  if (r != RegResult::Success) return r;
  if (index >= k->values.size()) return RegResult::NoMoreItems;
  auto it = std::next(k->values.begin(), index);
  r = CopyName(it->first, name, nameSize);
  if (r != RegResult::Success) return r;
  if (type) *type = it->second.type;
  return CopyData(it->second, data, dataSize);
}

RegResult RegEnumValue(RegKey key, uint32_t index, std::string* name, RegType* type,
                       std::string* data) {
  if (!Valid(key)) return RegResult::InvalidHandle;
  std::lock_guard<std::mutex> guard(gMutex);
  Key* k = nullptr;
  RegResult r = ReadKey(key, k);
  if (r != RegResult::Success) return r;
  if (index >= k->values.size()) return RegResult::NoMoreItems;
  auto it = std::next(k->values.begin(), index);
  if (name) *name = it->first;
  if (type) *type = it->second.type;
  if (data) *data = it->second.data;
  return RegResult::Success;
}

}  // namespace platform

namespace platform {

RegBatch::RegBatch() {
  std::lock_guard<std::mutex> guard(gMutex);
  if (!tBatch) {
    tBatch = new BatchState;
    state_ = tBatch;
  }
}

RegBatch::~RegBatch() {
  std::lock_guard<std::mutex> guard(gMutex);
  End();
}

void RegBatch::End() {
  if (!state_) return;
  delete static_cast<BatchState*>(state_);
  state_ = nullptr;
  tBatch = nullptr;
}

RegResult RegBatch::Commit() {
  std::lock_guard<std::mutex> guard(gMutex);
  if (!state_) return RegResult::Success;
  BatchState* batch = static_cast<BatchState*>(state_);
  tBatch = nullptr;  // the changes go to the files now
  RegResult result = RegResult::Success;
  for (auto& [path, staged] : batch->hives) {
    if (staged.changes.empty()) continue;
    // Applied again to the file's tree as it is now, so changes another process made meanwhile
    // stay; a change that no longer applies (its key went) is passed over.
    RegResult r = ChangeHiveFile(staged.dir, staged.hive, [&staged](Key& root, bool& changed) {
      for (const HiveChange& change : staged.changes) {
        bool one = false;
        if (change(root, one) == RegResult::Success && one) changed = true;
      }
      return RegResult::Success;
    });
    if (r != RegResult::Success && result == RegResult::Success) result = r;
  }
  tBatch = batch;
  End();
  return result;
}

}  // namespace platform
