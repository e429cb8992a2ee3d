#pragma once
// Reader of engine configuration texts: the scanner ConfigParserCore turns the text into
// tokens, the grammar builds a ConfigData tree from them, and ConfigParser owns both and
// reports the outcome as a result code.
//
// A text is the version keyword ("ver" or "version") and a number with a decimal point,
// then at least one node; every value ends with ";"; blocks are name { nodes } or
// name ( text ) { nodes }; arrays are written with commas, with or without parentheses;
// adjacent strings join into one.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "brov/base/ConfigData.h"
#include "brov/base/PString.h"
#include "brov/base/Result.h"

namespace Brov {

class MemoryFile;

// Where a configuration text comes from: its name and its bytes, read from the current
// position to the end.
class ConfigReader {
 public:
  virtual ~ConfigReader() = default;
  virtual const char* Name() const = 0;
  // Reads at most size bytes; answers the count, 0 at the end, or -1 on a read error.
  virtual long Read(void* buffer, size_t size) = 0;
};

// A text held in memory (not copied; it must outlive the reader).
class MemoryConfigReader : public ConfigReader {
 public:
  MemoryConfigReader(const char* name, const void* data, size_t length)
      : name_(name), data_(static_cast<const char*>(data)), length_(length) {}
  const char* Name() const override { return name_; }
  long Read(void* buffer, size_t size) override;

 private:
  const char* name_;
  const char* data_;
  size_t length_;
  size_t pos_ = 0;
};

class ConfigParserCore {
 public:
  // Token codes. 0 is the end of the text; negative codes are scanner errors.
  enum Token {
    ASSIGN = 1, CLOSE = 2, COMMA = 3, END = 4, FLOAT = 5, FLOATIND = 6, FLOATINF = 7,
    FLOATQNAN = 8, HEXSTRING = 9, INT = 10, OPEN = 11, RAWASSIGN = 12, SC = 13, START = 14,
    STRING = 15, VERSION = 16,
  };
  static constexpr int kEndOfInput = 0;
  static constexpr int kErrorHex = -1;   // unexpected character in hexadecimal data
  static constexpr int kErrorScan = -2;  // unexpected character, bad escape, NUL byte

  // Scans length bytes of text (kept by the caller while scanning); name goes into messages.
  ConfigParserCore(const PString& name, const char* text, size_t length);

  int Next();
  // Text carried by the last token (STRING, INT, FLOAT, the special floats, HEXSTRING).
  bool HasText() const { return hasText_; }
  const std::string& Text() const { return text_; }
  int Line() const { return line_; }
  const PString& Name() const { return name_; }

 private:
  enum State : unsigned char { kStart, kMain, kWord, kQuoted, kHex, kComment };

  void Push(State s);
  void Pop();
  int Emit(int token, std::string text);
  int EmitBuffer(int token);
  // One pattern of the current state: a token, 0 to go on scanning, or an error.
  int StepStart();
  int StepComment();
  int StepMain();
  int StepWord();
  int StepQuoted();
  int StepHex();

  PString name_;
  const unsigned char* pos_;
  const unsigned char* end_;
  State state_ = kStart;
  std::vector<State> stack_;
  int line_ = 1;
  bool hasText_ = false;
  std::string text_;
  std::string buffer_;  // word, quoted text or hexadecimal digits being collected
};

class ConfigParser {
 public:
  enum Results {
    RES_OK = 0,
    RES_UNKNOWN = 1,
    RES_FILE_OPEN_ERROR = 2,
    RES_FILE_FORMAT_ERROR = 3,
    RES_FILE_VERSION_ERROR = 4,
    RES_INVALID_PARAMETER = 5,
  };
  // Names and texts of the codes, indexed by code - 1, ended by a null entry.
  static const ResultEntry results[6];
  using ParseResult = ResultClass<results, Results>;

  // Longest text read into memory; a longer one is not a configuration text.
  static constexpr size_t kMaxTextSize = 64u << 20;
  // Deepest nesting of blocks.
  static constexpr int kMaxNesting = 200;

  ConfigParser();
  virtual ~ConfigParser();
  ConfigParser(const ConfigParser&) = delete;
  ConfigParser& operator=(const ConfigParser&) = delete;

  // Reads the text to its end and parses it: 0 parsed, 3 the text could not be read or does
  // not parse. A text that starts with the little-endian UTF-16 mark is converted to the
  // 8-bit code page first. The root is replaced by every parse; after a failure it has no
  // children.
  ParseResult Parse(ConfigReader& reader);
  // Opens the file (a "name:" substitution prefix allowed, "CFIL" files decompressed) and
  // parses it as text. RES_FILE_OPEN_ERROR when it cannot be opened: the tree of the last
  // parse then stays as it was.
  ParseResult Parse(const char* path);
  // Parses a memory file from its current position, named after it.
  ParseResult Parse(MemoryFile& file);

  // The tree of the last parse (its children are the text's top-level nodes); null before
  // the first parse.
  const ConfigData* GetRoot() const { return root_; }
  float GetVersion() const { return version_; }
  const PString& Name() const { return name_; }
  // The last syntax error as "name(line): message" ("name: message" at line 0), at most
  // 1023 characters; empty when the last parse gave none. Not logged anywhere.
  const char* LastError() const { return error_.c_str(); }

 private:
  friend class ConfigGrammar;
  Results ParseText();

  std::unique_ptr<ConfigParserCore> scanner_;
  PString name_;
  ConfigData* root_ = nullptr;
  float version_ = 0.0f;
  std::string text_;
  std::string error_;
};

}  // namespace Brov
