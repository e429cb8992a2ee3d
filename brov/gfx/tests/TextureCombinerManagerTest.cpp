// The texture-combiner registry and manager: programs wait while no manager exists and are
// compiled in order when it is made, later ones at once; known names are ignored and programs
// that fail to compile are destroyed. Also the software display's compile check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/TextureCombinerManager.h"
#include "brov/gfx/VertexProgram.h"
#include "brov/gfx/VertexProgramManager.h"

namespace {

using Brov::PString;
using Brov::TextureCombiner;
using Brov::TextureCombinerManager;

// Compiles and destructions happen inside the manager, out of the tests' sight, so the programs
// write them here in the order they occur. The list is shared by the tests, and the fixture
// empties it before each one.
std::vector<std::string> events;

// A program that reports its compiles and its destruction.
class TrackedCombiner : public TextureCombiner {
 public:
  explicit TrackedCombiner(bool canCompile) : TextureCombiner(canCompile) {}
  bool Compile(const PString& name, const char* text, uint32_t options) override {
    // The base class compiles first, so the entry tells the real result. The name comes from the
    // argument, because a program that failed may have none of its own.
    const bool ok = TextureCombiner::Compile(name, text, options);
    events.push_back(std::string(ok ? "compiled " : "failed ") + name.Text());
    return ok;
  }

 protected:
  // After a failed compile the name has no text, and building a string from a null pointer is
  // undefined, so a dash is written instead. The destructor is protected: programs end through
  // Release, not delete.
  ~TrackedCombiner() override { events.push_back("destroyed " + std::string(GetName().Text() ? GetName().Text() : "-")); }
};

class TrackingDisplay : public Brov::SoftwareDisplay {
 public:
  // The manager gets its programs from the display, so this override puts a tracked one in place
  // of each. The counter also includes programs that go on to fail their compile.
  TextureCombiner* CreateTextureCombiner() override {
    ++made;
    // The profile is read at each creation, so a profile set later affects only programs made
    // after it.
    return new TrackedCombiner(GetProfile().combinerPrograms);
  }
  int made = 0;
};

// The waiting list is static and outlives a test. It is emptied before and after, so that programs
// left by one test are not compiled by the manager of the next.
struct CombinerRegistry : ::testing::Test {
  CombinerRegistry() {
    TextureCombinerManager::ReleasePending();
    events.clear();
  }
  ~CombinerRegistry() override { TextureCombinerManager::ReleasePending(); }
};

// These are named arrays because the tests compare text by address: a program keeps the pointer it
// was given, so its text must live as long as it does. kBroken lacks only the closing brace.
constexpr char kGood[] = "version 1.1\n{ COLOR MODULATE TEX PRIM }";
constexpr char kOther[] = "version 1.1 { ALPHA REPLACE TEX }";
constexpr char kBroken[] = "version 1.1 { COLOR MODULATE TEX PRIM";

TEST_F(CombinerRegistry, PendingProgramsCompileInOrderWhenTheManagerIsMade) {
  TextureCombinerManager::RegisterBuiltInPrograms("first", kGood);
  TextureCombinerManager::RegisterBuiltInPrograms("broken", kBroken);
  TextureCombinerManager::RegisterBuiltInPrograms("second", kOther);
  // A repeated name is not filtered while it waits, so the count below is 4. It is dropped only
  // when the manager works through the list, and the earlier text wins.
  TextureCombinerManager::RegisterBuiltInPrograms("first", kOther);
  ASSERT_EQ(TextureCombinerManager::GetPendingCount(), 4u);
  const char* names[] = {"first", "broken", "second", "first"};
  const char* texts[] = {kGood, kBroken, kOther, kOther};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(TextureCombinerManager::GetPending()[i].name, PString(names[i]));
    EXPECT_EQ(TextureCombinerManager::GetPending()[i].text, texts[i]);
  }
  EXPECT_TRUE(events.empty());

