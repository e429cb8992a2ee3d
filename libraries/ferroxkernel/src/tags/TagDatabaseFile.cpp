#include "tags/TagDatabaseFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "brov/base/LargeBlock.h"
#include "files/TStream.h"
#include "log/FerroxLog.h"
#include "log/KernelAssert.h"
#include "tags/ACSConvert.h"
#include "tags/TDBContainerTag.h"
#include "tags/TDBDataTag.h"
#include "tags/TagNodeArena.h"
#include "text/CodePageText.h"

namespace {

constexpr size_t kNameBytes = 511;
constexpr uint32_t kValueSize = 32;
constexpr uint32_t kListSize = 256;

bool IsWhite(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The reader's character source: the stream's bytes up to its end or its first zero byte.
class Source {
 public:
  explicit Source(TStream& stream) {
    char block[65536];
    for (;;) {
      const uint32_t n = stream.Read(block, sizeof block);
      if (n == 0) break;
      const void* zero = std::memchr(block, 0, n);
      if (zero) {
        m_text.append(block, static_cast<const char*>(zero) - block);
        break;
      }
      m_text.append(block, n);
      if (n < sizeof block) break;
    }
  }

  char GetChar() { return m_pos < m_text.size() ? m_text[m_pos++] : 0; }
  char Peek(size_t ahead = 0) const { return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : 0; }
  void UngetChar() {
    if (m_pos > 0) --m_pos;
  }
  size_t Tell() const { return m_pos; }
  size_t Size() const { return m_text.size(); }
  void SeekTo(size_t pos) { m_pos = pos < m_text.size() ? pos : m_text.size(); }
  bool AtEnd() const { return m_pos >= m_text.size(); }
  // The unread bytes as a range; MoveTo takes a point of that range as the new position.
  const char* Here() const { return m_text.data() + m_pos; }
  const char* End() const { return m_text.data() + m_text.size(); }
  void MoveTo(const char* p) { m_pos = static_cast<size_t>(p - m_text.data()); }
  // Skips blanks and tabs (and line ends when asked); answers the byte it stopped at.
  char SkipWhite(bool lineEnds) {
    while (m_pos < m_text.size()) {
      const char c = m_text[m_pos];
      if (!(IsWhite(c) || (lineEnds && IsLineEnd(c)))) return c;
      ++m_pos;
    }
    return 0;
  }

 private:
  // A large file's text lies in huge pages where the system allows (fewer page faults).
  std::basic_string<char, std::char_traits<char>, Brov::LargeAllocator<char>> m_text;
  size_t m_pos = 0;
};

enum class Kind { Null, Block, Float, Int, List, Text };

// Builds the tree straight on its nodes: a block is made when its first tag is stored (so the
// top level of a file without tags stays empty), each value node holds its bytes in its own
// block, and a tag whose name is already there replaces the first entry of that name, as the
// tree's setters do.
class Reader {
 public:
  // The nodes take about as many bytes as the text (a short tag line makes a node of a few
  // dozen bytes), which sizes the arena's first slab.
  Reader(Source& source, bool utf8) : m_in(source), m_utf8(utf8), m_arena(source.Size()) {}

  // Reads one block's tags; they join the block when it ends (a block of file order with its
  // name index built in one go), also when reading stops inside it.
  void ReadLevel(ACSChunkRef& block, int depth) {
    TDBContainerTag::Entries& settings = m_settings[static_cast<size_t>(depth)];
    ReadTags(settings, depth);
    InternPending();
    if (!settings.empty()) Open(block).Fill(settings);
  }

 private:
  void ReadTags(TDBContainerTag::Entries& settings, int depth) {
    for (;;) {
      if (m_stopped) return;
      const size_t n = ReadName();
      if (n == 0) return;
      Brov::PString name = KnownName(n);
      const bool known = name.GetNode() != nullptr;
      const Kind kind = ReadType();
      if (!known && kind == Kind::Block) {
        // A block's name is made now: the block's own tags are read before its entry is stored.
        name = Brov::PString(m_name, static_cast<unsigned>(n));
        if (!name.GetNode()) return;
        Remember(name);
      }
      const size_t before = settings.size();
      switch (kind) {
        case Kind::Null: Store(settings, std::move(name), ACSFormatNull, nullptr, 0); break;
        case Kind::Block: {
          m_in.SkipWhite(true);
          m_in.GetChar();  // the '{'
          if (depth + 1 >= TagDatabaseFile::kMaxDepth) {
            FerroxLog("TagDatabaseFile::Read> blocks nested deeper than %d levels; reading stops here",
                      TagDatabaseFile::kMaxDepth);
            m_stopped = true;
            return;
          }
          ACSChunkRef inner;
          ReadLevel(inner, depth + 1);
          Open(inner);
          settings.push_back(TDBContainerTag::Entry{std::move(name), std::move(inner)});
          SkipCloseBrace();
          break;
        }
        case Kind::Float: {
          const float value = ACSReadFloat(ReadValue(kValueSize).c_str());
          Store(settings, std::move(name), ACSFormatFloat, &value, 4);
          break;
        }
        case Kind::Int: {
          const int32_t value = ACSReadInt(ReadValue(kValueSize).c_str());
          Store(settings, std::move(name), ACSFormatInt, &value, 4);
          break;
        }
        case Kind::List: {
          std::string& value = ReadValue(kListSize);
          m_floats.clear();
          char* state = nullptr;
          for (char* piece = strtok_r(value.data(), " ,", &state); piece; piece = strtok_r(nullptr, " ,", &state)) {
            m_floats.push_back(ACSReadFloat(piece));
          }
          if (m_floats.empty()) {
            // An empty list removes the name and stores nothing (a setting without a chunk).
            settings.push_back(TDBContainerTag::Entry{std::move(name), ACSChunkRef()});
          } else {
            Store(settings, std::move(name), ACSFormatFloat, m_floats.data(), static_cast<uint32_t>(m_floats.size() * 4));
          }
          break;
        }
        case Kind::Text: StoreText(settings, std::move(name), ReadRawValue()); break;
      }
      if (!known && kind != Kind::Block && settings.size() > before) Defer(depth, settings.size() - 1, n);
    }
  }

  TDBContainerTag& Open(ACSChunkRef& block) {
    if (!block) {
      TDBContainerTag* made = nullptr;
      if (void* room = m_arena.Take(sizeof(TDBContainerTag))) {
        made = ::new (room) TDBContainerTag(false);
        m_arena.Own(*made);
      } else {
        made = new TDBContainerTag(false);
      }
      block = ACSChunkRef::Adopt(made);
    }
    return static_cast<TDBContainerTag&>(*block);
  }

  void Store(TDBContainerTag::Entries& settings, Brov::PString&& name, int format, const void* bytes,
             uint32_t length) {
    settings.push_back(TDBContainerTag::Entry{std::move(name), TDBDataTag::MakeCopy(format, bytes, length, &m_arena)});
  }

  // Reads the next tag's name, lower-cased and cut to kNameBytes, into m_name and its table
  // hash into m_nameHash; answers its length (0: no further tag).
  size_t ReadName() {
    m_in.SkipWhite(true);
    size_t n = 0;
    const char* p = m_in.Here();
    const char* const end = m_in.End();
    for (; p < end; ++p) {
      const char c = *p;
      if (IsWhite(c) || IsLineEnd(c) || c == '}') break;
      if (n < kNameBytes) m_name[n++] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    m_in.MoveTo(p);
    m_nameHash = Brov::PStringCache::Hash(reinterpret_cast<const unsigned char*>(m_name), static_cast<unsigned>(n));
    return n;
  }

  // The handle of the name just read when it is one of the names already met in this file (a
  // file repeats its names across blocks, and this spares the process-wide table those
  // look-ups); the null handle otherwise.
  Brov::PString KnownName(size_t n) const {
    if (m_known.empty()) return Brov::PString();
    const size_t mask = m_known.size() - 1;
    for (size_t s = m_nameHash & mask;; s = (s + 1) & mask) {
      const Known& k = m_known[s];
      if (!k.name.GetNode()) return Brov::PString();
      if (k.hash == m_nameHash && k.name.Length() == n && std::memcmp(k.name.Text(), m_name, n) == 0) return k.name;
    }
  }

  // Adds an interned name to the names met. The set stops growing at kKnownNames (a file of a
  // million distinct names gains nothing).
  void Remember(const Brov::PString& name) {
    if (name.Length() == 0 || m_knownCount >= kKnownNames) return;
    if (m_known.empty()) m_known.resize(64);
    const uint32_t hash = name.GetNode()->hash;
    size_t mask = m_known.size() - 1;
    size_t s = hash & mask;
    for (; m_known[s].name.GetNode(); s = (s + 1) & mask) {
      if (m_known[s].name.GetNode() == name.GetNode()) return;
    }
    m_known[s] = Known{hash, name};
    if (++m_knownCount * 2 > m_known.size()) {
      std::vector<Known> old(m_known.size() * 2);
      old.swap(m_known);
      mask = m_known.size() - 1;
      for (Known& k : old) {
        if (!k.name.GetNode()) continue;
        size_t t = k.hash & mask;
        while (m_known[t].name.GetNode()) t = (t + 1) & mask;
        m_known[t] = std::move(k);
      }
    }
  }

  // Leaves the name just read, of the entry at index of the block open at depth, to be interned
  // with the next batch: in a large file most names are new to the reader, and a batch's
  // look-ups in the process-wide table overlap their memory misses.
  void Defer(int depth, size_t index, size_t n) {
    Pending& p = m_pending[m_pendingCount++];
    p.depth = static_cast<uint32_t>(depth);
    p.index = static_cast<uint32_t>(index);
    std::memcpy(p.text, m_name, n);
    m_requests[m_pendingCount - 1] = Brov::PStringCache::Request{p.text, static_cast<uint32_t>(n), m_nameHash, nullptr};
    if (m_pendingCount == kBatch) InternPending();
  }

  // Interns the deferred names and gives each its entry.
  void InternPending() {
    const size_t count = m_pendingCount;
    if (count == 0) return;
    m_pendingCount = 0;
    Brov::PStringCache* table = Brov::PString::cache;
    if (table) table->CreateBatch(m_requests, count);
    for (size_t i = 0; i < count; ++i) {
      Brov::PString name = table ? Brov::PString::Adopt(m_requests[i].node) : Brov::PString();
      // A name that could not be made ends the reading.
      if (!name.GetNode()) m_stopped = true;
      Remember(name);
      m_settings[m_pending[i].depth][m_pending[i].index].name = std::move(name);
    }
  }

  // Classifies the rest of the line without consuming it.
  Kind ReadType() {
    const size_t start = m_in.Tell();
    Kind kind = Classify();
    m_in.SeekTo(start);
    return kind;
  }

  Kind Classify() {
    const char c = m_in.SkipWhite(false);
    if (c == 0 || c == '}') return Kind::Null;
    if (IsLineEnd(c)) return m_in.SkipWhite(true) == '{' ? Kind::Block : Kind::Null;
    if (c == '{') return Kind::Block;
    if (c == '"') return Kind::Text;
    const char* const rest = m_in.Here();
    const char* end = rest;
    while (end < m_in.End() && !IsLineEnd(*end)) ++end;
    while (end > rest && IsWhite(end[-1])) --end;
    const char* i = rest;
    if (i < end && *i == '-') ++i;
    bool onlyDigitsAndDots = true, dot = false;
    for (const char* j = i; j < end; ++j) {
      if (*j == '.') dot = true;
      else if (*j < '0' || *j > '9') onlyDigitsAndDots = false;
    }
    if (onlyDigitsAndDots) return dot ? Kind::Float : Kind::Int;
    for (const char* j = rest; j < end; ++j) {
      const char d = *j;
      if (!((d >= '0' && d <= '9') || IsWhite(d) || d == ',' || d == '-' || d == '.')) return Kind::Text;
    }
    return Kind::List;
  }

  // The value rules shared by the bounded and the unbounded reader. The answer is the reader's
  // own buffer, valid until the next value is read.
  std::string& ReadRawValue() {
    std::string& value = m_value;
    value.clear();
    const char first = m_in.SkipWhite(false);
    if (first == 0 || IsLineEnd(first) || first == '}') return value;
    const bool quoted = first == '"';
    const char* p = m_in.Here();
    const char* const end = m_in.End();
    if (quoted) {
      ++p;
      if (p < end && *p == '"') {
        m_in.MoveTo(p + 1);
        return value;
      }
    }
    for (;;) {
      // A run of bytes taken as they stand, then the byte that ends it.
      const char* run = p;
      if (quoted) {
        while (p < end && *p != '"' && !IsLineEnd(*p)) ++p;
      } else {
        while (p < end && !IsLineEnd(*p) && *p != '}' && *p != 'n') ++p;
      }
      value.append(run, static_cast<size_t>(p - run));
      if (p >= end) break;
      const char c = *p++;
      if (quoted && c == '"') break;
      if (!quoted && (IsLineEnd(c) || c == '}')) {
        --p;
        break;
      }
      if (IsLineEnd(c)) {
        value += "\r\n";
        const char other = c == '\r' ? '\n' : '\r';
        if (p < end && *p == other) ++p;
      } else if (!quoted && c == 'n' && !value.empty() && value.back() == '\\') {
        value.back() = '\r';
        value += '\n';
      } else {
        value += c;
      }
    }
    m_in.MoveTo(p);
    return value;
  }

  std::string& ReadValue(uint32_t size) {
    FERROX_ASSERT(size > 0, "TagDatabaseFile::ReadValue> maxlen is not allowed to be negative.");
    std::string& value = ReadRawValue();
    if (value.size() > size - 1) value.resize(size - 1);
    if (!value.empty() && value.back() == '\\') value.pop_back();
    return value;
  }

  void SkipCloseBrace() {
    if (m_in.SkipWhite(true) == '}') m_in.GetChar();
  }

  static bool StartsNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
      char c = text[i];
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      if (c != prefix[i]) return false;
    }
    return true;
  }

  // A quoted or free text: a reference when it reads as one, else the text with its
  // terminator (none when empty).
  void StoreText(TDBContainerTag::Entries& settings, Brov::PString&& name, const std::string& text) {
    if (text.empty()) {
      Store(settings, std::move(name), ACSFormatText, nullptr, 0);
      return;
    }
    if (StartsNoCase(text, "<KUID:") || StartsNoCase(text, "<KUID2:") || StartsNoCase(text, "<NULL>")) {
      uint32_t words[2];
      KUID(text.c_str(), false).Get64(words);
      Store(settings, std::move(name), ACSFormatKUID, words, 8);
      return;
    }
    if (!m_utf8) {
      bool high = false;
      for (char c : text) high |= (static_cast<unsigned char>(c) & 0x80) != 0;
      if (high) {
        const std::string converted = ToUTF8(text);
        const size_t n = std::strlen(converted.c_str());
        Store(settings, std::move(name), ACSFormatText, n ? converted.c_str() : nullptr, n ? static_cast<uint32_t>(n + 1) : 0);
        return;
      }
    }
    Store(settings, std::move(name), ACSFormatText, text.c_str(), static_cast<uint32_t>(text.size() + 1));
  }

  static std::string ToUTF8(const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    int result = ConvertACPToUTF8(buffer.data(), static_cast<int>(buffer.size()));
    if (result > 0) {
      buffer.resize(static_cast<size_t>(result));
      result = ConvertACPToUTF8(buffer.data(), static_cast<int>(buffer.size()));
    }
    if (result != 0) return std::string();
    return std::string(buffer.data());
  }

  Source& m_in;
  bool m_utf8;
  bool m_stopped = false;
  std::string m_value;          // the value being read
  struct Known {
    uint32_t hash = 0;
    Brov::PString name;
  };
  char m_name[kNameBytes];  // the name just read
  uint32_t m_nameHash = 0;
  // Names read and not yet interned: the entry each belongs to, and its bytes.
  struct Pending {
    uint32_t depth, index;
    char text[kNameBytes];
  };
  static constexpr size_t kBatch = 32;
  Pending m_pending[kBatch];
  Brov::PStringCache::Request m_requests[kBatch];
  size_t m_pendingCount = 0;
  static constexpr size_t kKnownNames = 4096;
  std::vector<Known> m_known;  // names met so far, open addressing, a power of two long
  size_t m_knownCount = 0;
  std::vector<float> m_floats;  // the list being read
  TagNodeArena m_arena;         // the nodes of the tree being read
  // The tags read so far of the block open at each depth (kept between blocks for their room).
  std::vector<TDBContainerTag::Entries> m_settings =
      std::vector<TDBContainerTag::Entries>(TagDatabaseFile::kMaxDepth + 1);
};

// The writer builds the text in memory and hands it to the stream in one write.
void WriteTabs(std::string& out, int n) { out.append(static_cast<size_t>(n > 0 ? n : 0), '\t'); }

std::string ValueText(const ACSChunkRef& child) {
  ACSRawData text;
  ACSConvert::Convert(child->GetFormat(), ACSRawData::FromChunk(child), ACSFormatText, text);
  const char* bytes = reinterpret_cast<const char*>(text.GetData());
  if (!bytes) return std::string();
  const void* zero = std::memchr(bytes, 0, text.GetLength());
  return std::string(bytes, zero ? static_cast<const char*>(zero) - bytes : text.GetLength());
}

// Whether the reader reads a name back as the writer spells it: it takes a name up to a blank,
// a line end or a '}', keeps kNameBytes of it, and reads a '{' at the start of the line after a
// tag without a value as that tag's block. An empty name would leave the value to be read as
// the name.
bool ReadsBack(const Brov::PString& written) {
  const char* text = written.Text();
  const size_t n = written.Length();
  return n > 0 && n <= kNameBytes && text[0] != '{' && !std::memchr(text, '}', n);
}

// Whether the reader reads a value back as the number it is: a float that is infinite or not
// a number would be written "1.#INF", "-1.#IND" or "1.#QNAN", which reads back as a text that
// the number readers take for 1 or refuse.
bool ValueReadsBack(const ACSChunk& child) {
  if (child.GetFormat() != ACSFormatFloat) return true;
  const uint8_t* bytes = child.GetRawDataPtr();
  const int length = child.GetRawDataLength();
  for (int at = 0; bytes && at + 4 <= length; at += 4) {
    float value;
    std::memcpy(&value, bytes + at, 4);
    if (!std::isfinite(value)) return false;
  }
  return true;
}

// A spelling and the position of the tag that has it, ordered by spelling, then position.
using SpelledAt = std::pair<uintptr_t, int>;

// Appends to names the spelling of each of chunk's own tags, the null name for a tag the
// writer leaves out: one whose name or value would not read back, and one whose name differs
// from a sibling's that is spelled alike (the reader would keep one tag of that spelling, and
// the others would be lost while the write answered true). The name that keeps a shared
// spelling is the one that already stands so, the name a look-up under the spelling finds,
// else the first in order, of the tags that are written. (Tags of one name, as a binary file
// may hold, are written in order as before: that is how the file held them.) Answers false
// when a tag is left out. scratch is room the caller keeps between calls.
bool SpellNames(const ACSChunkRef& chunk, std::vector<Brov::PString>& names, std::vector<SpelledAt>& scratch) {
  const size_t base = names.size();
  const int count = chunk->GetSubTagCount();
  bool complete = true;
  bool respelled = false;  // distinct names that all stand as written are spelled apart
  scratch.clear();
  for (int i = 0; i < count; ++i) {
    const Brov::PString name = chunk->GetSubTagName(i);
    Brov::PString written = MakeTagName(name);
    const ACSChunkRef child = chunk->GetSubTagAt(i);
    if (ReadsBack(written) && (!child || ValueReadsBack(*child))) {
      respelled |= written.GetNode() != name.GetNode();
      scratch.emplace_back(reinterpret_cast<uintptr_t>(written.GetNode()), i);
    } else {
      written = Brov::PString();
      complete = false;
    }
    names.push_back(std::move(written));
  }
  if (!respelled || scratch.size() < 2) return complete;
  std::sort(scratch.begin(), scratch.end());
  for (size_t run = 0; run < scratch.size();) {
    size_t end = run + 1;
    while (end < scratch.size() && scratch[end].first == scratch[run].first) ++end;
    if (end - run > 1) {
      const auto nameAt = [&](size_t k) { return chunk->GetSubTagName(scratch[k].second).GetNode(); };
      const void* keeper = nameAt(run);
      for (size_t k = run; k < end; ++k) {
        if (reinterpret_cast<uintptr_t>(nameAt(k)) == scratch[k].first) {
          keeper = nameAt(k);
          break;
        }
      }
      for (size_t k = run; k < end; ++k) {
        if (nameAt(k) == keeper) continue;
        names[base + static_cast<size_t>(scratch[k].second)] = Brov::PString();
        complete = false;
      }
    }
    run = end;
  }
  return complete;
}

// Writes the text form into out, one block at a time. It keeps the spellings of the blocks
// being written (the outer ones stay while an inner one is written) and the room to compare
// them, so a file of many blocks does not allocate for each.
class Writer {
 public:
  explicit Writer(std::string& out) : m_out(out) {}

