#pragma once
// In-memory form of an engine configuration text: a tree of nodes, each with an optional
// name, an optional typed value and an ordered list of children. Lookups that find nothing
// answer the shared empty node unknownItem, so chains of lookups need no null checks, and
// reading from unknownItem leaves the caller's variable untouched (that is how callers give
// defaults).
//
// Nodes are 32 bytes: the name, the value kind, an 8-byte value and the child list. Array
// values live in blocks from Brov::Alloc whose 32-bit element count is the word just before
// the first element. Trees are not thread-safe; the node pool is.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "brov/base/PString.h"

namespace Brov {

struct Color;

class String;
struct Vector3;
struct Quaternion;

class ConfigData {
 public:
  enum Type : uint32_t {
    TYPE_NONE = 0,
    TYPE_INT = 1,
    TYPE_FLOAT = 2,
    TYPE_STRING = 3,
    TYPE_RAW = 4,
    TYPE_INT_ARRAY = 5,
    TYPE_FLOAT_ARRAY = 6,
    TYPE_STRING_ARRAY = 7,
  };

  // The shared null node: null name, no value, no children.
  static ConfigData unknownItem;

  ConfigData() : type_(TYPE_NONE), children_(nullptr) {}
  explicit ConfigData(const PString& name);
  ConfigData(const PString& name, const PString& value);
  ConfigData(const ConfigData& other);
  ConfigData& operator=(const ConfigData& other);
  ~ConfigData() { Clear(); }

  // Nodes come from one process-wide pool.
  static void* operator new(size_t size);
  static void operator delete(void* node);

  // Releases the value, destroys every child and releases the name.
  void Clear();

  // Setters release the current value first.
  void SetInt(int value);
  void SetFloat(float value);
  // A null handle leaves the node without value.
  void SetString(const PString& value);
  void SetRaw(const void* bytes, uint32_t count);
  void SetIntArray(const int* values, uint32_t count);
  void SetFloatArray(const float* values, uint32_t count);
  void SetStringArray(const PString* values, uint32_t count);

  // A new child with that name and no value, appended; answers it.
  ConfigData& AddChild(const PString& name);
  // Exchanges the child lists of the two nodes (the parser hands over whole lists).
  void ExchangeChildren(ConfigData& other);

  // Lookups answer a node of the tree or unknownItem.
  const ConfigData& Find(const PString& name) const;
  const ConfigData& Find(const PString& name, int n) const;  // n-th of that name, from 0
  const ConfigData& Find(int n) const;                       // n-th child, from 0
  // Every child of that name in order, in one walk over the children: the nodes that
  // Find(name, 0), Find(name, 1)... answer, for readers that visit them all (asking for the
  // n-th one each time walks the list again for each).
  void FindAll(const PString& name, std::vector<const ConfigData*>& out) const;
  int Count(const PString& name) const;
  bool HasChildren() const;

  const PString& Name() const { return name_; }
  Type GetType() const { return static_cast<Type>(type_); }
  // Elements of an array value or bytes of a raw value; 0 otherwise.
  uint32_t DataCount() const;
  // The bytes of a raw value, the texts of a string array or the string value; null otherwise.
  const unsigned char* GetRawData() const;
  const PString* GetStringData() const;

  // Typed reads: on unknownItem they leave the argument alone.
  const ConfigData& operator>>(int& out) const;
  const ConfigData& operator>>(unsigned int& out) const;
  const ConfigData& operator>>(float& out) const;
  const ConfigData& operator>>(bool& out) const;
  const ConfigData& operator>>(PString& out) const;
  const ConfigData& operator>>(String& out) const;
  const ConfigData& operator>>(Vector3& out) const;
  // As GetColour reads the elements.
  const ConfigData& operator>>(Color& out) const;

  // A rotation from a float array: three angles (radians about x, y, z) or x, y, z, w
  // normalised; (0, 0, 0, 1) when there is nothing to read.
  void GetFloat4(Quaternion& out) const;
  // Red, green, blue and alpha from a float array; alpha 1.0 when the array has fewer than
  // four, zeros when there is no float array.
  void GetColour(float rgba[4]) const;
  float GetFloat() const;
  // The numbers for bulk reading (the inline value or the array's first element; the count
  // is the word before an array's first element), null for any other kind.
  const int* GetIntegerData() const;
  const float* GetFloatData() const;

 private:
  struct ChildList;
  union Value {
    Value() : block(nullptr) {}
    ~Value() {}
    int32_t i;
    float f;
    PString s;             // holds one reference
    unsigned char* block;  // count word, then the elements
  };

  // The value as text: strings themselves, integers in decimal, floats with 8 significant
  // digits as the original runtime wrote them ("1.0", "0.30000001", "1.e+020"); null for
  // other kinds.
  PString ToText() const;

  void ReleaseValue();
  unsigned char* NewBlock(uint32_t count, size_t elementSize, bool pad);
  // A value of count plain elements copied into a new block.
  void SetPlainBlock(const void* elements, uint32_t count, size_t elementSize, Type type);
  const unsigned char* Elements() const;
  void AppendChild(ConfigData* child);

  PString name_;
  uint32_t type_;
  Value value_;
  ChildList* children_;
};

}  // namespace Brov
