/*
 * Builds and reads a tree of named nodes, each holding one value of a changing type and a list of
 * children it owns. type_ says which member of value_ is live, so the setters release the old
 * value through ReleaseValue before they store a new one, and raw data and arrays live in a
 * separate block with the count in front. Lookups that find nothing answer the shared unknownItem,
 * and the >> operators leave their target untouched for it, so a caller's default survives a
 * missing entry. Nodes come from a BlockPool, value blocks and child lists from Brov::Alloc.
 */
#include "brov/base/ConfigData.h"

#include "brov/base/Color.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "brov/base/Alloc.h"
#include "brov/base/BlockPool.h"
#include "brov/base/Quaternion.h"
#include "brov/base/String.h"
#include "brov/base/Vector3.h"
#include "platform/CrtNumbers.h"

namespace Brov {

static_assert(sizeof(ConfigData) == 32, "a node is a name, the type, an 8-byte value and the child list");

// The answer for a failed lookup, recognised by its address and not by its contents.
ConfigData ConfigData::unknownItem;

// Growable array of child pointers in one block from Brov::Alloc.
struct ConfigData::ChildList {
  uint32_t count;
  uint32_t capacity;
  ConfigData* items[1];

  static size_t BytesFor(uint32_t capacity) {
    // items is declared with one element, so the size is counted from its offset: with 8-byte
    // pointers, room for 4 children takes 8 + 4 * 8 = 40 bytes.
    return offsetof(ChildList, items) + sizeof(ConfigData*) * static_cast<size_t>(capacity);
  }
};

namespace {

// The node pool of every tree: 512 nodes a block. It lives for the whole process so that
// trees held by static objects can still be destroyed at exit.
BlockPool& NodePool() {
  alignas(BlockPool) static unsigned char storage[sizeof(BlockPool)];
  // Placement into static storage means no destructor is registered for the pool.
  static BlockPool* pool = new (storage) BlockPool(sizeof(ConfigData), 512, alignof(ConfigData));
  return *pool;
}

void* AllocOrThrow(size_t size) {
  void* p = Alloc::New(size);
  if (!p) throw std::bad_alloc();
  return p;
}

// Float to int as the processor's truncating conversion: NaN and values out of range give
// the "integer indefinite" INT_MIN instead of undefined behaviour.
int32_t TruncateToInt(float f) {
  // -2147483904 is the next float below INT_MIN, so INT_MIN itself still passes. NaN fails both
  // comparisons and is caught by the negation.
  if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(f);
}

bool EqualsIgnoreAsciiCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
    // Both strings end here together; a shorter one has already differed at its terminator.
    if (!x) return true;
  }
}

const char* TextOf(const PString& s) {
  const char* t = s.Text();
  return t ? t : "";
}

}  // namespace

// Ignores the requested size, because the pool's items are exactly sizeof(ConfigData): a derived
// class with more data would not fit.
void* ConfigData::operator new(size_t size) {
  (void)size;
  void* p = NodePool().Alloc();
  if (!p) throw std::bad_alloc();
  return p;
}

void ConfigData::operator delete(void* node) { NodePool().Free(node); }

ConfigData::ConfigData(const PString& name) : name_(name), type_(TYPE_NONE), children_(nullptr) {}

ConfigData::ConfigData(const PString& name, const PString& value) : ConfigData(name) { SetString(value); }

// Deep copy: the setters duplicate the value and the children are cloned recursively. The node
// starts as TYPE_NONE so that the setters find no old value to release.
ConfigData::ConfigData(const ConfigData& other) : name_(other.name_), type_(TYPE_NONE), children_(nullptr) {
  switch (other.type_) {
    case TYPE_INT: SetInt(other.value_.i); break;
    case TYPE_FLOAT: SetFloat(other.value_.f); break;
    case TYPE_STRING: SetString(other.value_.s); break;
    case TYPE_RAW: SetRaw(other.Elements(), other.DataCount()); break;
    case TYPE_INT_ARRAY: SetIntArray(other.GetIntegerData(), other.DataCount()); break;
    case TYPE_FLOAT_ARRAY: SetFloatArray(other.GetFloatData(), other.DataCount()); break;
    case TYPE_STRING_ARRAY: SetStringArray(other.GetStringData(), other.DataCount()); break;
    default: break;
  }
  if (other.children_) {
    for (uint32_t i = 0; i < other.children_->count; ++i) AppendChild(new ConfigData(*other.children_->items[i]));
  }
}