  // Answers false when a tag was left out.
  bool WriteChildren(const ACSChunkRef& chunk, int depth) {
    const size_t base = m_names.size();
    bool complete = SpellNames(chunk, m_names, m_scratch);
    const int count = chunk->GetSubTagCount();
    for (int i = 0; i < count; ++i) {
      // Taken before the blocks below add their names to m_names (which may move it); the
      // text stays, held by m_names until this block is done.
      const Brov::PString& spelling = m_names[base + static_cast<size_t>(i)];
      const char* const written = spelling.Text();
      const size_t length = spelling.Length();
      const ACSChunkRef child = chunk->GetSubTagAt(i);
      if (!written) {
        const Brov::PString spelled = MakeTagName(chunk->GetSubTagName(i));
        const char* text = spelled.Text() ? spelled.Text() : "";
        if (!ReadsBack(spelled)) {
          FerroxLog("TagDatabaseFile::Write> the name '%.64s' cannot be read back; tag not written", text);
        } else if (child && !ValueReadsBack(*child)) {
          FerroxLog("TagDatabaseFile::Write> the value of '%.64s' is infinite or not a number; tag not written", text);
        } else {
          FerroxLog("TagDatabaseFile::Write> the name '%.64s' is written like a sibling's; tag not written", text);
        }
        continue;
      }
      WriteTabs(m_out, depth);
      m_out.append(written, length);
      if (child && child->GetFormat() == ACSFormatSoup) {
        m_out += " {\r\n";
        if (!WriteChildren(child, depth + 1)) complete = false;
        WriteTabs(m_out, depth);
        m_out += '}';
      } else if (child) {
        const int tabs = 7 - static_cast<int>(length / 8) - depth;
        WriteTabs(m_out, tabs < 1 ? 1 : tabs);
        const std::string value = ValueText(child);
        const int format = child->GetFormat();
        if (!value.empty()) {
          bool quote = true;
          if (format == ACSFormatInt || format == ACSFormatFloat || format == ACSFormatKUID) {
            quote = value.find_first_of(" \t\r\n") != std::string::npos;
          }
          if (quote) {
            m_out += '"';
            for (char c : value) m_out += c == '"' ? '\'' : c;
            m_out += '"';
          } else {
            m_out += value;
          }
        }
      }
      m_out += "\r\n";
    }
    m_names.resize(base);
    return complete;
  }

