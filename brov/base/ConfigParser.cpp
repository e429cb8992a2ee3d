/*
 * Turns configuration text into a tree of ConfigData nodes. Each Parse overload brings its input
 * into text_ and hands over to ParseText, which sets up a scanner over that buffer and a
 * ConfigGrammar that pulls tokens from it one at a time. The grammar rules call each other
 * recursively and add nodes as values are recognised; a syntax error leaves them by exception, and
 * Run turns that into false. The scanner keeps pointers into text_, so that buffer must not change
 * while the scanner is in use.
 */
#include "brov/base/ConfigParser.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "brov/base/files/File.h"
#include "brov/base/files/MemoryFile.h"
#include "platform/CodePage.h"
#include "platform/CrtNumbers.h"

namespace Brov {

// The bound of 6 counts the closing pair of null pointers, so a new row needs a larger bound as
// well.
const ResultEntry ConfigParser::results[6] = {
    {"RES_UNKNOWN", "Unknown error"},
    {"RES_FILE_OPEN_ERROR", "Unable to open file"},
    {"RES_FILE_FORMAT_ERROR", "Unexpected file format"},
    {"RES_FILE_VERSION_ERROR", "Incompatible file version"},
    {"RES_INVALID_PARAMETER", "Invalid parameter"},
    {nullptr, nullptr},
};

// Copies what is left when less than size remains: with 10 bytes held and 8 read, a request for 4
// yields 2 and the next one yields 0, which Parse takes as the end of the text. The unsigned
// subtraction relies on pos_ not passing length_.
long MemoryConfigReader::Read(void* buffer, size_t size) {
  const size_t n = size < length_ - pos_ ? size : length_ - pos_;
  std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return static_cast<long>(n);
}

namespace {

using Core = ConfigParserCore;

// The token value is the index, so the order of the names must match the numbering of the token
// constants; a value outside 0 to 16 gives "?".
const char* TokenName(int token) {
  static const char* const names[] = {"end of file", "ASSIGN",    "CLOSE",    "COMMA",  "END",
                                      "FLOAT",       "FLOATIND",  "FLOATINF", "FLOATQNAN",
                                      "HEXSTRING",   "INT",       "OPEN",     "RAWASSIGN",
                                      "SC",          "START",     "STRING",   "VERSION"};
  return token >= 0 && token <= 16 ? names[token] : "?";
}

// Tokens that may stand in an array. HEXSTRING is not among them, so raw data can be a value of
// its own but not an array item.
bool IsItem(int t) {
  return t == Core::INT || t == Core::FLOAT || t == Core::FLOATQNAN || t == Core::FLOATINF ||
         t == Core::FLOATIND || t == Core::STRING;
}

float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The special float values keep the sign that atof reads from their text.
float SpecialValue(int token, const std::string& text) {
  const bool negative = platform::CrtAtof(text.c_str()) < 0;
  // Infinity has an empty mantissa, and the two NaN kinds differ in bit 21: 0x7FE00000 against
  // 0x7FC00000. The negative forms add the top bit.
  switch (token) {
    case Core::FLOATQNAN: return FromBits(negative ? 0xFFE00000u : 0x7FE00000u);
    case Core::FLOATINF: return FromBits(negative ? 0xFF800000u : 0x7F800000u);
    default: return FromBits(negative ? 0xFFC00000u : 0x7FC00000u);
  }
}

// One array item: its kind is INT, FLOAT or STRING (the special floats are FLOAT).
struct Item {
  int kind;
  std::string text;
  // Holds a value for FLOAT items, as i does for INT items; a STRING item leaves both at zero and
  // is converted from text when an array needs a number.
  float f = 0.0f;
  int i = 0;
};

// Expects a token that IsItem accepts, because whatever is not INT, FLOAT or STRING is taken for a
// special float.
Item MakeItem(int token, const std::string& text) {
  Item it{token, text};
  if (token == Core::INT) {
    // Base 0 lets the prefix choose the radix, as strtol defines it: 0x1F gives 31 and 010 gives
    // 8.
    it.i = platform::CrtStrtol(text.c_str(), nullptr, 0);
  } else if (token == Core::FLOAT) {
    it.f = static_cast<float>(platform::CrtAtof(text.c_str()));
  } else if (token != Core::STRING) {
    it.kind = Core::FLOAT;
    it.f = SpecialValue(token, text);
  }
  return it;
}

// Does not check its argument; the digits it gets have passed IsHex in the scanner. For example
// 'F' gives 15.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Thrown to leave the nested rules from any depth. It carries nothing, because a message, if there
// is one, is already in owner_.error_.
struct Stop {};

}  // namespace

// The 34-rule grammar as a parser with one token of look-ahead; it fails on the first token
// that cannot continue a valid text, as an LALR(1) parser of the same grammar does.
class ConfigGrammar {
 public:
  ConfigGrammar(ConfigParser& owner, Core& scanner) : owner_(owner), sc_(scanner) {}