ConfigData& ConfigData::operator=(const ConfigData& other) {
  if (this == &other) return *this;
  // Copy first: other may lie inside this tree.
  ConfigData copy(other);
  Clear();
  name_ = copy.name_;
  type_ = copy.type_;
  if (copy.type_ == TYPE_STRING) {
    // A PString has to be copy-constructed in place, as value_ holds no live string after Clear.
    new (&value_.s) PString(copy.value_.s);
  } else {
    std::memcpy(static_cast<void*>(&value_), static_cast<const void*>(&copy.value_), sizeof value_);
    // Types from TYPE_RAW on own a block; the order of the enum matters here, in ReleaseValue and
    // in DataCount.
    if (copy.type_ >= TYPE_RAW) {
      // The block now belongs to this node.
      copy.value_.block = nullptr;
      copy.type_ = TYPE_NONE;
    }
  }
  // Clear left this node without children, so copy receives an empty list in return.
  ExchangeChildren(copy);
  return *this;
}

void ConfigData::Clear() {
  ReleaseValue();
  if (children_) {
    for (uint32_t i = 0; i < children_->count; ++i) delete children_->items[i];
    Alloc::Delete(children_);
    children_ = nullptr;
  }
  name_ = PString();
}

void ConfigData::ReleaseValue() {
  if (type_ == TYPE_STRING) {
    value_.s.~PString();
  } else if (type_ == TYPE_STRING_ARRAY) {
    PString* s = reinterpret_cast<PString*>(value_.block + 8);
    // Read while type_ still says array, since DataCount answers 0 for TYPE_NONE.
    const uint32_t n = DataCount();
    for (uint32_t i = 0; i < n; ++i) s[i].~PString();
    Alloc::Delete(value_.block);
  } else if (type_ >= TYPE_RAW) {
    Alloc::Delete(value_.block);
  }
  type_ = TYPE_NONE;
  value_.block = nullptr;
}

// The count sits in the 4 bytes before the first element in both layouts, which is where DataCount
// looks for it. With pad, 4 zero bytes come first and the elements start at offset 8; without it
// they start at 4.
unsigned char* ConfigData::NewBlock(uint32_t count, size_t elementSize, bool pad) {
  const size_t head = pad ? 8 : 4;
  unsigned char* b = static_cast<unsigned char*>(AllocOrThrow(head + elementSize * static_cast<size_t>(count)));
  if (pad) std::memset(b, 0, 4);
  std::memcpy(b + head - 4, &count, 4);
  return b;
}

const unsigned char* ConfigData::Elements() const {
  return value_.block + (type_ == TYPE_STRING_ARRAY ? 8 : 4);
}

void ConfigData::SetInt(int value) {
  ReleaseValue();
  type_ = TYPE_INT;
  value_.i = value;
}

void ConfigData::SetFloat(float value) {
  ReleaseValue();
  type_ = TYPE_FLOAT;
  value_.f = value;
}

void ConfigData::SetString(const PString& value) {
  if (&value == &value_.s && type_ == TYPE_STRING) return;
  PString keep(value);  // value may be this node's own
  ReleaseValue();
  // A PString without a node stores nothing, and the type stays TYPE_NONE.
  if (!keep.GetNode()) return;
  new (&value_.s) PString(keep);
  type_ = TYPE_STRING;
}

// The new block is allocated and filled before the old one goes, so elements may point into this
// node's own value, and a failed allocation leaves that value intact.
void ConfigData::SetPlainBlock(const void* elements, uint32_t count, size_t elementSize, Type type) {
  unsigned char* b = NewBlock(count, elementSize, false);
  if (count) std::memcpy(b + 4, elements, elementSize * static_cast<size_t>(count));
  ReleaseValue();
  value_.block = b;
  type_ = type;
}

void ConfigData::SetRaw(const void* bytes, uint32_t count) { SetPlainBlock(bytes, count, 1, TYPE_RAW); }

void ConfigData::SetIntArray(const int* values, uint32_t count) {
  SetPlainBlock(values, count, sizeof(int), TYPE_INT_ARRAY);
}

void ConfigData::SetFloatArray(const float* values, uint32_t count) {
  SetPlainBlock(values, count, sizeof(float), TYPE_FLOAT_ARRAY);
}

void ConfigData::SetStringArray(const PString* values, uint32_t count) {
  unsigned char* b = NewBlock(count, sizeof(PString), true);
  PString* s = reinterpret_cast<PString*>(b + 8);
  for (uint32_t i = 0; i < count; ++i) new (&s[i]) PString(values[i]);
  // As in SetPlainBlock, the old value is released last, since values may lie inside it.
  ReleaseValue();
  value_.block = b;
  type_ = TYPE_STRING_ARRAY;
}