  // Declared outside the block so that the display outlives the manager that makes its programs
  // through it.
  TrackingDisplay display;
  {
    TextureCombinerManager manager(&display);
    EXPECT_EQ(TextureCombinerManager::Get(), &manager);
    // In order; the failed one is destroyed at once; the second "first" is not even made.
    EXPECT_EQ(events, (std::vector<std::string>{"compiled first", "failed broken", "destroyed -", "compiled second"}));
    // Four registrations lead to three programs: the name is looked up before the display is asked
    // for a new one.
    EXPECT_EQ(display.made, 3);
    EXPECT_EQ(TextureCombinerManager::GetPendingCount(), 0u);
    EXPECT_EQ(manager.GetProgramCount(), 2u);
    ASSERT_NE(manager.Find("first"), nullptr);
    EXPECT_EQ(manager.Find("first")->GetText(), kGood);
    EXPECT_EQ(manager.Find("first")->GetManager(), &manager);
    EXPECT_EQ(manager.Find("broken"), nullptr);

    // Registrations now compile at once and never wait.
    events.clear();
    TextureCombinerManager::RegisterBuiltInPrograms("third", kGood);
    // The name is already known, so nothing is compiled and the program keeps its first text,
    // kOther, not the kGood given here.
    TextureCombinerManager::RegisterBuiltInPrograms("second", kGood);
    EXPECT_EQ(events, std::vector<std::string>{"compiled third"});
    EXPECT_EQ(TextureCombinerManager::GetPendingCount(), 0u);
    EXPECT_EQ(manager.Find("second")->GetText(), kOther);
    // Cleared just before the manager goes out of scope, so that only the destructions of "first",
    // "second" and "third" are left to count.
    events.clear();
  }
  // The manager releases its programs.
  EXPECT_EQ(events.size(), 3u);
  EXPECT_EQ(TextureCombinerManager::Get(), nullptr);
}

TEST_F(CombinerRegistry, AProfileWithoutCombinerProgramsCompilesNothing) {
  Brov::DisplayProfile profile;
  profile.combinerPrograms = false;
  TrackingDisplay display;
  // The profile has to be in place before the registration below, as that is when the program is
  // created and told whether it may compile.
  display.SetProfile(profile);
  TextureCombinerManager manager(&display);
  TextureCombinerManager::RegisterBuiltInPrograms("first", kGood);
  // The text is well formed, so the failure comes from the profile alone. The program is then
  // destroyed like any other that fails, without a name.
  EXPECT_EQ(events, (std::vector<std::string>{"failed first", "destroyed -"}));
  EXPECT_EQ(manager.Find("first"), nullptr);
  // A display that makes no programs leaves nothing behind either.
  TextureCombinerManager other(nullptr);
  TextureCombinerManager::RegisterBuiltInPrograms("second", kGood);
  EXPECT_EQ(other.GetProgramCount(), 0u);
}

TEST_F(CombinerRegistry, ThePendingListGrowsInStepsOf128) {
  // Each name is a temporary that is gone after its statement, so the list has to keep its own
  // copy; the checks on "c0" and "c128" below would not hold otherwise.
  for (int i = 0; i < 128; ++i) TextureCombinerManager::RegisterBuiltInPrograms(("c" + std::to_string(i)).c_str(), kGood);
  EXPECT_EQ(TextureCombinerManager::GetPendingCapacity(), 128u);
  // The first 128 entries fill the list exactly. The 129th makes it grow by another 128 to 256,
  // and entries already there keep their places.
  TextureCombinerManager::RegisterBuiltInPrograms("c128", kGood);
  EXPECT_EQ(TextureCombinerManager::GetPendingCapacity(), 256u);
  EXPECT_EQ(TextureCombinerManager::GetPending()[0].name, PString("c0"));
  EXPECT_EQ(TextureCombinerManager::GetPending()[128].name, PString("c128"));
}

TEST(SoftwareCombiner, CompileChecksTheVersionLineAndBraces) {
  // Comments may come before the version line and its first letter may be a capital, but the
  // number needs both parts: "version 1" fails. Braces must balance and may not close before they
  // open, so "} {" fails although it has one of each.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"version 1.1 { COLOR REPLACE TEX }", true},
      {"# comment\n// another\nVersion 1.1\n{ { } }", true},
      {"{ COLOR REPLACE TEX }", false},
      {"version 1 { }", false},
      {"version 1.1 { {", false},
      {"version 1.1 } {", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Brov::SoftwareDisplay display;
    TextureCombiner* program = display.CreateTextureCombiner();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->Compile("p", c.text, 0), c.ok);
    EXPECT_EQ(program->IsCompiled(), c.ok);
    // The text is kept only after a successful compile; a failed program answers null.
    EXPECT_EQ(program->GetText(), c.ok ? c.text : nullptr);
    program->Release();
  }
}