 private:
  std::string& m_out;
  std::vector<Brov::PString> m_names;  // the spellings of the blocks being written, outermost first
  std::vector<SpelledAt> m_scratch;
};

}  // namespace

void TagDatabaseFile::Read(TagContainer& container, TStream& stream, bool utf8) {
  container.Clear();
  if (!stream.IsOpen()) {
#ifdef BROV_CHECKING
    FerroxLog("TagDatabaseFile::Read> File not open.");
#endif
    return;
  }
  Source source(stream);
  // The byte-order mark our writer puts first is skipped whether or not the caller already
  // asked for UTF-8.
  if (source.Peek(0) == '\xEF' && source.Peek(1) == '\xBB' && source.Peek(2) == '\xBF') {
    utf8 = true;
    source.SeekTo(3);
  }
  Reader reader(source, utf8);
  ACSChunkRef root;
  reader.ReadLevel(root, 0);
  if (root) container.SetChunk(root);
}

bool TagDatabaseFile::Write(const ACSChunkRef& chunk, TStream& stream) {
  if (!chunk) return true;
  std::string text = "\xEF\xBB\xBF\r\n";
  const bool complete = Writer(text).WriteChildren(chunk, 0);
  stream.Write(text.data(), static_cast<uint32_t>(text.size()));
  return complete;
}

std::vector<int> TagDatabaseFile::TagsLeftOut(const ACSChunkRef& chunk) {
  std::vector<int> leftOut;
  if (!chunk) return leftOut;
  std::vector<Brov::PString> names;
  std::vector<SpelledAt> scratch;
  if (SpellNames(chunk, names, scratch)) return leftOut;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!names[i].GetNode()) leftOut.push_back(static_cast<int>(i));
  }
  return leftOut;
}

bool TagDatabaseFile::WritesAsItself(const Brov::PString& name) {
  return ReadsBack(name) && MakeTagName(name).GetNode() == name.GetNode();
}

Brov::PString MakeTagName(const Brov::PString& name) {
  std::string out;
  for (const char* p = name.Text() ? name.Text() : ""; *p && out.size() < 1024; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 'A' && c <= 'Z') out += char(c - 'A' + 'a');
    else if (c <= 0x20 || c >= 0x80) out += '_';
    else out += char(c);
  }
  return Brov::PString(out.c_str());
}