// Takes ownership of child, and deletes it if the list cannot grow, so callers need no cleanup of
// their own. Room doubles from 4: the fifth child moves the list to 8 entries.
void ConfigData::AppendChild(ConfigData* child) {
  if (!children_ || children_->count == children_->capacity) {
    const uint32_t capacity = children_ ? children_->capacity * 2 : 4;
    if (capacity > 0x10000000u) {
      delete child;
      throw std::bad_alloc();
    }
    ChildList* grown = static_cast<ChildList*>(Alloc::New(ChildList::BytesFor(capacity)));
    if (!grown) {
      delete child;
      throw std::bad_alloc();
    }
    grown->count = 0;
    grown->capacity = capacity;
    if (children_) {
      std::memcpy(grown->items, children_->items, sizeof(ConfigData*) * children_->count);
      grown->count = children_->count;
      Alloc::Delete(children_);
    }
    children_ = grown;
  }
  children_->items[children_->count++] = child;
}

// The list holds pointers, so the returned reference stays valid while later children are added;
// it ends with the child.
ConfigData& ConfigData::AddChild(const PString& name) {
  ConfigData* child = new ConfigData(name);
  AppendChild(child);
  return *child;
}

void ConfigData::ExchangeChildren(ConfigData& other) {
  ChildList* t = children_;
  children_ = other.children_;
  other.children_ = t;
}

const ConfigData& ConfigData::Find(const PString& name) const { return Find(name, 0); }

// n counts only children of that name, from 0. The name test comes first, so n drops on matches
// alone, and n = 1 gives the second one.
const ConfigData& ConfigData::Find(const PString& name, int n) const {
  if (!children_ || n < 0) return unknownItem;
  for (uint32_t i = 0; i < children_->count; ++i) {
    const ConfigData* c = children_->items[i];
    if (c->name_ == name && n-- == 0) return *c;
  }
  return unknownItem;
}

void ConfigData::FindAll(const PString& name, std::vector<const ConfigData*>& out) const {
  out.clear();
  if (!children_) return;
  for (uint32_t i = 0; i < children_->count; ++i)
    if (children_->items[i]->name_ == name) out.push_back(children_->items[i]);
}

// Picks by position among all children, whatever their names.
const ConfigData& ConfigData::Find(int n) const {
  if (!children_ || n < 0 || static_cast<uint32_t>(n) >= children_->count) return unknownItem;
  return *children_->items[n];
}

int ConfigData::Count(const PString& name) const {
  int n = 0;
  if (children_)
    for (uint32_t i = 0; i < children_->count; ++i) n += children_->items[i]->name_ == name;
  return n;
}

bool ConfigData::HasChildren() const { return children_ && children_->count > 0; }

// Counts the elements of raw data and arrays only. A single int, float or string gives 0 here,
// although GetIntegerData, GetFloatData and GetStringData do return a pointer to it.
uint32_t ConfigData::DataCount() const {
  if (type_ < TYPE_RAW || type_ > TYPE_STRING_ARRAY) return 0;
  uint32_t n;
  std::memcpy(&n, Elements() - 4, 4);
  return n;
}

const unsigned char* ConfigData::GetRawData() const { return type_ == TYPE_RAW ? Elements() : nullptr; }

const PString* ConfigData::GetStringData() const {
  if (type_ == TYPE_STRING) return &value_.s;
  if (type_ == TYPE_STRING_ARRAY) return reinterpret_cast<const PString*>(Elements());
  return nullptr;
}

const int* ConfigData::GetIntegerData() const {
  if (type_ == TYPE_INT) return &value_.i;
  if (type_ == TYPE_INT_ARRAY) return reinterpret_cast<const int*>(Elements());
  return nullptr;
}

const float* ConfigData::GetFloatData() const {
  if (type_ == TYPE_FLOAT) return &value_.f;
  if (type_ == TYPE_FLOAT_ARRAY) return reinterpret_cast<const float*>(Elements());
  return nullptr;
}

float ConfigData::GetFloat() const {
  switch (type_) {
    case TYPE_FLOAT: return value_.f;
    case TYPE_INT: return static_cast<float>(value_.i);
    case TYPE_STRING: return static_cast<float>(platform::CrtAtof(TextOf(value_.s)));
    default: return 0.0f;
  }
}

const ConfigData& ConfigData::operator>>(int& out) const {
  if (this == &unknownItem) return *this;
  switch (type_) {
    case TYPE_INT: out = value_.i; break;
    case TYPE_FLOAT: out = TruncateToInt(value_.f); break;
    case TYPE_STRING: out = platform::CrtStrtol(TextOf(value_.s), nullptr, 10); break;
    default: out = 0; break;
  }
  return *this;
}