// A pixel program with its named registers, as the simulator's bump programs declare them.
const char kDeclared[] =
    "version 1.1\n"
    "textureCombiner(Declared)\n"
    "{\n"
    "  program Declared;\n"
    "}\n"
    "header(Declared)\n"
    "{\n"
    "  constant LightDiff(c0) = 0.0, 0.0, 0.0, 1.0;  # lit colour\n"
    "  constant LightAmb(c1) = 0, 0, 0, 1;\n"
    "  /* the highlight */ constant Specular(c2) = 0.9, 0.9, 0.9, 0.75;\n"
    "}\n"
    "API(common)\n"
    "{\n"
    "  ps.1.1\n"
    "  tex t0\n"
    "  mul r0, t0, c0\n"
    "}\n";

TEST(SoftwareCombiner, HeaderRegistersAreKeptWithTheirDefaults) {
  Brov::SoftwareDisplay display;
  TextureCombiner* program = display.CreateTextureCombiner();
  ASSERT_TRUE(program->Compile("Declared", kDeclared, 0));
  // Only the three entries of the header block count. The blocks before and after it are passed
  // over, and so are both styles of comment inside it.
  ASSERT_EQ(program->GetDeclarationCount(), 3u);
  const TextureCombiner::ConstantDeclaration* specular = program->FindDeclaration("Specular");
  ASSERT_NE(specular, nullptr);
  // The index is taken from the register in brackets, c2, and does not depend on the position in
  // the block. GetDeclaration, by contrast, goes by the order of declaration.
  EXPECT_EQ(specular->index, 2u);
  EXPECT_EQ(specular->defaults[0], 0.9f);
  EXPECT_EQ(specular->defaults[1], 0.9f);
  EXPECT_EQ(specular->defaults[2], 0.9f);
  EXPECT_EQ(specular->defaults[3], 0.75f);
  EXPECT_STREQ(program->GetDeclaration(0)->name.Text(), "LightDiff");
  EXPECT_EQ(program->GetDeclaration(1)->defaults[3], 1.0f);
  EXPECT_EQ(program->FindDeclaration("Lerp"), nullptr);
  // The registers start with their defaults; an undeclared one stays zero.
  EXPECT_EQ(program->GetConstantRegister(2)[3], 0.75f);
  EXPECT_EQ(program->GetConstantRegister(0)[3], 1.0f);
  EXPECT_EQ(program->GetConstantRegister(5)[0], 0.0f);
  // Filling in the defaults is part of the compile, so this counter stays at zero until
  // SetConstantRegister is called.
  EXPECT_EQ(program->GetConstantSets(), 0u) << "defaults are not sets";
  program->Release();

  // Headers that break their form fail the compile and leave nothing declared.
  const char* broken[] = {
      "version 1.1 header(p) { constant Far(c8) = 0, 0, 0, 0; }",
      "version 1.1 header(p) { constant A(c1) = 0, 0, 0, 0; constant B(c1) = 1, 1, 1, 1; }",
      "version 1.1 header(p) { constant A(c1) = 0, 0, 0, 0; constant A(c2) = 1, 1, 1, 1; }",
      "version 1.1 header(p) { constant A(c1) = 0, 0, 0; }",
      "version 1.1 header(p) { constant A(c1) = 0, 0, 0, x; }",
      "version 1.1 header(p) { constant A(r1) = 0, 0, 0, 0; }",
      "version 1.1 header(p) { register A(c1) = 0, 0, 0, 0; }",
      "version 1.1 header(p) { constant A(c1) = 0, 0, 0, 0 }",
      "version 1.1 header( { }",
      "version 1.1 header(p { }",
      "version 1.1 constants { constant A(c99999) = 0, 0, 0, 0; }",
  };
  // Each text breaks one rule: a register out of range, a register or name used twice, three
  // values, a value that is no number, a wrong register letter or keyword, a missing semicolon, an
  // unfinished name bracket. Where a good entry comes before the bad one, it must be dropped too,
  // so the count is 0 in every case.
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    TextureCombiner* p = display.CreateTextureCombiner();
    EXPECT_FALSE(p->Compile("p", text, 0));
    EXPECT_EQ(p->GetDeclarationCount(), 0u);
    p->Release();
  }
  // A header word inside a block, or part of a longer word, is no header block.
  TextureCombiner* inside = display.CreateTextureCombiner();
  // "constant 1" would break the form of a header block, so the compile can pass only if neither
  // word opens one: "subheader" merely ends in the word, and the inner header is one brace deep.
  EXPECT_TRUE(inside->Compile("p", "version 1.1 subheader(x) { header(p) { constant 1 } }", 0));
  EXPECT_EQ(inside->GetDeclarationCount(), 0u);
  inside->Release();
  // The block may also open with "constants", with or without the program's name.
  TextureCombiner* plain = display.CreateTextureCombiner();
  EXPECT_TRUE(plain->Compile("p", "version 1.1 constants { constant Lerp(c2) = 0, 0, 1, 1; }", 0));
  ASSERT_NE(plain->FindDeclaration("Lerp"), nullptr);
  // The third value shows that the defaults are read in order from 0, 0, 1, 1.
  EXPECT_EQ(plain->FindDeclaration("Lerp")->defaults[2], 1.0f);
  plain->Release();
  TextureCombiner* named = display.CreateTextureCombiner();
  EXPECT_TRUE(named->Compile("p", "version 1.1 constants(p) { constant Lerp(c2) = 0, 0, 1, 1; }", 0));
  EXPECT_EQ(named->GetDeclarationCount(), 1u);
  named->Release();
}

