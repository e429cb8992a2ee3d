/*
 * Checks how a tree of named nodes stores typed values and gives them back. Nodes are filled
 * through the Set methods and AddChild, then read with the >> operator or the data getters and
 * compared with tables of expected results. A failed lookup answers the shared
 * ConfigData::unknownItem, which is recognised by its address and leaves the targets of reads as
 * they were. The copy test follows the reference counts of strings, and the last test reads float
 * texts from two threads.
 */
#include "brov/base/Color.h"
#include "brov/base/ConfigData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "brov/base/PString.h"
#include "brov/base/Quaternion.h"
#include "brov/base/String.h"
#include "brov/base/Vector3.h"

using Brov::ConfigData;
using Brov::PString;

namespace {

// A node of three children named "item" (values 1, 2, 3) and one named "other".
struct Tree {
  ConfigData root{PString("root")};
  Tree() {
    // AddChild answers the new child, so the value goes to the child and not to the root.
    for (int i = 1; i <= 3; ++i) root.AddChild(PString("item")).SetInt(i);
    root.AddChild(PString("other"));
  }
};

// The setter is a plain function pointer, so a table row can supply a lambda only if it captures
// nothing.
ConfigData MakeNode(void (*set)(ConfigData&)) {
  ConfigData n(PString("n"));
  set(n);
  return n;
}

// The null string has no node, so s must hold a text.
uint32_t Refs(const PString& s) { return s.GetNode()->refs; }

}  // namespace

TEST(ConfigData, LookupsAnswerUnknownItemWhenNothingMatches) {
  Tree t;
  const ConfigData& unknown = ConfigData::unknownItem;
  const PString item("item");
  EXPECT_EQ(t.root.Count(item), 3);
  int v = 0;
  t.root.Find(item, 1) >> v;
  EXPECT_EQ(v, 2);  // second of that name, in insertion order
  t.root.Find(item) >> v;
  EXPECT_EQ(v, 1);
  // Three items have indexes 0 to 2, so 3 is the first one past the end. The address is compared
  // because only identity tells the shared node from an ordinary empty one.
  EXPECT_EQ(&t.root.Find(item, 3), &unknown);
  EXPECT_EQ(&t.root.Find(item, -1), &unknown);
  EXPECT_EQ(&t.root.Find(-1), &unknown);
  EXPECT_EQ(&t.root.Find(4), &unknown);
  // Without a name the index runs over all children: the three items take 0 to 2 and "other" is 3.
  EXPECT_EQ(t.root.Find(3).Name(), PString("other"));
  EXPECT_EQ(&t.root.Find(PString("missing")), &unknown);

  const ConfigData leaf(PString("leaf"));
  EXPECT_FALSE(leaf.HasChildren());
  EXPECT_EQ(&leaf.Find(item), &unknown);
  EXPECT_EQ(&leaf.Find(0), &unknown);
  EXPECT_EQ(leaf.Count(item), 0);
  // Chains through unknownItem stay there.
  EXPECT_EQ(&unknown.Find(item).Find(0).Find(item, 2), &unknown);
  EXPECT_EQ(unknown.Count(item), 0);
}

// Readers visit every child of a name through FindAll: it must answer exactly the nodes that
// Find(name, 0), Find(name, 1)... answer, in that order, whatever names stand between them.
TEST(ConfigData, FindAllAnswersTheNodesOfFindByIndexInOrder) {
  ConfigData root(PString("root"));
  const PString names[] = {PString("Node"), PString("node"), PString("Other"), PString("")};
  constexpr int kChildren = 3000;
  // The formula mixes the names unevenly: i = 0 to 5 picks names 0, 3, 2, 1, 0, 0, so equal names
  // stand both apart and side by side. The stored i records the insertion order, which the loops
  // below compare.
  for (int i = 0; i < kChildren; ++i) root.AddChild(names[(i * 7 + i / 5) % 4]).SetInt(i);

  std::vector<const ConfigData*> all;
  for (const PString& name : names) {
    root.FindAll(name, all);
    // The list still held the previous name's nodes before the call, so an exact size also shows
    // that they were dropped.
    ASSERT_EQ(static_cast<int>(all.size()), root.Count(name)) << name.Text();
    for (size_t n = 0; n < all.size(); ++n) ASSERT_EQ(all[n], &root.Find(name, static_cast<int>(n))) << n;
    for (size_t n = 1; n < all.size(); ++n) {
      int before = -1, after = -1;
      *all[n - 1] >> before;
      *all[n] >> after;
      ASSERT_LT(before, after);
    }
  }
  // The list is replaced, not added to; leaves and unknownItem have nothing.
  root.FindAll(PString("missing"), all);
  EXPECT_TRUE(all.empty());
  // A stale entry goes in first, since a call that did not touch the list would otherwise pass.
  all.push_back(&root);
  ConfigData::unknownItem.FindAll(names[0], all);
  EXPECT_TRUE(all.empty());
  all.push_back(&root);
  ConfigData(PString("leaf")).FindAll(names[0], all);
  EXPECT_TRUE(all.empty());
}

