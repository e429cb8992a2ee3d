#pragma once
// The engine's start-up options: named text values gathered from the built-in default string,
// the environment, option files and the command line, later sources overriding earlier ones.
//
// Syntax of an option text: tokens of an optional sign ("/", "-" or "+"), a name, and a value
// after "=" (quoted with ' or " to keep blanks; unquoted it runs up to a blank that is
// followed by a sign) or a single trailing "-" or "+". Names ignore case. A "+" token appends
// its value to a non-empty earlier value with a comma.
#include <string>
#include <unordered_map>

#include "brov/base/AnsiString.h"
#include "brov/base/KeyedHash.h"
#include "brov/base/String.h"

namespace Brov {

class Options {
 public:
  Options();
  ~Options();
  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;

  void Parse(const char* text);

  bool IsSet(const char* name) const;
  // Each answers whether the option is present; absent options give the default.
  bool GetString(const char* name, String& out, const String& defaultValue) const;
  // "-..." , "false" or "off" give false; "+...", "true" or "on" give true; any other value,
  // the empty one included, gives the opposite of the default (a bare switch turns it over).
  bool GetBool(const char* name, bool& out, bool defaultValue) const;
  // Decimal numbers, read the same whatever the process locale; 0 for an empty value.
  bool GetInt(const char* name, int& out, int defaultValue) const;
  bool GetFloat(const char* name, float& out, float defaultValue) const;

  // Iterates over the parts of a value separated by any of the delimiter characters.
  void ResetValues(const char* name, const char* delimiters);
  // The next part without trailing white space; false when the option is absent, the parts
  // have ended, or the iteration stands on a delimiter (a value that starts with one).
  bool GetNextValue(const char* name, String& out);

  // Parses a whole option file; a UTF-16 file (FF FE) is converted to the 8-bit code page
  // first. A file that cannot be opened is skipped.
  void LoadFile(const char* path);
  // Environment variables and option files of a program: "Options", then <programName>Options,
  // then <executable>Options when that differs (the executable's name without folder,
  // extension and a trailing "_7s"); then the files of those names with ".txt" in the
  // executable's folder, and in the current folder when that is another one.
  void LoadOptionFiles(const char* programName, const char* executablePath);
  // The option files and environment of the program, then its command line.
  void SetCommandLine(const char* programName, const char* commandLine);

  // Number of distinct options.
  unsigned int Count() const { return count_; }

  // Largest option file read; a bigger file is skipped.
  static constexpr unsigned int kMaxFileSize = 1u << 20;

 private:
  struct Entry;
  Entry* Find(const char* name) const;
  Entry* FindOrAdd(const char* name, unsigned int length);
  void Set(const char* name, unsigned int nameLength, const char* value, unsigned int valueLength, bool append);

  Entry* head_ = nullptr;
  Entry* tail_ = nullptr;
  unsigned int count_ = 0;
  // The entries by their lower-case names: option files may name any number of options, and
  // each token of them looks its name up.
  std::unordered_map<std::string, Entry*, KeyedStdHash, std::equal_to<>> byName_;
};

}  // namespace Brov
