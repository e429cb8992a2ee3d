/*
 * Keeps named options as text and reads them back as strings, flags, numbers or delimited parts.
 * Parse cuts a text into names and values and gives each pair to Set, which finds or makes the
 * entry through FindOrAdd. SetCommandLine feeds Parse from the environment, then the option files,
 * then the command line, so a later source replaces an earlier value unless its sign is '+'.
 * Walking the parts of a value needs ResetValues before GetNextValue, and setting the option again
 * ends the walk.
 */
#include "brov/base/Options.h"

#include "brov/base/files/File.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/CodePage.h"
#include "platform/CrtNumbers.h"
#include "platform/Environment.h"
#include "platform/PathScan.h"
#include "platform/Thread.h"

namespace Brov {

// One option. The linked list owns the entries and keeps them in order of first appearance;
// byName_ only points at them.
struct Options::Entry {
  Entry* next = nullptr;
  Entry* prev = nullptr;
  AnsiString name;  // lower case
  AnsiString value;
  AnsiString delimiters;
  int cursor = -1;  // position in value of the next part; -1 when none
};

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsSign(char c) { return c == '/' || c == '-' || c == '+'; }

// The name as the entries hold it: each byte in lower case.
std::string LoweredName(const char* name) {
  // Must fold case as AnsiString::ToLower does for the keys in FindOrAdd, or Find would miss
  // stored names.
  std::string lowered(name);
  for (char& c : lowered) c = static_cast<char>(platform::ToLower(static_cast<unsigned char>(c)));
  return lowered;
}

std::string KeyOf(const AnsiString& lowered) { return std::string(lowered.Text() ? lowered.Text() : ""); }

}  // namespace

Options::Options() = default;

Options::~Options() {
  while (head_) {
    Entry* next = head_->next;
    delete head_;
    head_ = next;
  }
  tail_ = nullptr;
  count_ = 0;
  byName_.clear();
}

Options::Entry* Options::Find(const char* name) const {
  if (!name) return nullptr;
  const auto found = byName_.find(LoweredName(name));
  return found == byName_.end() ? nullptr : found->second;
}

Options::Entry* Options::FindOrAdd(const char* name, unsigned int length) {
  AnsiString lowered;
  lowered.Assign(name, length);
  lowered.ToLower();
  // One look-up finds the name or makes its place.
  const auto [place, added] = byName_.try_emplace(KeyOf(lowered), nullptr);
  if (!added) return place->second;
  Entry* e = nullptr;
  try {
    e = new Entry;
  } catch (...) {
    // Takes the place back out: a name left there with a null entry would be returned as found by
    // the next FindOrAdd, and Set would write through the null pointer.
    byName_.erase(place);
    throw;
  }
  place->second = e;
  e->name = lowered;
  e->prev = tail_;
  if (tail_)
    tail_->next = e;
  else
    head_ = e;
  tail_ = e;
  ++count_;
  return e;
}

void Options::Set(const char* name, unsigned int nameLength, const char* value, unsigned int valueLength,
                  bool append) {
  Entry* e = FindOrAdd(name, nameLength);
  // Appending joins with a comma: Input=Win32 followed by +Input=DirectX gives "Win32,DirectX".
  // When either side is empty the new value simply replaces the old one, so +Input with no value
  // leaves the option set but empty.
  if (append && e->value.Length() > 0 && valueLength > 0) {
    AnsiString joined = e->value;
    joined += ",";
    AnsiString part;
    part.Assign(value, valueLength);
    joined += part;
    e->value = joined;
  } else {
    e->value.Assign(value, valueLength);
  }
  // The old offset means nothing in the changed text, so GetNextValue returns false until
  // ResetValues is called again.
  e->cursor = -1;
}