  // main ::= version nodeList
  bool Run(ConfigData& holder) {
    try {
      Advance();
      if (tok_ != Core::VERSION) Fail();
      Advance();
      // The version must contain a point: "version 1.0" passes, while "version 1" scans as INT and
      // fails.
      if (tok_ != Core::FLOAT) Fail();
      // Stored before the body is read, so version_ is set even when a later token makes the parse
      // fail.
      owner_.version_ = static_cast<float>(platform::CrtAtof(text_.c_str()));
      Advance();
      NodeList(holder, false);
      return true;
    } catch (const Stop&) {
      return false;
    }
  }

 private:
  // Loads the look-ahead token into tok_, hasText_ and text_. The previous text is overwritten, so
  // a rule that still needs it must copy it before calling this.
  void Advance() {
    tok_ = sc_.Next();
    hasText_ = sc_.HasText();
    text_ = hasText_ ? sc_.Text() : std::string();
    // Bad hexadecimal data carries no token text, so it gets a plain message. Other negative codes
    // leave error_ empty, as ParseText cleared it.
    if (tok_ == Core::kErrorHex) {
      Message("Syntax error.");
      throw Stop();
    }
    if (tok_ < 0) throw Stop();  // no message
  }

  void Message(const char* message) {
    char line[1024];
    const char* name = sc_.Name().Text() ? sc_.Name().Text() : "";
    // Produces, for example, "a.cfg(12): Syntax error at SC."; the number is left out when the
    // line is 0. Longer messages are cut to the buffer size.
    if (sc_.Line() != 0)
      std::snprintf(line, sizeof line, "%s(%d): %s", name, sc_.Line(), message);
    else
      std::snprintf(line, sizeof line, "%s: %s", name, message);
    owner_.error_ = line;
  }

  [[noreturn]] void Fail() {
    char message[1024];
    if (hasText_)
      std::snprintf(message, sizeof message, "Syntax error at %s.", text_.c_str());
    else
      std::snprintf(message, sizeof message, "Syntax error at %s.", TokenName(tok_));
    Message(message);
    throw Stop();
  }

  void Expect(int token) {
    if (tok_ != token) Fail();
  }

  // nodeList ::= node | nodeList node; inside a block it may be empty (START END).
  void NodeList(ConfigData& list, bool nested) {
    // A loop in place of the left-recursive rule. The top level ends at the end of the input and
    // needs at least one child; a block ends at END, which is left as look-ahead for Compound to
    // consume.
    for (;;) {
      if (tok_ == Core::kEndOfInput) {
        if (nested || !list.HasChildren()) Fail();
        return;
      }
      if (tok_ == Core::END) {
        if (!nested) Fail();
        return;
      }
      Node(list);
    }
  }

