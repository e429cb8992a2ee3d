#pragma once
// Reflective properties: named, counted views onto one variable of some object, which set the
// variable from text and give it back as text.
#include <atomic>
#include <cstdint>

#include "brov/base/PString.h"
#include "threads/CXCallback.h"

class ObjectRef;

// The root of the family of counted, identifiable objects that ObjectRef handles.
class IdentifiableType {
 public:
  IdentifiableType() = default;
  IdentifiableType(const IdentifiableType&) = delete;
  IdentifiableType& operator=(const IdentifiableType&) = delete;
  virtual ~IdentifiableType() = default;

  // Adds a reference and answers the object.
  virtual IdentifiableType* AddReference() = 0;
  // Drops a reference; the last one destroys the object.
  virtual void Release() = 0;
};

class FerroxProperty : public IdentifiableType {
 public:
  explicit FerroxProperty(const Brov::PString& name) : m_name(name) {}

  virtual void SetFromString(const Brov::PString& text);
  virtual void GetAsString(Brov::PString& text) const;
  // An operation with one number that the properties here do not implement.
  virtual void Apply(int value);

  // The text of the object a handle holds; empty when it holds none or no property.
  static void GetAsString(const ObjectRef& object, Brov::PString& text);

  // Names are interned: compare them by node.
  const Brov::PString& GetName() const { return m_name; }

 private:
  Brov::PString m_name;
};

// A property with a reference count that starts at 1, its creator's. The count is changed
// atomically: log entries take and drop references on several threads.
class FerroxPropertyRefCounted : public FerroxProperty {
 public:
  using FerroxProperty::FerroxProperty;

  IdentifiableType* AddReference() override;
  void Release() override;
  int32_t GetReferenceCount() const { return m_refCount.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> m_refCount{1};
};

class FloatProperty : public FerroxPropertyRefCounted {
 public:
  FloatProperty(const Brov::PString& name, float* target) : FerroxPropertyRefCounted(name), m_target(target) {}
  void SetFromString(const Brov::PString& text) override;
  void GetAsString(Brov::PString& text) const override;

 private:
  float* m_target;
};

class PStringProperty : public FerroxPropertyRefCounted {
 public:
  PStringProperty(const Brov::PString& name, Brov::PString* target)
      : FerroxPropertyRefCounted(name), m_target(target) {}
  void SetFromString(const Brov::PString& text) override;
  void GetAsString(Brov::PString& text) const override;

 private:
  Brov::PString* m_target;
};

// Decimal text, read as a 32-bit strtol would (saturating at the 32-bit range).
class IntProperty : public FerroxPropertyRefCounted {
 public:
  IntProperty(const Brov::PString& name, int32_t* target) : FerroxPropertyRefCounted(name), m_target(target) {}
  void SetFromString(const Brov::PString& text) override;
  void GetAsString(Brov::PString& text) const override;

 private:
  int32_t* m_target;
};

// Decimal text, read as IntProperty does and stored in the byte (its low eight bits).
class Uint8Property : public FerroxPropertyRefCounted {
 public:
  Uint8Property(const Brov::PString& name, uint8_t* target) : FerroxPropertyRefCounted(name), m_target(target) {}
  void SetFromString(const Brov::PString& text) override;
  void GetAsString(Brov::PString& text) const override;

 private:
  uint8_t* m_target;
};

// True for "true", "t" or "1" in any case; anything else is false.
class BoolProperty : public FerroxPropertyRefCounted {
 public:
  BoolProperty(const Brov::PString& name, bool* target) : FerroxPropertyRefCounted(name), m_target(target) {}
  void SetFromString(const Brov::PString& text) override;
  void GetAsString(Brov::PString& text) const override;

  static bool IsTrue(const char* text);

 private:
  bool* m_target;
};

// The bits of a mask in a flag word: "true" when all are set.
class FlagProperty : public FerroxPropertyRefCounted {
 public:
  FlagProperty(const Brov::PString& name, uint32_t* target, uint32_t mask)
      : FerroxPropertyRefCounted(name), m_target(target), m_mask(mask) {}
  void SetFromString(const Brov::PString& text) override;
  void GetAsString(Brov::PString& text) const override;

 private:
  uint32_t* m_target;
  uint32_t m_mask;
};

// A four-character code, the first character in the top byte; shorter texts are padded with
// spaces.
class TextIDProperty : public FerroxPropertyRefCounted {
 public:
  TextIDProperty(const Brov::PString& name, uint32_t* target) : FerroxPropertyRefCounted(name), m_target(target) {}
  void SetFromString(const Brov::PString& text) override;
  void GetAsString(Brov::PString& text) const override;

 private:
  uint32_t* m_target;
};

// A property whose value lives behind two callbacks, each called with an AccessorProperty::Pair:
// the setter gets the name and the new text, the getter the name and an empty text that it
// fills in.
class AccessorProperty : public FerroxPropertyRefCounted {
 public:
  struct Pair {
    Brov::PString name;
    Brov::PString text;
  };

  AccessorProperty(const Brov::PString& name, const CXCallback& getter, const CXCallback& setter)
      : FerroxPropertyRefCounted(name), m_getter(getter), m_setter(setter) {}
  void SetFromString(const Brov::PString& text) override;
  void GetAsString(Brov::PString& text) const override;

 private:
  CXCallback m_getter;
  CXCallback m_setter;
};