TEST(SoftwareCombiner, ConstantRegistersAndBinding) {
  Brov::SoftwareDisplay display;
  TextureCombinerManager manager(&display);
  // Made directly by the display and never registered with the manager; binding works on the
  // pointer and needs no known name.
  TextureCombiner* program = display.CreateTextureCombiner();
  const float values[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  // Register 7 is the last one: reading 8 gives null. The refused write to kConstantRegisters is
  // not counted, which leaves one set.
  EXPECT_TRUE(program->SetConstantRegister(7, values));
  EXPECT_FALSE(program->SetConstantRegister(TextureCombiner::kConstantRegisters, values));
  EXPECT_EQ(program->GetConstantRegister(7)[2], 0.75f);
  EXPECT_EQ(program->GetConstantRegister(8), nullptr);
  EXPECT_EQ(program->GetConstantSets(), 1u);

  manager.Bind(program);
  EXPECT_EQ(manager.GetBound(), program);
  // One reference belongs to this test from the creation and one to the binding.
  EXPECT_EQ(program->GetReferenceCount(), 2);
  manager.Bind(program);  // binding again keeps one reference for the binding
  EXPECT_EQ(program->GetReferenceCount(), 2);
  // Unbinding gives back only the binding's reference, so the program is still alive and the test
  // has to release its own.
  manager.Unbind();
  EXPECT_EQ(manager.GetBound(), nullptr);
  EXPECT_EQ(program->GetReferenceCount(), 1);
  program->Release();
}

TEST_F(CombinerRegistry, TheRenderKernelsDisplayStartsBothManagers) {
  // Registered before any display exists, so it waits in the static list until the kernel's
  // display brings up its manager.
  TextureCombinerManager::RegisterBuiltInPrograms("early", kGood);
  {
    Brov::RenderKernel kernel(nullptr, 8.0f);
    // Init makes the software display, and both managers are ready when it returns: "early" has
    // been compiled and the waiting list is empty.
    ASSERT_TRUE(kernel.Init(nullptr, "software"));
    Brov::Display* display = kernel.GetDisplay();
    ASSERT_NE(display->GetTextureCombinerManager(), nullptr);
    EXPECT_EQ(TextureCombinerManager::Get(), display->GetTextureCombinerManager());
    ASSERT_NE(display->GetTextureCombinerManager()->Find("early"), nullptr);
    EXPECT_EQ(TextureCombinerManager::GetPendingCount(), 0u);
    // The vertex-program manager knows the engine's skinning programs.
    const Brov::VertexProgramManager::Define defines[] = {{"%MAXCONST", "50"}};
    // The program comes back through this pointer while the return value tells success. It carries
    // a reference for the caller, given back inside the block while the kernel and its display are
    // still there.
    Brov::VertexProgram* program = nullptr;
    ASSERT_FALSE(display->GetVertexProgramManager()
                     ->FindVertexProgram(&program, PString(), "anim2basicLightTex1", defines, 1)
                     .Failed());
    program->Release();
  }
  // The manager ends with the kernel, so none is registered once the block is left.
  EXPECT_EQ(TextureCombinerManager::Get(), nullptr);
}

}  // namespace