  // Each path that returns has consumed the end of its node, semicolon or closing brace, and
  // leaves the following token in tok_. NodeList depends on this to start the next node.
  void Node(ConfigData& list) {
    switch (tok_) {
      case Core::ASSIGN:
        Advance();
        DataNode(list, PString());
        return;
      case Core::STRING: {
        const std::string name = text_;
        Advance();
        switch (tok_) {
          case Core::ASSIGN:
            Advance();
            // "name = ;" adds a child without setting a value on it.
            if (tok_ == Core::SC) {
              list.AddChild(PString(name.c_str()));
              Advance();
            } else {
              // The scanner is already in its hexadecimal state after RAWASSIGN, so the token
              // DataNode sees next is a HEXSTRING.
              if (tok_ == Core::RAWASSIGN) Advance();
              DataNode(list, PString(name.c_str()));
            }
            return;
          case Core::START:
            Compound(list.AddChild(PString(name.c_str())));
            return;
          // "name ( value ) { ... }" gives one node both a string value and children.
          case Core::OPEN: {
            Advance();
            Expect(Core::STRING);
            const std::string value = text_;
            Advance();
            Expect(Core::CLOSE);
            Advance();
            Expect(Core::START);
            ConfigData& node = list.AddChild(PString(name.c_str()));
            node.SetString(PString(value.c_str()));
            Compound(node);
            return;
          }
          default:
            StringRest(list, PString(), name);  // an anonymous value that starts with a string
            return;
        }
      }
      default:
        DataNode(list, PString());
        return;
    }
  }

  // compoundNodeList ::= START nodeList END | START END
  void Compound(ConfigData& node) {
    // Limits the recursion from Compound through NodeList and Node back to Compound. A failure
    // leaves depth_ raised, which does no harm because a ConfigGrammar runs one text and is then
    // dropped.
    if (++depth_ > ConfigParser::kMaxNesting) Fail();
    Advance();
    NodeList(node, true);
    Expect(Core::END);
    --depth_;
    Advance();
  }

