// Registration of the document types and the URL protocol (classes root and desktop), and
// the program's arguments, whose reading registers them.
#include "GantrelTestEnv.h"
#include "app/CGantrelApp.h"
#include "app/CommandLine.h"
#include "app/FileTypes.h"

#include "platform/Module.h"

#include <sys/stat.h>

using gantrel::CGantrelApp;
using gantrel_test::GantrelEnv;
using gantrel_test::MessageBoxes;
using gantrel_test::ReadFile;
namespace fs = std::filesystem;

namespace {

// Checks what registration leaves behind: keys below the classes root and, for the desktop, a MIME
// package, icons, a desktop entry and default applications. Tests call RegisterFileTypes directly,
// or reach it through GetCommandLineArgs, which registers as a side effect of reading the
// arguments. They then read the results back through the registry functions and from files below
// root_. Some tests remove or redirect the registry and data folders there, so a check holds only
// for the folders set at that moment.
class GantrelRegistration : public GantrelEnv {
 protected:
  // A null name reads the key's unnamed default value. A key that does not exist reads as
  // "<missing>", which the failure test relies on.
  static std::string Class(const std::string& path, const char* name = nullptr) {
    return Default(platform::RegClassesRoot(), path, name);
  }
  // Every key of the classes root with its values, "key|name=value" in name order.
  static std::vector<std::string> ClassesDump() {
    std::vector<std::string> out;
    Dump(platform::RegClassesRoot(), "", out);
    return out;
  }
  // Writes the values of this key first, then descends into each subkey. A key without values adds
  // no line of its own, so "cdp2file\shell" shows only as part of the longer path of its command.
  // It returns void and fills `out` because ASSERT_EQ can only be used in a function returning
  // void.
  static void Dump(platform::RegKey key, const std::string& path, std::vector<std::string>& out) {
    std::string name, data;
    platform::RegType type;
    // The enumeration has no count to ask for: the index rises until a call gives something other
    // than Success.
    for (uint32_t i = 0;
         platform::RegEnumValue(key, i, &name, &type, &data) == platform::RegResult::Success; ++i)
      out.push_back(path + "|" + name + "=" + data);
    for (uint32_t i = 0; platform::RegEnumKey(key, i, &name) == platform::RegResult::Success; ++i) {
      platform::RegKey sub = nullptr;
      ASSERT_EQ(platform::RegOpenKey(key, name.c_str(), platform::RegAccess::Read, &sub),
                platform::RegResult::Success);
      // The root passes an empty path, so top-level names get no leading backslash: "cdp2file"
      // first, then "cdp2file\DefaultIcon".
      Dump(sub, path.empty() ? name : path + "\\" + name, out);
      platform::RegCloseKey(sub);
    }
  }
  fs::path Data() const { return root_ / "data"; }
};

TEST_F(GantrelRegistration, FileTypesAndProtocolFillTheClassesRootExactly) {
  CGantrelApp app;
  EXPECT_EQ(app.RegisterFileTypes("\"/opt/zal/zal\""), 0);
  EXPECT_TRUE(MessageBoxes().empty());
  // The whole tree is listed, so a stray key fails the test as surely as a missing one. "URL
  // Protocol" has to exist with an empty value.
  const std::vector<std::string> expected = {
      ".cdp2|=cdp2file",
      ".zala|=zalafile",
      "cdp2file|=Vozevud Idororeviv Package",
      "cdp2file\\DefaultIcon|=\"/opt/zal/zal\",-420",
      "cdp2file\\shell\\open\\command|=\"/opt/zal/zal\" \"%1\"",
      "FerroxClassic|=URL: Ferrox Protocol",
      "FerroxClassic|URL Protocol=",
      "FerroxClassic\\Shell\\Open\\Command|=\"/opt/zal/zal\" \"%1\"",
      "zalafile|=Vozevud Idororeviv Package",
      "zalafile\\DefaultIcon|=\"/opt/zal/zal\",-421",
      "zalafile\\shell\\open\\command|=\"/opt/zal/zal\" \"%1\"",
  };
  std::vector<std::string> dump = ClassesDump();
  // Name order of the dump puts "cdp2file" keys before "FerroxClassic" without case.
  std::sort(dump.begin(), dump.end());
  // Plain string order puts capitals first, "FerroxClassic" before "cdp2file", so the list as
  // written above is not in sorted order either.
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(dump, sorted);

  // A path without quotes gets them in the protocol's command only.
  EXPECT_EQ(app.RegisterFileTypes("/opt/zal/zal"), 0);
  EXPECT_EQ(Class("FerroxClassic\\Shell\\Open\\Command"), "\"/opt/zal/zal\" \"%1\"");
  EXPECT_EQ(Class("cdp2file\\shell\\open\\command"), "/opt/zal/zal \"%1\"");
  EXPECT_EQ(Class("zalafile\\DefaultIcon"), "/opt/zal/zal,-421");
}

TEST_F(GantrelRegistration, DesktopGetsTheSameTypesSchemeAndDefaults) {
  CGantrelApp app;
  ASSERT_EQ(app.RegisterFileTypes("\"/opt/zal/zal\""), 0);

  const std::string mime = ReadFile(Data() / "mime/packages/velquin-zal.xml");
  EXPECT_NE(mime.find("<mime-type type=\"application/x-cdp2\">"), std::string::npos) << mime;
  EXPECT_NE(mime.find("<glob pattern=\"*.cdp2\"/>"), std::string::npos);
  EXPECT_NE(mime.find("<mime-type type=\"application/x-zala\">"), std::string::npos);
  EXPECT_NE(mime.find("<glob pattern=\"*.zala\"/>"), std::string::npos);
  EXPECT_NE(mime.find("<comment>Vozevud Idororeviv Package</comment>"), std::string::npos);
  for (const char* icon : {"application-x-cdp2", "application-x-zala"}) {
    EXPECT_NE(mime.find(std::string("<icon name=\"") + icon + "\"/>"), std::string::npos);
    const std::string svg =
        ReadFile(Data() / "icons/hicolor/scalable/mimetypes" / (std::string(icon) + ".svg"));
    // rfind with position 0 matches only at the very start, so this means "begins with <svg"; a
    // file that is missing or empty fails here.
    EXPECT_EQ(svg.rfind("<svg", 0), 0u) << icon;
  }

  const std::string entry = ReadFile(Data() / "applications/velquin-zal.desktop");
  // The newlines on both sides make this match a whole line. The program's quotes are kept from
  // the argument, and %u is where the desktop puts the URL or file.
  EXPECT_NE(entry.find("\nExec=\"/opt/zal/zal\" %u\n"), std::string::npos) << entry;
  // The scheme is in lower case here, although the registry key is spelled "FerroxClassic".
  EXPECT_NE(entry.find("\nMimeType=application/x-cdp2;application/x-zala;"
                       "x-scheme-handler/ferroxclassic;\n"),
            std::string::npos);
  EXPECT_NE(entry.find("\nName=Korv Zalvory Plus\n"), std::string::npos);

  const std::string defaults = ReadFile(root_ / "config/mimeapps.list");
  for (const char* type :
       {"application/x-cdp2", "application/x-zala", "x-scheme-handler/ferroxclassic"})
    EXPECT_NE(defaults.find(std::string(type) + "=velquin-zal.desktop;\n"), std::string::npos)
        << defaults;

  // A moved program rewrites everything, and other defaults stay.
  {
    // The block ends the stream's life, so the added text is on disk before the next registration
    // reads the file.
    std::ofstream(root_ / "config/mimeapps.list", std::ios::app)
        << "[Added Associations]\ntext/plain=other.desktop;\n";
  }
  ASSERT_EQ(app.RegisterFileTypes("\"/srv/new place/zal\""), 0);
  const std::string moved = ReadFile(Data() / "applications/velquin-zal.desktop");
  EXPECT_NE(moved.find("\nExec=\"/srv/new place/zal\" %u\n"), std::string::npos) << moved;
  EXPECT_EQ(moved.find("/opt/zal"), std::string::npos);
  EXPECT_EQ(Class("cdp2file\\DefaultIcon"), "\"/srv/new place/zal\",-420");
  const std::string again = ReadFile(root_ / "config/mimeapps.list");
  EXPECT_NE(again.find("text/plain=other.desktop;"), std::string::npos) << again;
  size_t count = 0;
  // Two types and one scheme give three entries. If the second registration appended instead of
  // replacing, the count would be 6.
  for (size_t at = again.find("velquin-zal.desktop"); at != std::string::npos;
       at = again.find("velquin-zal.desktop", at + 1))
    ++count;
  EXPECT_EQ(count, 3u) << again;
}

TEST_F(GantrelRegistration, DesktopCachesAreUpdatedByTheirToolsWhenInstalled) {
  // Stand-ins for the two tools record their arguments.
  const fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  const fs::path log = root_ / "tools.log";
  for (const char* tool : {"update-mime-database", "update-desktop-database"}) {
    const fs::path script = bin / tool;
    // The unnamed stream closes at the end of this statement, so the script is complete before
    // anything runs it. $0 is the path it was started by, which tells the two tools apart in the
    // log.
    std::ofstream(script) << "#!/bin/sh\necho \"$0 $*\" >> '" << log.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  // With only this folder on the path, tools installed on the machine cannot be picked up. The
  // scripts still work: they name /bin/sh in full, and echo is built into the shell.
  Set("PATH", bin.string());
  CGantrelApp app;
  ASSERT_EQ(app.RegisterFileTypes("\"/opt/zal/zal\""), 0);
  // Read straight after the call, so registration must have waited for the tools to finish.
  const std::string ran = ReadFile(log);
  EXPECT_NE(ran.find((bin / "update-desktop-database").string() + " " +
                     (Data() / "applications").string() + "\n"),
            std::string::npos)
      << ran;
  EXPECT_NE(ran.find((bin / "update-mime-database").string() + " " + (Data() / "mime").string() +
                     "\n"),
            std::string::npos)
      << ran;

  // Without them registration still succeeds.
  Set("PATH", (root_ / "nothing").string());
  EXPECT_EQ(app.RegisterFileTypes("\"/opt/zal/zal\""), 0);
}

TEST_F(GantrelRegistration, UnwritableRegistryOrDesktopFailsWithOneMessageAndNoFileTypes) {
  // Folders below a plain file cannot be made, whoever runs the test.
  const fs::path blocker = root_ / "plain-file";
  std::ofstream(blocker) << "x";
  for (const char* variable : {"ZAL_REGISTRY_DIR", "XDG_DATA_HOME"}) {
    SCOPED_TRACE(variable);
    Set(variable, (blocker / "below").string());
    // The list outlives one pass; without this the second variable would find the first one's
    // message as well.
    MessageBoxes().clear();
    // The protocol step alone reports failure by its result and shows nothing; the single message
    // below comes from RegisterFileTypes.
    EXPECT_FALSE(gantrel::RegisterUrlProtocol("/opt/zal/zal"));
    EXPECT_TRUE(MessageBoxes().empty());
    CGantrelApp app;
    EXPECT_EQ(app.RegisterFileTypes("/opt/zal/zal"), 1);
    ASSERT_EQ(MessageBoxes().size(), 1u);
    EXPECT_EQ(MessageBoxes()[0].text, "Unable to register Ferrox URL registry key");
    EXPECT_EQ(MessageBoxes()[0].caption, "");
    EXPECT_EQ(MessageBoxes()[0].style, platform::mb::IconStop);
    // Each of these two checks matters in the pass that leaves its own target writable. With the
    // registry blocked, the package could still have been written; with the data folder blocked,
    // ".cdp2" could have been. Neither may appear once the protocol has failed.
    EXPECT_FALSE(fs::exists(Data() / "mime/packages/velquin-zal.xml"));
    EXPECT_EQ(Class(".cdp2"), "<missing>");
    // Puts the good folder back so that the next pass blocks one place only. The std::string makes
    // this compare text, not pointers.
    Set(variable, variable == std::string("XDG_DATA_HOME") ? Data().string()
                                                            : (root_ / "registry").string());
  }
}

TEST_F(GantrelRegistration, ArgumentsComeFromTheThirdQuoteAndRegisterEachTime) {
  struct Case {
    const char* raw;
    const char* arguments;
  };
  // The first two quotes enclose the program and the third opens the arguments. In the fourth case
  // the program is bare, so x is enclosed by quotes one and two, there is no third, and the result
  // is empty. An unquoted switch is lost in the same way, and outer blanks are dropped.
  const Case cases[] = {
      {"\"C:\\zal.exe\" \"D:\\a.cdp2\"", "\"D:\\a.cdp2\""},
      {"\"C:\\zal.exe\" -resetallsettings", ""},
      {"  \"C:\\zal.exe\" \"view big\"  ", "\"view big\""},
      {"C:\\zal.exe \"x\"", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    // Clears what the previous case registered, so the keys read below can only come from this
    // reading.
    fs::remove_all(root_ / "registry");
    CGantrelApp app;
    app.SetRawCommandLine(c.raw, "/opt/zal/zal");
    // Starts non-empty to show that a line without arguments clears the string instead of leaving
    // it alone.
    std::string args = "old";
    app.GetCommandLineArgs(args);
    EXPECT_EQ(args, c.arguments);
    // Each reading registers the types for the registered path.
    EXPECT_EQ(Class("FerroxClassic\\Shell\\Open\\Command"), "\"/opt/zal/zal\" \"%1\"");
    EXPECT_EQ(Class("cdp2file\\DefaultIcon"), app.GetRegisteredExecutablePath() + ",-420");
  }
  // The registered path follows the raw line: quoted when the program is quoted there, bare when
  // it is not.
  CGantrelApp quoted;
  quoted.SetRawCommandLine("\"C:\\zal.exe\"", "/opt/zal/zal");
  std::string args;
  quoted.GetCommandLineArgs(args);
  EXPECT_EQ(quoted.GetRegisteredExecutablePath(), "\"/opt/zal/zal\"");
  CGantrelApp plain;
  plain.SetRawCommandLine("zal", "/opt/zal/zal");
  plain.GetCommandLineArgs(args);
  EXPECT_EQ(plain.GetRegisteredExecutablePath(), "/opt/zal/zal");
}

TEST_F(GantrelRegistration, ArgumentVectorsBecomeOneQuotedArgument) {
  struct Case {
    std::vector<std::string> argv;
    const char* arguments;
  };
  // The arguments are joined with single blanks inside one pair of quotes, so three words become
  // "view big boy". An empty vector gives an empty string, not a pair of quotes.
  const Case cases[] = {
      {{"-RESETALLSETTINGS"}, "\"-RESETALLSETTINGS\""},
      {{}, ""},
      {{"view", "big", "boy"}, "\"view big boy\""},
      {{"ferroxclassic://get?kuid=1"}, "\"ferroxclassic://get?kuid=1\""},
  };
  for (const Case& c : cases) {
    CGantrelApp app;
    app.SetArguments(c.argv);
    std::string args;
    app.GetCommandLineArgs(args);
    EXPECT_EQ(args, c.arguments);
    EXPECT_EQ(app.GetRegisteredExecutablePath(), "\"" + platform::ProgramFile() + "\"");
  }
  EXPECT_EQ(Class("FerroxClassic\\Shell\\Open\\Command"),
            "\"" + platform::ProgramFile() + "\" \"%1\"");

  // A lone argument naming a file of the current folder is made absolute; others stay.
  const fs::path cwd = fs::current_path();
  // The current folder belongs to the whole process, so it is put back at the end for later tests.
  // The checks between are EXPECTs, which do not return early and skip that.
  fs::current_path(root_);
  std::ofstream(root_ / "a.cdp2") << "x";
  EXPECT_EQ(gantrel::BuildRawCommandLine("/z", {"a.cdp2"}),
            "\"/z\" \"" + (root_ / "a.cdp2").string() + "\"");
  EXPECT_EQ(gantrel::BuildRawCommandLine("/z", {"b.cdp2"}), "\"/z\" \"b.cdp2\"");
  // With two arguments neither is resolved, even though both name a file that exists.
  EXPECT_EQ(gantrel::BuildRawCommandLine("/z", {"a.cdp2", "a.cdp2"}), "\"/z\" \"a.cdp2 a.cdp2\"");
  fs::current_path(cwd);
}

}  // namespace