TEST(ConfigData, TypedReadsTable) {
  // Each row lists what one stored value gives for each target type. Floats lose their fraction
  // towards zero, so -2.75 reads as -2, and as unsigned that is 2^32 - 2 = 4294967294. Texts are
  // read as far as they make a number: "12abc" gives 12. "0x10" gives 0 as int but 16 as unsigned,
  // and "1.5d2" gives 150 as float because d is taken as an exponent mark.
  struct Case {
    const char* what;
    void (*set)(ConfigData&);
    int asInt;
    unsigned asUnsigned;
    float asFloat;
    int asBool;  // -1: left unchanged
    const char* asText;  // null: the null string
  } cases[] = {
      {"int", [](ConfigData& n) { n.SetInt(-7); }, -7, 4294967289u, -7.0f, 1, "-7"},
      {"zero", [](ConfigData& n) { n.SetInt(0); }, 0, 0u, 0.0f, 0, "0"},
      {"float", [](ConfigData& n) { n.SetFloat(-2.75f); }, -2, 4294967294u, -2.75f, -1, "-2.75"},
      {"float one", [](ConfigData& n) { n.SetFloat(1.0f); }, 1, 1u, 1.0f, -1, "1.0"},
      {"float half", [](ConfigData& n) { n.SetFloat(0.5f); }, 0, 0u, 0.5f, -1, "0.5"},
      {"float big", [](ConfigData& n) { n.SetFloat(1e20f); }, INT32_MIN, 2147483648u, 1e20f, -1, "1.e+020"},
      {"12abc", [](ConfigData& n) { n.SetString(PString("12abc")); }, 12, 12u, 12.0f, 0, "12abc"},
      {"0x10", [](ConfigData& n) { n.SetString(PString("0x10")); }, 0, 16u, 0.0f, 0, "0x10"},
      {"TRUE", [](ConfigData& n) { n.SetString(PString("TRUE")); }, 0, 0u, 0.0f, 1, "TRUE"},
      {"\"1\"", [](ConfigData& n) { n.SetString(PString("1")); }, 1, 1u, 1.0f, 1, "1"},
      {"\"0\"", [](ConfigData& n) { n.SetString(PString("0")); }, 0, 0u, 0.0f, 0, "0"},
      {"yes", [](ConfigData& n) { n.SetString(PString("yes")); }, 0, 0u, 0.0f, 0, "yes"},
      {"1.5d2", [](ConfigData& n) { n.SetString(PString("1.5d2")); }, 1, 1u, 150.0f, 0, "1.5d2"},
      {"none", [](ConfigData&) {}, 0, 0u, 0.0f, 0, nullptr},
      {"null string", [](ConfigData& n) { n.SetString(PString()); }, 0, 0u, 0.0f, 0, nullptr},
      {"raw", [](ConfigData& n) { n.SetRaw("\x01\x02", 2); }, 0, 0u, 0.0f, -1, nullptr},
      {"ints", [](ConfigData& n) { const int v[] = {5, 6}; n.SetIntArray(v, 2); }, 0, 0u, 0.0f, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ConfigData n = MakeNode(c.set);
    // The targets start with values that no row expects, so a read that skips its target shows up
    // even where 0 or the null string is due.
    int i = 99;
    unsigned u = 99;
    float f = 99;
    // The two flags start opposite: after a read that leaves them alone they still differ, after
    // one that writes they agree.
    bool b = true, b2 = false;
    PString p("old");
    Brov::String s("old");
    n >> i >> u >> f >> b >> p >> s;
    n >> b2;
    EXPECT_EQ(i, c.asInt);
    EXPECT_EQ(u, c.asUnsigned);
    EXPECT_EQ(f, c.asFloat);
    EXPECT_EQ(n.GetFloat(), c.asFloat);
    if (c.asBool < 0) {
      EXPECT_TRUE(b);
      EXPECT_FALSE(b2);
    } else {
      EXPECT_EQ(b, c.asBool == 1);
      EXPECT_EQ(b2, c.asBool == 1);
    }
    if (c.asText) {
      EXPECT_STREQ(p.Text(), c.asText);
      EXPECT_STREQ(s.Text(), c.asText);
    } else {
      // A missing text becomes the null string in a PString but the empty text in a String.
      EXPECT_EQ(p.GetNode(), nullptr);
      EXPECT_STREQ(s.Text(), "");
    }
  }
  // Setting the null string leaves the node without a value instead of making it a string node.
  EXPECT_EQ(MakeNode([](ConfigData& n) { n.SetString(PString()); }).GetType(), ConfigData::TYPE_NONE);
}

TEST(ConfigData, ReadsFromUnknownItemKeepTheDefaults) {
  const ConfigData& u = ConfigData::unknownItem;
  int i = 5;
  unsigned ui = 6;
  float f = 7;
  bool b = true;
  PString p("keep");
  Brov::String s("keep");
  Brov::Vector3 v(1, 2, 3);
  Brov::Color c(0.5f, 0.5f, 0.5f, 0.5f);
  // A node without a value overwrites its targets with 0 or the null string, as the table above
  // shows; unknownItem writes nothing, so a caller's defaults survive a failed lookup.
  u >> i >> ui >> f >> b >> p >> s >> v >> c;
  EXPECT_EQ(c, Brov::Color(0.5f, 0.5f, 0.5f, 0.5f));
  EXPECT_EQ(i, 5);
  EXPECT_EQ(ui, 6u);
  EXPECT_EQ(f, 7.0f);
  EXPECT_TRUE(b);
  EXPECT_STREQ(p.Text(), "keep");
  EXPECT_STREQ(s.Text(), "keep");
  EXPECT_EQ(v.z, 3.0f);
  EXPECT_EQ(u.GetIntegerData(), nullptr);
  EXPECT_EQ(u.GetFloatData(), nullptr);
}

TEST(ConfigData, VectorsColoursAndRotationsReadOnlyWhatExists) {
  // Missing vector parts become 0 and a missing alpha becomes 1, but a node without floats gives a
  // colour of four zeros. As a rotation, three floats are Euler angles; other float counts fill a
  // quaternion from x on, which is normalised, so (0, 0, 2, 0) gives (0, 0, 1, 0). Without floats
  // the rotation is the identity.
  struct Case {
    const char* what;
    void (*set)(ConfigData&);
    float vec[3];
    float colour[4];
    float quat[4];
  } cases[] = {
      {"three", [](ConfigData& n) { const float v[] = {0.25f, 0.5f, 0.75f}; n.SetFloatArray(v, 3); },
       {0.25f, 0.5f, 0.75f}, {0.25f, 0.5f, 0.75f, 1.0f}, {}},
      {"four", [](ConfigData& n) { const float v[] = {0, 0, 2, 0}; n.SetFloatArray(v, 4); },
       {0, 0, 2}, {0, 0, 2, 0}, {0, 0, 1, 0}},
      {"one", [](ConfigData& n) { const float v[] = {3}; n.SetFloatArray(v, 1); },
       {3, 0, 0}, {3, 0, 0, 1}, {1, 0, 0, 0}},
      {"none", [](ConfigData&) {}, {0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}},
      {"ints", [](ConfigData& n) { const int v[] = {1, 2, 3, 4}; n.SetIntArray(v, 4); },
       {0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}},
      {"string", [](ConfigData& n) { n.SetString(PString("1 2 3")); }, {0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ConfigData n = MakeNode(c.set);
    // Starting at 9 shows that parts the node lacks are written as well, not left alone.
    Brov::Vector3 v(9, 9, 9);
    n >> v;
    EXPECT_EQ(v.x, c.vec[0]);
    EXPECT_EQ(v.y, c.vec[1]);
    EXPECT_EQ(v.z, c.vec[2]);
    float rgba[4] = {9, 9, 9, 9};
    n.GetColour(rgba);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rgba[i], c.colour[i]) << i;
    Brov::Color colour(9, 9, 9, 9);
    n >> colour;
    EXPECT_EQ(colour, Brov::Color(c.colour[0], c.colour[1], c.colour[2], c.colour[3]));
    Brov::Quaternion q(9, 9, 9, 9);
    n.GetFloat4(q);
    // This row's expected rotation comes from SetEuler, so its quat column is empty and must not
    // be compared.
    if (std::string(c.what) == "three") {
      Brov::Quaternion e;
      e.SetEuler(0.25f, 0.5f, 0.75f);
      EXPECT_NEAR(q.x, e.x, 1e-6f);
      EXPECT_NEAR(q.w, e.w, 1e-6f);
    } else {
      EXPECT_NEAR(q.x, c.quat[0], 1e-6f);
      EXPECT_NEAR(q.y, c.quat[1], 1e-6f);
      EXPECT_NEAR(q.z, c.quat[2], 1e-6f);
      EXPECT_NEAR(q.w, c.quat[3], 1e-6f);
    }
  }
  // Bulk data: the element count is the word before the first element.
  const int ints[] = {4, 5, 6};
  ConfigData n(PString("n"));
  n.SetIntArray(ints, 3);
  const int* d = n.GetIntegerData();
  ASSERT_NE(d, nullptr);
  uint32_t count;
  std::memcpy(&count, d - 1, 4);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(d[2], 6);
  EXPECT_EQ(n.GetFloatData(), nullptr);
  // This replaces the array that d points into, so d must not be read from here on.
  n.SetFloat(2.5f);
  ASSERT_NE(n.GetFloatData(), nullptr);
  EXPECT_EQ(*n.GetFloatData(), 2.5f);
  EXPECT_EQ(n.GetIntegerData(), nullptr);
}

TEST(ConfigData, CopiesShareStringsAndReturnTheirReferences) {
  const PString a("alpha-config-test"), b("beta-config-test"), name("copied-node-name");
  const PString texts[] = {a, b};
  // The counts are taken after texts has copied a and b, so its references belong to the baseline
  // and only those of the nodes show later.
  const uint32_t refsA = Refs(a), refsB = Refs(b), refsName = Refs(name);
  ConfigData original(name);
  original.AddChild(name).SetStringArray(texts, 2);
  original.AddChild(PString("raw")).SetRaw("\x0A\x1B", 2);
  original.SetString(a);
  // One reference to a comes from the string array and one from the root's own value; b is only in
  // the array.
  EXPECT_EQ(Refs(a), refsA + 2);
  EXPECT_EQ(Refs(b), refsB + 1);
  {
    ConfigData copy(original);
    EXPECT_EQ(Refs(a), refsA + 4);  // one more per string in the copy
    EXPECT_EQ(Refs(b), refsB + 2);
    // Two nodes carry this name, the root and its first child, and the copy doubles that from 2 to
    // 4.
    EXPECT_EQ(Refs(name), refsName + 4);
    const ConfigData& arr = copy.Find(name);
    ASSERT_EQ(arr.GetType(), ConfigData::TYPE_STRING_ARRAY);
    ASSERT_EQ(arr.DataCount(), 2u);
    EXPECT_EQ(arr.GetStringData()[1], b);
    const ConfigData& raw = copy.Find(PString("raw"));
    ASSERT_EQ(raw.DataCount(), 2u);
    EXPECT_NE(raw.GetRawData(), original.Find(PString("raw")).GetRawData());  // own block
    EXPECT_EQ(std::memcmp(raw.GetRawData(), "\x0A\x1B", 2), 0);
    // Clear gives back the values, the children and the node's own name, so the destructor that
    // follows must find nothing left to release.
    copy.Clear();
    EXPECT_EQ(Refs(a), refsA + 2);
    EXPECT_EQ(Refs(b), refsB + 1);
    EXPECT_EQ(Refs(name), refsName + 2);
  }
  // Self-assignment changes nothing; assigning a node's own child keeps it valid.
  ConfigData& self = original;
  original = self;
  EXPECT_EQ(original.Count(name), 1);
  EXPECT_EQ(Refs(a), refsA + 2);
  // The source lives inside the target, so its content must be secured before the target's old
  // children are destroyed.
  original = original.Find(name);
  EXPECT_EQ(original.GetType(), ConfigData::TYPE_STRING_ARRAY);
  EXPECT_FALSE(original.HasChildren());
  original.Clear();
  // Back at the baseline: a lost release would leave a count too high, a double one too low.
  EXPECT_EQ(Refs(a), refsA);
  EXPECT_EQ(Refs(b), refsB);
  EXPECT_EQ(Refs(name), refsName);
}

TEST(ConfigData, FloatTextsOnTwoThreadsAtOnce) {
  // Float texts are built in local buffers, so concurrent readers get their own texts.
  ConfigData x(PString("x")), y(PString("y"));
  x.SetFloat(0.3f);
  y.SetFloat(123456789.0f);
  // Each thread writes only its own flag, and the flags are read after both joins, so no lock is
  // needed.
  auto work = [](const ConfigData* n, const char* want, bool* ok) {
    for (int i = 0; i < 3000; ++i) {
      Brov::String s;
      *n >> s;
      if (std::strcmp(s.Text(), want) != 0) *ok = false;
    }
  };
  bool ok1 = true, ok2 = true;
  // The texts carry eight significant digits and a three-digit exponent. They differ in length and
  // content, so a shared buffer would show as a mismatch.
  std::thread a(work, &x, "0.30000001", &ok1), b(work, &y, "1.2345679e+008", &ok2);
  a.join();
  b.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}
