/*
 * Sets properties of each kind from text and reads them back, checking both the returned text and
 * the variable behind the property. Text() does the reading for these checks, so a case passes
 * only if setting and formatting agree. A second test puts a property on top of callbacks that
 * receive its name and text. The last one follows reference counts through a property list and its
 * handles, using the global count of destroyed CountedBool objects to tell when a property is
 * freed.
 */
#include "properties/FerroxProperty.h"

#include <gtest/gtest.h>

#include <string>

#include "properties/FerroxPropertyAssetID.h"
#include "properties/FerroxPropertyList.h"
#include "properties/ObjectRef.h"

namespace {

// An empty result becomes an empty std::string without its text pointer being used, so comparisons
// don't depend on what Text() returns for an empty string.
std::string Text(const FerroxProperty& property) {
  Brov::PString text;
  property.GetAsString(text);
  return text.Length() ? std::string(text.Text(), text.Length()) : std::string();
}

// Counts destructions, to see who frees a property.
int gBoolsDestroyed = 0;
class CountedBool : public BoolProperty {
 public:
  using BoolProperty::BoolProperty;
  ~CountedBool() override { ++gBoolsDestroyed; }
};

TEST(FerroxProperty, TypedPropertiesSetAndGiveText) {
  struct Case {
    const char* what;
    const char* set;  // null: not set, only read
    const char* expected;
  };
  bool flag = true;
  uint32_t word = 0;
  uint32_t code = 0;
  int32_t number = 0;
  uint8_t byte = 0;
  float real = 0;
  Brov::PString text;

  BoolProperty boolProperty("bool", &flag);
  const Case bools[] = {{"TRUE", "TRUE", "true"}, {"T", "T", "true"}, {"1", "1", "true"},
                        {"yes", "yes", "false"},  {"t", "t", "true"}, {"empty", "", "false"}};
  for (const Case& c : bools) {
    SCOPED_TRACE(c.what);
    // Starts the flag at the opposite of what the text should give, so a setter that wrote nothing
    // would fail. For "yes", IsTrue is false, the flag starts true and must end up false.
    flag = !BoolProperty::IsTrue(c.set);
    boolProperty.SetFromString(c.set);
    EXPECT_EQ(Text(boolProperty), c.expected);
  }

  TextIDProperty textId("code", &code);
  textId.SetFromString("AB");
  // The first character lands in the highest byte and short text is padded with spaces: 'A' 0x41,
  // 'B' 0x42, then 0x20 twice.
  EXPECT_EQ(code, 0x41422020u);
  EXPECT_EQ(Text(textId), "AB  ");
  textId.SetFromString("WXYZ!");
  // Only four characters fit, so the '!' is dropped.
  EXPECT_EQ(code, 0x5758595Au);
  textId.SetFromString("");
  EXPECT_EQ(code, 0x20202020u);

  FlagProperty flagProperty("flag", &word, 6);
  // The mask 6 covers two bits. With only one of them set the property still reads false, so true
  // needs the whole mask.
  word = 2;
  EXPECT_EQ(Text(flagProperty), "false");
  flagProperty.SetFromString("true");
  EXPECT_EQ(word, 6u);
  EXPECT_EQ(Text(flagProperty), "true");
  word = 0xFF;
  flagProperty.SetFromString("no");
  // Clearing touches only the masked bits: 0xFF without 6 leaves 0xF9.
  EXPECT_EQ(word, 0xF9u);

  IntProperty intProperty("int", &number);
  // Leading spaces are skipped, parsing stops at the first character that is no digit, and values
  // beyond 32 bits stop at the nearest limit.
  const Case ints[] = {{"plain", "42", "42"},
                       {"sign and junk", " -17abc", "-17"},
                       {"saturates high", "99999999999", "2147483647"},
                       {"saturates low", "-99999999999", "-2147483648"},
                       {"no digits", "x", "0"},
                       {"empty", "", "0"}};
  for (const Case& c : ints) {
    SCOPED_TRACE(c.what);
    // A non-zero start shows that text without digits writes 0 instead of leaving the old value.
    number = 5;
    intProperty.SetFromString(c.set);
    EXPECT_EQ(Text(intProperty), c.expected);
  }

  Uint8Property byteProperty("byte", &byte);
  byteProperty.SetFromString("300");
  // Unlike the int property, a byte wraps: 300 - 256 = 44, and -1 becomes 255.
  EXPECT_EQ(byte, 44);
  EXPECT_EQ(Text(byteProperty), "44");
  byteProperty.SetFromString("-1");
  EXPECT_EQ(byte, 255);

  FloatProperty floatProperty("float", &real);
  floatProperty.SetFromString("2.5");
  EXPECT_EQ(Text(floatProperty), "2.5");
  floatProperty.SetFromString("1e20");
  // The exponent is expected with three digits, where standard printf formatting would give
  // "1e+20".
  EXPECT_EQ(Text(floatProperty), "1e+020");
  floatProperty.SetFromString("");
  EXPECT_EQ(real, 0.0f);

  FerroxPropertyAssetID asset("asset", 1, 2, 3);
  // The order matters for "junk": the property still holds 5:6 from the row before, so "<NULL>"
  // shows that unreadable text clears the old value.
  const Case assets[] = {{"kuid2", "<kuid2:1:2:3>", "<kuid2:1:2:3>"},
                         {"kuid", "<KUID:-5:77>", "<kuid:-5:77>"},
                         {"lenient pair", "5:6", "<kuid:5:6>"},
                         {"junk", "junk", "<NULL>"},
                         {"empty", "", "<NULL>"}};
  for (const Case& c : assets) {
    SCOPED_TRACE(c.what);
    asset.SetFromString(c.set);
    EXPECT_EQ(Text(asset), c.expected);
  }

  PStringProperty textProperty("text", &text);
  textProperty.SetFromString("hello");
  EXPECT_EQ(text, Brov::PString("hello"));
  EXPECT_EQ(Text(textProperty), "hello");

  // Overrides nothing but the reference counting, so the base class's own SetFromString and
  // GetAsString run. The object lives on the stack, which is why Release() must not free it.
  struct Plain : FerroxProperty {
    using FerroxProperty::FerroxProperty;
    IdentifiableType* AddReference() override { return this; }
    void Release() override {}
  } plain("plain");
  plain.SetFromString("ignored");
  EXPECT_EQ(Text(plain), "");
}

TEST(FerroxProperty, AccessorCallsItsCallbacksWithNameAndText) {
  // One class serves both directions: as getter it fills the pair's text from the string, as
  // setter it copies the text out. It answers 0 for a name other than "speed", so a wrong name
  // leaves both sides unchanged.
  struct Store : CXCallable {
    std::string* value;
    bool getter;
    Store(std::string* v, bool g) : value(v), getter(g) {}
    int Call(void* argument) override {
      auto* pair = static_cast<AccessorProperty::Pair*>(argument);
      if (std::string(pair->name.Text()) != "speed") return 0;
      if (getter)
        pair->text = value->c_str();
      else
        *value = pair->text.Text() ? pair->text.Text() : "";
      return 1;
    }
  };
  std::string value = "12";
  CXCallback getter(new Store(&value, true));
  CXCallback setter(new Store(&value, false));
  AccessorProperty accessor("speed", getter, setter);
  EXPECT_EQ(Text(accessor), "12");
  accessor.SetFromString("80");
  EXPECT_EQ(value, "80");
  EXPECT_EQ(Text(accessor), "80");
  // A callback with nothing behind it answers -1, which differs from both answers Store can give.
  EXPECT_EQ(CXCallback()(nullptr), -1);
}

TEST(FerroxProperty, ListAndHandleManageReferences) {
  gBoolsDestroyed = 0;
  // Declared outside the block because the properties hold pointers to these flags until the list
  // and the handles are gone.
  bool a = false, b = false;
  {
    FerroxPropertyList list;
    auto* first = new CountedBool("enabled", &a);
    list.Add(first);
    list.Add(new CountedBool("enabled", &b));
    EXPECT_EQ(gBoolsDestroyed, 1) << "a second property of a listed name is released";
    EXPECT_EQ(list.Count(), 1u);
    list.SetFromString("enabled", "t");
    EXPECT_TRUE(a);
    // The second property pointed at b, so b staying false shows that the list sets the property
    // it kept.
    EXPECT_FALSE(b);
    EXPECT_EQ(list.GetAsString("enabled"), Brov::PString("true"));
    EXPECT_EQ(list.GetAsString("missing").Length(), 0u);

    ObjectRef handle(first);
    // One reference belongs to the list and one to the handle.
    EXPECT_EQ(first->GetReferenceCount(), 2);
    ObjectRef copy;
    copy = handle;
    // Self-assignment must leave the count at 3: list, handle and copy.
    copy = copy;
    EXPECT_EQ(first->GetReferenceCount(), 3);
    EXPECT_EQ(copy.GetName(), Brov::PString("enabled"));
    Brov::PString text;
    FerroxProperty::GetAsString(copy, text);
    EXPECT_EQ(text, Brov::PString("true"));
    // The text still holds "true" from the call above, so an empty handle has to clear it.
    FerroxProperty::GetAsString(ObjectRef(), text);
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_EQ(ObjectRef().GetName().Length(), 0u);
  }
  EXPECT_EQ(gBoolsDestroyed, 2) << "the last reference frees it";
}

}  // namespace