void Options::Parse(const char* text) {
  if (!text) return;
  // Room in the name table for as many more options as the text has tokens that start with a
  // sign after a blank (an option file may hold a hundred thousand), so that it is laid out once
  // and not again each time it fills: the text itself bounds the count.
  size_t tokens = IsSign(*text) ? 1 : 0;
  for (const char* t = text; *t; ++t)
    if (IsBlank(t[0]) && IsSign(t[1])) ++tokens;
  byName_.reserve(byName_.size() + tokens);
  const char* p = text;
  while (*p) {
    while (IsBlank(*p)) ++p;
    if (!*p) break;
    char sign = 0;
    // The sign is optional. Only '+' has an effect later, as the request to append; '/', '-' and
    // no sign all replace.
    if (IsSign(*p)) sign = *p++;
    const char* name = p;
    while (*p && !IsBlank(*p) && *p != '=' && *p != '-' && *p != '+') ++p;
    // A name ends at '-' or '+' as well as at a blank or '=', so neither can be part of a name.
    // That lets -LogFlush- be read as the name LogFlush with the value "-".
    const unsigned int nameLength = static_cast<unsigned int>(p - name);

    const char* value = p;
    unsigned int valueLength = 0;
    // Looks ahead for '=' past blanks, so "Name = value" works. Without one, p stays right behind
    // the name and the blanks are skipped by the next round.
    const char* q = p;
    while (IsBlank(*q)) ++q;
    if (*q == '=') {
      ++q;
      while (IsBlank(*q)) ++q;
      // Inside quotes, blanks and signs belong to the value, and the quotes themselves are left
      // out. Either kind of quote closes the value, and an unclosed one runs to the end of the
      // text.
      if (*q == '"' || *q == '\'') {
        value = ++q;
        while (*q && *q != '"' && *q != '\'') ++q;
        valueLength = static_cast<unsigned int>(q - value);
        if (*q) ++q;
      } else {
        // An unquoted value may hold blanks: "-Name=Two Words -Fast" gives "Two Words" and then
        // the option Fast. Line ends count as blanks, so in an option file the option after such a
        // value needs a sign to be seen as a new one.
        value = q;
        while (*q) {
          if (IsBlank(*q)) {
            // A run of blanks ends the value when a sign follows it; otherwise the value goes
            // on past the whole run (each blank of it would find the same end).
            const char* r = q;
            while (IsBlank(*r)) ++r;
            if (IsSign(*r)) break;
            q = r;
            continue;
          }
          ++q;
        }
        // Only blanks that reach the end of the text, such as a file's last newline, are left to
        // trim; a run before a sign has already ended the value.
        const char* end = q;
        while (end > value && IsBlank(end[-1])) --end;
        valueLength = static_cast<unsigned int>(end - value);
      }
      p = q;
    } else if (*p == '-' || *p == '+') {
      value = p++;
      valueLength = 1;
    }
    // A lone sign or a value without a name stores nothing, but p has moved on by now, so the loop
    // still comes to an end.
    if (nameLength > 0) Set(name, nameLength, value, valueLength, sign == '+');
  }
}

bool Options::IsSet(const char* name) const { return Find(name) != nullptr; }

bool Options::GetString(const char* name, String& out, const String& defaultValue) const {
  if (const Entry* e = Find(name)) {
    out = e->value;
    return true;
  }
  out = defaultValue;
  return false;
}

// Returns whether the option exists, not its value. A leading '-' or '+' decides before the words
// do, so "-5" reads as false. Anything unrecognised, an empty value included, gives the opposite
// of the default: a bare -ShowFPS read with the default false yields true.
bool Options::GetBool(const char* name, bool& out, bool defaultValue) const {
  const Entry* e = Find(name);
  if (!e) {
    out = defaultValue;
    return false;
  }
  const AnsiString& v = e->value;
  if (v.Length() > 0 && v[0u] == '-')
    out = false;
  else if (v.Length() > 0 && v[0u] == '+')
    out = true;
  else if (v.EqualsIgnoreCase("false") || v.EqualsIgnoreCase("off"))
    out = false;
  else if (v.EqualsIgnoreCase("true") || v.EqualsIgnoreCase("on"))
    out = true;
  else
    out = !defaultValue;
  return true;
}

bool Options::GetInt(const char* name, int& out, int defaultValue) const {
  const Entry* e = Find(name);
  if (!e) {
    out = defaultValue;
    return false;
  }
  // As the original runtime reads decimal numbers: out-of-range values saturate at 32 bits.
  out = platform::CrtStrtol(e->value.Text(), nullptr, 10);
  return true;
}

bool Options::GetFloat(const char* name, float& out, float defaultValue) const {
  const Entry* e = Find(name);
  if (!e) {
    out = defaultValue;
    return false;
  }
  out = static_cast<float>(platform::CrtAtof(e->value.Text()));
  return true;
}

void Options::ResetValues(const char* name, const char* delimiters) {
  Entry* e = Find(name);
  if (!e) return;
  e->delimiters = delimiters ? delimiters : "";
  e->cursor = 0;
}