const ConfigData& ConfigData::operator>>(unsigned int& out) const {
  if (this == &unknownItem) return *this;
  switch (type_) {
    case TYPE_INT: out = static_cast<unsigned int>(value_.i); break;
    // Goes through the signed conversion: -1.5 becomes -1 and then 4294967295.
    case TYPE_FLOAT: out = static_cast<unsigned int>(TruncateToInt(value_.f)); break;
    // Base 0 lets a prefix choose the base: by the strtoul rules "0x10" is 16 here, while the int
    // overload passes 10.
    case TYPE_STRING: out = platform::CrtStrtoul(TextOf(value_.s), nullptr, 0); break;
    default: out = 0; break;
  }
  return *this;
}

const ConfigData& ConfigData::operator>>(float& out) const {
  if (this != &unknownItem) out = GetFloat();
  return *this;
}

const ConfigData& ConfigData::operator>>(bool& out) const {
  if (this == &unknownItem) return *this;
  switch (type_) {
    case TYPE_NONE: out = false; break;
    case TYPE_INT: out = value_.i != 0; break;
    case TYPE_STRING: {
      const char* t = TextOf(value_.s);
      // Only these two texts are true: the string "2" gives false, while the integer 2 gives true.
      out = std::strcmp(t, "1") == 0 || EqualsIgnoreAsciiCase(t, "true");
      break;
    }
    default: break;  // floats, raw data and arrays leave it alone
  }
  return *this;
}

PString ConfigData::ToText() const {
  char buf[64];
  switch (type_) {
    case TYPE_STRING: return value_.s;
    case TYPE_INT:
      std::snprintf(buf, sizeof buf, "%d", value_.i);
      return PString(buf);
    case TYPE_FLOAT: {
      // A local buffer: trees are read on several threads at once.
      platform::CrtGcvt(value_.f, 8, buf);
      const size_t n = std::strlen(buf);
      // A trailing point is completed, so "3." becomes "3.0".
      if (n > 0 && buf[n - 1] == '.') {
        buf[n] = '0';
        buf[n + 1] = '\0';
      }
      return PString(buf);
    }
    default: return PString();
  }
}

const ConfigData& ConfigData::operator>>(PString& out) const {
  if (this != &unknownItem) out = ToText();
  return *this;
}

const ConfigData& ConfigData::operator>>(String& out) const {
  if (this != &unknownItem) out = ToText();
  return *this;
}

const ConfigData& ConfigData::operator>>(Vector3& out) const {
  if (this == &unknownItem) return *this;
  // Missing components become 0, as does the whole vector for any other type, a single float
  // included.
  const float* e = type_ == TYPE_FLOAT_ARRAY ? GetFloatData() : nullptr;
  const uint32_t n = e ? DataCount() : 0;
  out.x = n > 0 ? e[0] : 0.0f;
  out.y = n > 1 ? e[1] : 0.0f;
  out.z = n > 2 ? e[2] : 0.0f;
  return *this;
}

const ConfigData& ConfigData::operator>>(Color& out) const {
  if (this == &unknownItem) return *this;
  float rgba[4];
  GetColour(rgba);
  out = Color(rgba[0], rgba[1], rgba[2], rgba[3]);
  return *this;
}

void ConfigData::GetColour(float rgba[4]) const {
  if (type_ != TYPE_FLOAT_ARRAY) {
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
    return;
  }
  const float* e = GetFloatData();
  const uint32_t n = DataCount();
  for (uint32_t i = 0; i < 3; ++i) rgba[i] = i < n ? e[i] : 0.0f;
  // Alpha falls back to 1 in a short array: 0.5, 0.25 gives 0.5, 0.25, 0, 1. A value that is no
  // float array gives 0 throughout, alpha included.
  rgba[3] = n > 3 ? e[3] : 1.0f;
}

// Three floats are taken as Euler angles, other counts as quaternion components, with missing ones
// 0 and those past the fourth ignored. A value that is no float array, or an empty one, gives the
// identity.
void ConfigData::GetFloat4(Quaternion& out) const {
  const uint32_t n = type_ == TYPE_FLOAT_ARRAY ? DataCount() : 0;
  if (n == 0) {
    out = Quaternion(0, 0, 0, 1);
    return;
  }
  const float* e = GetFloatData();
  if (n == 3) {
    out.SetEuler(e[0], e[1], e[2]);
    return;
  }
  float q[4];
  for (uint32_t i = 0; i < 4; ++i) q[i] = i < n ? e[i] : 0.0f;
  if (q[0] == 0 && q[1] == 0 && q[2] == 0 && q[3] == 0) {
    out = Quaternion(0, 0, 0, 1);  // no direction to normalise
    return;
  }
  out.SetNormalized(q[0], q[1], q[2], q[3]);
}

}  // namespace Brov