  // dataNode: a value ending with ";", added to list under name.
  void DataNode(ConfigData& list, const PString& name) {
    // The child is added after the whole value, semicolon included, has been accepted, so a value
    // that breaks off adds no node.
    switch (tok_) {
      case Core::INT:
      case Core::FLOAT:
      case Core::FLOATQNAN:
      case Core::FLOATINF:
      case Core::FLOATIND: {
        const Item item = MakeItem(tok_, text_);
        Advance();
        if (tok_ == Core::SC) {
          ConfigData& node = list.AddChild(name);
          if (item.kind == Core::INT)
            node.SetInt(item.i);
          else
            node.SetFloat(item.f);
          Advance();
          return;
        }
        Expect(Core::COMMA);
        std::vector<Item> items{item};
        ArrayTail(items, false);
        SetArray(list.AddChild(name), items);
        return;
      }
      case Core::HEXSTRING: {
        // The scanner collects digits in pairs, so the length is even: "0A1F" gives the two bytes
        // 0x0A and 0x1F.
        std::string bytes(text_.size() / 2, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
          bytes[i] = static_cast<char>(HexValue(text_[2 * i]) * 16 + HexValue(text_[2 * i + 1]));
        Advance();
        Expect(Core::SC);
        list.AddChild(name).SetRaw(bytes.data(), static_cast<uint32_t>(bytes.size()));
        Advance();
        return;
      }
      case Core::STRING: {
        const std::string first = text_;
        Advance();
        StringRest(list, name, first);
        return;
      }
      case Core::OPEN: {
        Advance();
        std::vector<Item> items;
        // Both "((1), 2, 3);" and "((1));" come this way; the first still has the outer
        // parenthesis open when ArrayTail takes over, the second is a one-element array.
        if (tok_ == Core::OPEN) {
          // ( ( item ) , item ... ) ;
          Advance();
          if (!IsItem(tok_)) Fail();
          items.push_back(MakeItem(tok_, text_));
          Advance();
          Expect(Core::CLOSE);
          Advance();
          if (tok_ == Core::COMMA) {
            ArrayTail(items, true);
          } else {
            Expect(Core::CLOSE);
            Advance();
            Expect(Core::SC);
            Advance();
          }
        } else {
          if (!IsItem(tok_)) Fail();
          items.push_back(MakeItem(tok_, text_));
          Advance();
          if (tok_ == Core::CLOSE) {
            // ( item ) is a one-element array, which may go on with commas.
            Advance();
            if (tok_ == Core::COMMA) {
              ArrayTail(items, false);
            } else {
              Expect(Core::SC);
              Advance();
            }
          } else {
            Expect(Core::COMMA);
            ArrayTail(items, true);
          }
        }
        SetArray(list.AddChild(name), items);
        return;
      }
      default:
        Fail();
    }
  }

  // After the first STRING of a value: more strings join it up to ";", or a comma makes it
  // the first item of an array.
  void StringRest(ConfigData& list, const PString& name, const std::string& first) {
    // Entered with tok_ on the token after first. Strings are joined with nothing between them, so
    // `ab` `cd`; gives abcd.
    if (tok_ == Core::COMMA) {
      std::vector<Item> items{MakeItem(Core::STRING, first)};
      ArrayTail(items, false);
      SetArray(list.AddChild(name), items);
      return;
    }
    std::string joined = first;
    while (tok_ == Core::STRING) {
      joined += text_;
      Advance();
    }
    Expect(Core::SC);
    list.AddChild(name).SetString(PString(joined.c_str()));
    Advance();
  }

  // At a COMMA: items separated by commas, then ";" (or ") ;" inside parentheses).
  void ArrayTail(std::vector<Item>& items, bool inParens) {
    // Each comma must be followed by an item, so "1, 2, ;" fails at the semicolon.
    while (tok_ == Core::COMMA) {
      Advance();
      if (!IsItem(tok_)) Fail();
      items.push_back(MakeItem(tok_, text_));
      Advance();
    }
    if (inParens) {
      Expect(Core::CLOSE);
      Advance();
    }
    Expect(Core::SC);
    Advance();
  }

  // The array's kind is its first item's, unless the first item of another kind is a string,
  // or a float after a first item that is not a string; later items are not looked at.
  static void SetArray(ConfigData& node, const std::vector<Item>& items) {
    // items must hold at least one entry. For 1, 2.5, x the kind starts as INT, becomes FLOAT at
    // 2.5 and the search stops, so x is converted to a number and the array is not one of strings.
    int kind = items[0].kind;
    for (const Item& it : items) {
      if (it.kind == kind) continue;
      if (it.kind == Core::STRING || (it.kind == Core::FLOAT && kind != Core::STRING)) kind = it.kind;
      break;
    }
    const uint32_t n = static_cast<uint32_t>(items.size());
    if (kind == Core::INT) {
      std::vector<int> v;
      v.reserve(n);
      for (const Item& it : items) {
        if (it.kind == Core::INT) v.push_back(it.i);
        else if (it.kind == Core::FLOAT) v.push_back(it.f > -2147483904.0f && it.f < 2147483648.0f ? static_cast<int>(it.f) : INT32_MIN);
        else v.push_back(platform::CrtStrtol(it.text.c_str(), nullptr, 0));
      }
      node.SetIntArray(v.data(), n);
    } else if (kind == Core::FLOAT) {
      std::vector<float> v;
      v.reserve(n);
      for (const Item& it : items) {
        if (it.kind == Core::FLOAT) v.push_back(it.f);
        else if (it.kind == Core::INT) v.push_back(static_cast<float>(it.i));
        else v.push_back(static_cast<float>(platform::CrtAtof(it.text.c_str())));
      }
      node.SetFloatArray(v.data(), n);
    } else {
      std::vector<PString> v;
      v.reserve(n);
      char buf[512];
      for (const Item& it : items) {
        if (it.kind == Core::STRING) {
          v.emplace_back(it.text.c_str());
        } else {
          // Numbers are printed from their converted value, not copied from the source, so 2.5
          // beside a string becomes "2.500000".
          if (it.kind == Core::INT)
            std::snprintf(buf, sizeof buf, "%d", it.i);
          else
            platform::CrtSnprintf(buf, sizeof buf, "%f", static_cast<double>(it.f));
          v.emplace_back(buf);
        }
      }
      node.SetStringArray(v.data(), n);
    }
  }

  ConfigParser& owner_;
  Core& sc_;
  int tok_ = 0;
  bool hasText_ = false;
  std::string text_;
  int depth_ = 0;
};

ConfigParser::ConfigParser() = default;

// root_ is a raw pointer owned by the parser; the scanner goes while text_, which it points into,
// still exists.
ConfigParser::~ConfigParser() {
  scanner_.reset();
  delete root_;
}

ConfigParser::ParseResult ConfigParser::Parse(ConfigReader& reader) {
  name_ = PString(reader.Name());
  // The whole text is read into memory before scanning, up to kMaxTextSize.
  std::string text;
  for (;;) {
    const size_t used = text.size();
    // Tested at the top of each pass, so a text that outgrew the limit in the last read is refused
    // before a read of zero bytes can end the loop.
    if (used > kMaxTextSize) return RES_FILE_FORMAT_ERROR;
    // Reads grow with the text: 4 KiB first, never more than 1 MiB at a time.
    const size_t chunk = used < 4096 ? 4096 : used < (1u << 20) ? used : (1u << 20);
    // Makes room for a full chunk, then cuts back to what arrived: with 8192 bytes held and 100
    // read, the size goes to 16384 and then to 8292.
    text.resize(used + chunk);
    const long n = reader.Read(text.data() + used, chunk);
    if (n < 0 || static_cast<size_t>(n) > chunk) return RES_FILE_FORMAT_ERROR;
    text.resize(used + static_cast<size_t>(n));
    if (n == 0) break;
  }
  // Text mode: a little-endian UTF-16 text becomes 8-bit text; the mark alone is no text.
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
      static_cast<unsigned char>(text[1]) == 0xFE) {
    if (text.size() == 2) return RES_FILE_FORMAT_ERROR;
    const std::u16string wide = platform::Utf16FromLittleEndian(text.data() + 2, text.size() - 2);
    std::string narrow;
    platform::Utf16ToAcp(wide, narrow);
    text.swap(narrow);
  }
  // Reached after reading and conversion succeeded, so a failed read keeps the previous text and
  // tree. The earlier scanner_ still points into the replaced buffer, which is why ParseText must
  // follow and build a new one.
  text_.swap(text);
  return ParseText();
}

ConfigParser::ParseResult ConfigParser::Parse(const char* path) {
  name_ = PString(path);
  File file;
  if (file.Open(path, File::kModeRead).Failed()) return RES_FILE_OPEN_ERROR;
  const uint32_t size = file.Size();
  // A file of unknown size passes here; the MemoryFile overload tests the limit again on the
  // loaded size.
  if (size != File::kUnknownSize && size > kMaxTextSize) return RES_FILE_FORMAT_ERROR;
  MemoryFile memory;
  if (!memory.Open(file, true, 0)) return RES_FILE_FORMAT_ERROR;  // unreadable, or only the mark
  return Parse(memory);
}

ConfigParser::ParseResult ConfigParser::Parse(MemoryFile& file) {
  name_ = PString(file.Name());
  // Parsing starts at the current position, so a file of 100 bytes at position 30 supplies 70.
  // Clamping to the size keeps the unsigned subtractions below from wrapping.
  const uint32_t at = file.Tell() < file.Size() ? file.Tell() : file.Size();
  if (file.Size() - at > kMaxTextSize) return RES_FILE_FORMAT_ERROR;
  text_.assign(file.Text() ? file.Text() + at : "", file.Size() - at);
  return ParseText();
}

ConfigParser::Results ConfigParser::ParseText() {
  error_.clear();
  scanner_ = std::make_unique<ConfigParserCore>(name_, text_.data(), text_.size());
  delete root_;
  // Cleared before the allocation, so that if new throws, the destructor does not delete the old
  // tree a second time.
  root_ = nullptr;
  root_ = new ConfigData(name_);
  // The nodes collect under a holder and reach the root only when the whole text parsed.
  ConfigData holder;
  ConfigGrammar grammar(*this, *scanner_);
  // On failure the previous tree is already gone and root_ is a new node that received none of the
  // parsed children.
  if (!grammar.Run(holder)) return RES_FILE_FORMAT_ERROR;
  root_->ExchangeChildren(holder);
  return RES_OK;
}

}  // namespace Brov
