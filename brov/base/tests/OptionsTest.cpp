/*
 * Checks how Brov::Options turns option text into named values, reads them as bool, int or float,
 * splits them into parts and gathers them from the environment and files. Most tests parse a text
 * and compare through Value or Parts; the file tests go through LoadOptionFiles, LoadFile or
 * OS::Init instead. Order matters throughout, since a later source replaces or extends what an
 * earlier one set. The file fixture changes the environment and the current folder, which the
 * whole process shares, and puts the folder back afterwards.
 */
#include "brov/base/Options.h"

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brov/base/OS.h"

namespace {

// Keeps an option that is not there ("<absent>") apart from one set without a value (an empty
// string).
std::string Value(const Brov::Options& o, const char* name) {
  Brov::String out;
  if (!o.GetString(name, out, "<absent>")) return "<absent>";
  return out.Text();
}

// ResetValues has to come first, as it sets the delimiters and the starting point for
// GetNextValue. The cap of 100 parts ends the loop even if the iteration failed to.
std::vector<std::string> Parts(Brov::Options& o, const char* name, const char* delimiters) {
  std::vector<std::string> parts;
  o.ResetValues(name, delimiters);
  Brov::String part;
  while (o.GetNextValue(name, part) && parts.size() < 100) parts.push_back(part.Text());
  return parts;
}

struct ParseCase {
  std::vector<const char*> texts;  // parsed in turn
  const char* name;
  const char* expected;
};

TEST(BrovOptions, ParseTable) {
  // "+" joins onto an existing value with a comma, while "-" and "/" replace it; joining onto an
  // empty value adds no comma. Either quote mark closes a quoted value, whichever opened it. A
  // sign inside a word, as in "a-b+c", belongs to the value, so a new option needs a blank before
  // its sign.
  const ParseCase cases[] = {
      {{"-FrameRate=85 +Render=OpenGL"}, "framerate", "85"},
      {{"-FrameRate=85 +Render=OpenGL"}, "render", "OpenGL"},
      {{"-FrameRate=85 +Render=OpenGL", "+Render=Software"}, "render", "OpenGL,Software"},
      {{"-FrameRate=85 +Render=OpenGL", "-Render=Software"}, "render", "Software"},
      {{"-FrameRate=85 +Render=OpenGL", "/Render=Software"}, "render", "Software"},
      {{"+Render=", "+Render=Software"}, "render", "Software"},
      {{"-LogFile=\"My Log.txt\""}, "logfile", "My Log.txt"},
      {{"-LogFile='My Log.txt\" -x"}, "logfile", "My Log.txt"},
      {{"-LogFile=\"unterminated"}, "logfile", "unterminated"},
      {{"-Title=a b -X"}, "title", "a b"},
      {{"-Title=a b -X"}, "x", ""},
      {{"-Title = spaced  value   "}, "title", "spaced  value"},
      {{"-Title=a-b+c"}, "title", "a-b+c"},
      {{"-LogFlush-"}, "logflush", "-"},
      {{"-ShowFPS+"}, "showfps", "+"},
      {{"-ShowFPS"}, "showfps", ""},
      {{"LOGFILE=one", "logfile=two"}, "LogFile", "two"},
      {{"-a=1\r\n-b=2\r\n"}, "a", "1"},
      {{"-a=1\r\n-b=2\r\n"}, "b", "2"},
      {{"- -- ++ = =x"}, "x", "<absent>"},
      // A blank after "=" is skipped, so the next token becomes the value.
      {{"-LogFile= -X"}, "logfile", "-X"},
  };
  for (const ParseCase& c : cases) {
    // Fresh options for each row, so that "+" cannot join onto a value from the row before.
    Brov::Options o;
    std::string trace;
    for (const char* t : c.texts) {
      o.Parse(t);
      trace += std::string("[") + t + "]";
    }
    EXPECT_EQ(Value(o, c.name), c.expected) << trace << " " << c.name;
  }
}

// An unquoted value runs over blanks that no sign follows, however many: an option file of up
// to 1 MiB may hold long runs of them. The blanks inside stay, those before the next sign go.
TEST(BrovOptions, UnquotedValuesRunOverLongRunsOfBlanks) {
  // About 500,000 characters in total. A parser that scanned the rest of the run again at every
  // blank would need time growing with the square of its length.
  const std::string inner(200000, ' '), tail(100000, '\t');
  Brov::Options o;
  o.Parse(("-Title=a" + inner + "b" + tail + "-X=1" + inner).c_str());
  EXPECT_EQ(Value(o, "title"), "a" + inner + "b");
  EXPECT_EQ(Value(o, "x"), "1");
  EXPECT_EQ(o.Count(), 2u);
}

TEST(BrovOptions, NamesIgnoreCaseAndOccurOnce) {
  Brov::Options o;
  o.Parse("-LOGFILE=a -logfile=b -LogFile");
  EXPECT_EQ(o.Count(), 1u);
  EXPECT_TRUE(o.IsSet("LogFile"));
  EXPECT_TRUE(o.IsSet("LOGFILE"));
  EXPECT_FALSE(o.IsSet("LogFil"));
  // The last token has no value and still replaces "b", leaving the option set but empty.
  EXPECT_EQ(Value(o, "logfile"), "");
}

// An option file may name thousands of options: each is still one entry under any case of its
// name, a later token sets it again, and "+" joins onto what an earlier one gave.
TEST(BrovOptions, ThousandsOfOptionsKeepEveryRule) {
  constexpr int kOptions = 4000;
  std::string text;
  // Afterwards the remainder of i by 3 decides the value: Opt3 holds "second", Opt4 "first4,more"
  // and Opt5 "first5".
  for (int i = 0; i < kOptions; ++i) text += " -Opt" + std::to_string(i) + "=first" + std::to_string(i);
  for (int i = 0; i < kOptions; i += 3) text += " -OPT" + std::to_string(i) + "=second";
  for (int i = 1; i < kOptions; i += 3) text += " +opt" + std::to_string(i) + "=more";
  Brov::Options o;
  o.Parse(text.c_str());
  EXPECT_EQ(o.Count(), static_cast<unsigned>(kOptions));
  for (int i = 0; i < kOptions; ++i) {
    const std::string n = std::to_string(i);
    const std::string expected = i % 3 == 0 ? "second" : i % 3 == 1 ? "first" + n + ",more" : "first" + n;
    ASSERT_EQ(Value(o, ("oPt" + n).c_str()), expected) << n;
  }
  // A mere prefix of existing names, the first number past the end and a null name must all count
  // as not set.
  EXPECT_FALSE(o.IsSet("opt"));
  EXPECT_FALSE(o.IsSet(("opt" + std::to_string(kOptions)).c_str()));
  EXPECT_FALSE(o.IsSet(nullptr));
}

TEST(BrovOptions, TypedGetters) {
  Brov::Options o;
  o.Parse("-LogFlush- -ShowFPS -On=on -Off=OFF -True=TRUE -Plus=+x -Word=maybe -N=42x -Neg=-7 -F=2.5 "
          "-D=1.5d2 -Big=99999999999 -Empty=");
  struct BoolCase {
    const char* name;
    bool defaultValue;
    bool present;
    bool expected;
  };
  // An option without a value gives the opposite of the default, so "showfps" reads true for false
  // and false for true. The returned flag tells whether the option is present, not what its value
  // is.
  const BoolCase bools[] = {
      {"logflush", true, true, false}, {"showfps", false, true, true}, {"showfps", true, true, false},
      {"on", false, true, true},       {"off", true, true, false},     {"true", false, true, true},
      {"plus", false, true, true},     {"word", true, true, false},    {"missing", true, false, true},
  };
  for (const BoolCase& c : bools) {
    // Starts as the wrong answer, so a getter that leaves the output untouched fails the check.
    bool out = !c.expected;
    EXPECT_EQ(o.GetBool(c.name, out, c.defaultValue), c.present) << c.name;
    EXPECT_EQ(out, c.expected) << c.name << " default " << c.defaultValue;
  }
  int i = -1;
  // Conversion stops at the first character that is no digit, so "42x" gives 42. An empty value
  // counts as present and gives 0, not the default 5; a number too large is held at the int
  // maximum.
  EXPECT_TRUE(o.GetInt("n", i, 5));
  EXPECT_EQ(i, 42);
  EXPECT_TRUE(o.GetInt("neg", i, 5));
  EXPECT_EQ(i, -7);
  EXPECT_TRUE(o.GetInt("empty", i, 5));
  EXPECT_EQ(i, 0);
  EXPECT_TRUE(o.GetInt("big", i, 5));
  EXPECT_EQ(i, 2147483647);
  EXPECT_FALSE(o.GetInt("missing", i, 5));
  EXPECT_EQ(i, 5);

  // A locale with a decimal comma must not change how values read (where one is installed).
  const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8", "C"};
  for (const char* name : locales) {
    // Copied into a string because a later setlocale call may overwrite the returned text. Where a
    // locale is not installed, setlocale changes nothing and the checks run under the current one.
    std::string old = setlocale(LC_NUMERIC, nullptr);
    setlocale(LC_NUMERIC, name);
    float f = 0;
    EXPECT_TRUE(o.GetFloat("f", f, 1.0f));
    EXPECT_FLOAT_EQ(f, 2.5f) << name;
    EXPECT_TRUE(o.GetFloat("empty", f, 1.0f));
    EXPECT_FLOAT_EQ(f, 0.0f);
    EXPECT_FALSE(o.GetFloat("missing", f, 1.5f));
    EXPECT_FLOAT_EQ(f, 1.5f);
    // "1.5d2" reads as 1.5 x 10^2 = 150.
    EXPECT_TRUE(o.GetFloat("d", f, 1.0f));  // the original runtime's exponent mark
    EXPECT_FLOAT_EQ(f, 150.0f);
    setlocale(LC_NUMERIC, old.c_str());
  }
}

TEST(BrovOptions, IteratesValueParts) {
  Brov::Options o;
  o.Parse(Brov::kDefaultOptions);
  EXPECT_EQ(Parts(o, "log", ","), std::vector<std::string>{"File:Err"});
  EXPECT_EQ(Parts(o, "render", ","), (std::vector<std::string>{"OpenGL", "DirectX"}));
  o.Parse("-Lead=,a,b -Spaced=a  , b ,, c  -Two=x;y");
  // An empty part at the very start ends the iteration at once, whereas the empty one in "b ,, c"
  // is skipped. Blanks around a part are trimmed.
  EXPECT_EQ(Parts(o, "lead", ","), std::vector<std::string>{});
  EXPECT_EQ(Parts(o, "spaced", ","), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Parts(o, "two", ",;"), (std::vector<std::string>{"x", "y"}));
  Brov::String part;
  EXPECT_FALSE(o.GetNextValue("missing", part));
  o.ResetValues("missing", ",");
  // Parsing the option again restarts nothing: the iteration must be reset first.
  o.ResetValues("two", ",;");
  o.Parse("-Two=z");
  EXPECT_FALSE(o.GetNextValue("two", part));
}

TEST(BrovOptions, DefaultStringIsTheBuiltInText) {
  EXPECT_EQ(std::strlen(Brov::kDefaultOptions), 391u);
  Brov::Options o;
  o.Parse(Brov::kDefaultOptions);
  EXPECT_EQ(Value(o, "aallocignore"), "FastDynamicArray;FastDynamicArrayObj;Str;Bitmap;HashTable");
  EXPECT_EQ(Value(o, "stencilbits"), "8");
  EXPECT_EQ(Value(o, "showrenderapi"), "");
  // Both the variable and the default are true, so false can come from nothing but the built-in
  // text.
  bool flush = true;
  EXPECT_TRUE(o.GetBool("LogFlush", flush, true));
  EXPECT_FALSE(flush);
}

// Option sources of a program in a folder of its own, with a separate current folder.
class BrovOptionFiles : public ::testing::Test {
 protected:
  // Variables inherited from the caller's shell would add values of their own to the expected
  // lists, so they are cleared before a test sets what it needs.
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    root_ = std::string(::testing::TempDir()) + "brov-options-" + std::to_string(getpid());
    exeDir_ = root_ + "/Bin";
    curDir_ = root_ + "/Cur";
    ASSERT_EQ(mkdir(root_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(exeDir_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(curDir_.c_str(), 0700), 0);
    for (const char* v : {"Options", "toolOptions", "zalOptions"}) unsetenv(v);
  }
  void TearDown() override {
    // Tests leave the current folder inside the tree that is about to be deleted, so the process
    // moves out first.
    EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    std::string command = "rm -rf '" + root_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    for (const char* v : {"Options", "toolOptions", "zalOptions"}) unsetenv(v);
  }
  // The ASSERT returns from this helper alone; a calling test is marked as failed but carries on.
  static void Write(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string oldCwd_, root_, exeDir_, curDir_;
};

TEST_F(BrovOptionFiles, SourcesInOrderLaterOnesWin) {
  setenv("Options", "+Src=envO -Who=env", 1);
  setenv("toolOptions", "+Src=envT", 1);
  Write(exeDir_ + "/Options.txt", "+Src=binO\r\n-Who=bin\r\n");
  Write(exeDir_ + "/toolOptions.txt", "+Src=binT");
  Write(curDir_ + "/Options.txt", "+Src=curO");
  Write(curDir_ + "/toolOptions.txt", "+Src=curT -Who=cur");
  ASSERT_EQ(chdir(curDir_.c_str()), 0);
  Brov::Options o;
  // Without a program name, the executable's name selects the second set of sources: "tool_7s.exe"
  // leads to "toolOptions". The "+Src" tokens record the reading order: environment, executable's
  // folder, current folder. "-Who" is replaced at every stage that gives it, so the last one
  // stays.
  o.LoadOptionFiles(nullptr, (exeDir_ + "/tool_7s.exe").c_str());
  EXPECT_EQ(Value(o, "src"), "envO,envO,envT,binO,binT,curO,curT");
  EXPECT_EQ(Value(o, "who"), "cur");

  // Run from the executable's folder, each file is read once.
  ASSERT_EQ(chdir(exeDir_.c_str()), 0);
  Brov::Options same;
  same.LoadOptionFiles(nullptr, (exeDir_ + "/tool_7s.exe").c_str());
  EXPECT_EQ(Value(same, "src"), "envO,envO,envT,binO,binT");
}

TEST_F(BrovOptionFiles, ProgramNameAndExecutableNameMatching) {
  setenv("zalOptions", "+Src=env", 1);
  Write(exeDir_ + "/zalOptions.txt", "+Src=file");
  ASSERT_EQ(chdir(exeDir_.c_str()), 0);
  Brov::Options o;
  // The two names differ in case alone, and "env,file" shows that neither source is joined twice.
  o.LoadOptionFiles("ZAL", (exeDir_ + "/zal").c_str());
  EXPECT_EQ(Value(o, "src"), "env,file");
}

TEST_F(BrovOptionFiles, Utf16FilesAreConvertedAndMissingOnesSkipped) {
  // "-Title=Café" as UTF-16 with its byte-order mark.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : std::u16string(u"-Title=Caf\u00e9 -Mode=x")) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  Write(curDir_ + "/wide.txt", bytes);
  Brov::Options o;
  o.LoadFile((curDir_ + "/wide.txt").c_str());
  // A missing file and a folder are both passed over without adding an entry, so the count stays
  // at the two options from wide.txt.
  o.LoadFile((curDir_ + "/missing.txt").c_str());
  o.LoadFile(curDir_.c_str());
  EXPECT_EQ(Value(o, "title"), "Caf\xE9");
  EXPECT_EQ(Value(o, "mode"), "x");
  EXPECT_EQ(o.Count(), 2u);
}

TEST_F(BrovOptionFiles, OsInitGathersEverySource) {
  ASSERT_EQ(chdir(curDir_.c_str()), 0);
  setenv("Options", "-FrameRate=60 +Log=Env:Diag", 1);
  // The program text's "-render" replaces the built-in list of two renderers, while "+Log" from
  // the environment extends the built-in "File:Err".
  Brov::OS os("", "-render=OpenGL -hidewindow -LogFile=\"ZalvoryLog.txt\"");
  ASSERT_TRUE(os.Init());
  // The options belong to os, so this reference is good just as long as os lives.
  Brov::Options& o = *os.GetOptions();
  EXPECT_EQ(Value(o, "render"), "OpenGL");
  EXPECT_TRUE(o.IsSet("hidewindow"));
  EXPECT_EQ(Value(o, "hidewindow"), "");
  EXPECT_EQ(Value(o, "logfile"), "ZalvoryLog.txt");
  EXPECT_EQ(Value(o, "framerate"), "60");
  // Environment "Options" read twice (no program name), each "+" adding to the list.
  EXPECT_EQ(Value(o, "log"), "File:Err,Env:Diag,Env:Diag");
}

TEST(BrovOS, InitWithProgramText) {
  // There is no fixture here to clear the environment; a "+Log" left in this variable would
  // lengthen the log list expected below.
  unsetenv("Options");
  Brov::OS os("zal", "-render=OpenGL -hidewindow -LogFile=\"ZalvoryLog.txt\"");
  ASSERT_TRUE(os.Init());
  Brov::Options& o = *os.GetOptions();
  EXPECT_EQ(Value(o, "render"), "OpenGL");
  EXPECT_TRUE(o.IsSet("hidewindow"));
  EXPECT_EQ(Value(o, "hidewindow"), "");
  EXPECT_EQ(Value(o, "logfile"), "ZalvoryLog.txt");
  EXPECT_EQ(Value(o, "log"), "File:Err");
  EXPECT_STREQ(os.GetName().Text(), "zal");
  EXPECT_STREQ(Brov::GetVersion(), "RRRRR.RR");
  EXPECT_STREQ(Brov::GetBuild(), "1234.5");
  EXPECT_STREQ(Brov::GetSubBuild(), "QQQQQ");
}

}  // namespace