// Hands out one part per call and moves the cursor to the next. With the delimiter ",", the value
// "File:Err, Prog" gives "File:Err", moves the cursor to 10, gives "Prog", sets the cursor to -1
// and then returns false.
bool Options::GetNextValue(const char* name, String& out) {
  Entry* e = Find(name);
  if (!e || e->cursor < 0) return false;
  const char* text = e->value.Text();
  const char* delimiters = e->delimiters.Text();
  const char* p = text + e->cursor;
  // After a part the cursor is past any delimiters, so one can stand here only at the very start
  // of a value, which then yields no parts.
  if (!*p || std::strchr(delimiters, *p)) return false;
  const char* start = p;
  while (*p && !std::strchr(delimiters, *p)) ++p;
  const char* end = p;
  while (end > start && IsBlank(end[-1])) --end;
  AnsiString part;
  part.Assign(start, static_cast<unsigned int>(end - start));
  out = part;
  while (*p && (IsBlank(*p) || std::strchr(delimiters, *p))) ++p;
  // Runs of delimiters and blanks were skipped as one, so "a,,b" gives two parts and no empty one
  // between them.
  e->cursor = *p ? static_cast<int>(p - text) : -1;
  return true;
}

}  // namespace Brov

namespace Brov {
namespace {

// The folder part of a path ("" when there is none), '/' and '\' both separating.
std::string FolderOf(const std::string& path) {
  size_t slash = platform::FindLastSeparator(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder + "/" + name;
}

// Compares resolved paths, so links and relative forms of one folder match; "" stands for the
// current folder. If either path cannot be resolved, the texts are compared as written.
bool SameFolder(const std::string& a, const std::string& b) {
  char ra[PATH_MAX], rb[PATH_MAX];
  if (realpath(a.empty() ? "." : a.c_str(), ra) && realpath(b.empty() ? "." : b.c_str(), rb))
    return std::strcmp(ra, rb) == 0;
  return a == b;
}

bool EqualIgnoreCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (platform::ToLower(static_cast<unsigned char>(a[i])) != platform::ToLower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A whole file of at most kMaxFileSize bytes; false when it cannot be read.
bool ReadWholeFile(const char* path, std::string& out) {
  if (!path || !*path) return false;
  try {
    File file;
    if (file.Open(path, File::kModeRead).Failed()) return false;
    char block[File::kBlockSize];
    for (;;) {
      const uint32_t n = file.Read(block, sizeof block, 1);
      if (n == 0) break;
      // Checked before the append, so out never grows past the limit. On failure it may hold the
      // blocks read so far, which the caller must not use.
      if (out.size() + n > Options::kMaxFileSize) return false;
      out.append(block, n);
    }
    return true;
  } catch (...) {
    // A file that fails while being read is skipped like one that does not open.
    return false;
  }
}

}  // namespace

void Options::LoadFile(const char* path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return;
  // FF FE is the UTF-16 little-endian byte order mark; it is skipped and the rest converted to
  // byte text. Other files are parsed as they stand, up to their first zero byte.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::string text;
    platform::Utf16ToAcp(platform::Utf16FromLittleEndian(bytes.data() + 2, bytes.size() - 2), text);
    Parse(text.c_str());
  } else {
    Parse(bytes.c_str());
  }
}

void Options::LoadOptionFiles(const char* programName, const char* executablePath) {
  const std::string baseName = std::string(programName ? programName : "") + "Options";
  std::string exePath = executablePath ? executablePath : "";
  // With no separator in the path, npos + 1 wraps to 0 and the whole path is the name.
  std::string exeName = exePath.substr(platform::FindLastSeparator(exePath) + 1);
  if (size_t dot = exeName.rfind('.'); dot != std::string::npos) exeName.resize(dot);
  if (exeName.size() >= 3 && EqualIgnoreCase(exeName.substr(exeName.size() - 3), "_7s"))
    exeName.resize(exeName.size() - 3);
  exeName += "Options";
  // For the program name Game and the file Game_7s.exe both names come to GameOptions. Reading the
  // same source twice would append its '+' values twice.
  const bool differ = !EqualIgnoreCase(exeName, baseName);

  Parse(platform::GetEnvironment("Options"));
  Parse(platform::GetEnvironment(baseName.c_str()));
  if (differ) Parse(platform::GetEnvironment(exeName.c_str()));

  auto loadFrom = [&](const std::string& folder) {
    LoadFile(Join(folder, baseName + ".txt").c_str());
    if (differ) LoadFile(Join(folder, exeName + ".txt").c_str());
  };
  const std::string exeFolder = FolderOf(exePath);
  loadFrom(exeFolder);
  char cwd[PATH_MAX];
  // The current folder comes last, so its options win over those beside the executable. It is
  // skipped when both are one folder, again to keep '+' values from doubling.
  if (getcwd(cwd, sizeof cwd) && !SameFolder(cwd, exeFolder)) loadFrom(cwd);
}

void Options::SetCommandLine(const char* programName, const char* commandLine) {
  char exe[PATH_MAX];
  // An empty path makes the executable's folder the current one, so the files there are read once.
  if (!platform::ExecutablePath(exe, sizeof exe)) exe[0] = 0;
  LoadOptionFiles(programName, exe);
  Parse(commandLine ? commandLine : "");
}

}  // namespace Brov
