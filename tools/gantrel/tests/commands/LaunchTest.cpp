// What the frame decides before it starts other programs, and what those programs receive: a
// stand-in program plays the launcher and the opener and records its arguments and folder.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "GantrelTestEnv.h"
#include "Wait.h"
#include "app/AppProfile.h"
#include "app/ExternalPrograms.h"
#include "app/StringTable.h"
#include "commands/CommandIds.h"
#include "commands/LaunchDecisions.h"
#include "platform/Process.h"
#include "values/KUID.h"

namespace {

namespace fs = std::filesystem;
using gantrel_test::GantrelEnv;
using gantrel_test::ReadFile;

// The lines the stand-in recorded, once it wrote them (a guard bounds the wait).
std::vector<std::string> Recorded(const fs::path& record) {
  // The programs are started without waiting for them to end, so the record may not exist yet and
  // is polled for every 10 ms. Because the wait ends as soon as the path exists, a test that
  // starts a second program must remove the old record first, or it would read the previous
  // start's lines.
  testsupport::WaitUntil([&] { return fs::exists(record); }, testsupport::kPatience, std::chrono::milliseconds(10));
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(record));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LaunchTest : public GantrelEnv {
 protected:
  void SetUp() override {
    GantrelEnv::SetUp();
    record_ = root_ / "record.txt";
    const std::string standIn = std::string("\"") + GANTREL_PROGRAM_STANDIN + "\" \"--record=" + record_.string() + "\"";
    gantrel::AppProfile::WriteString("Settings\\Launch", "WindowsLauncher", standIn + " --launcher");
    gantrel::AppProfile::WriteString("Settings\\Launch", "Opener", standIn + " --opener");
  }
  fs::path record_;
};

// Option 0 asks and lets the answer decide; 1 launches without a commit, 2 commits, and 3 commits
// and keeps open. The out-of-range 7 gives the same plan as 1.
TEST(LaunchDecisions, CommitBeforeLaunchFollowsTheOptionAndTheAnswer) {
  using gantrel::CommitAnswer;
  struct Case {
    int option;
    CommitAnswer answer;
    bool ticked;
    bool commit, keepOpen;
  } cases[] = {
      {0, CommitAnswer::Commit, true, true, true},      {0, CommitAnswer::Commit, false, true, false},
      {0, CommitAnswer::DontCommit, true, false, false}, {0, CommitAnswer::Cancel, true, false, false},
      {1, CommitAnswer::Commit, true, false, false},     {2, CommitAnswer::Commit, true, true, false},
      {3, CommitAnswer::Commit, false, true, true},      {7, CommitAnswer::Commit, true, false, false},
  };
  for (const Case& c : cases) {
    gantrel::CommitPlan plan = gantrel::PlanCommitBeforeLaunch(c.option);
    EXPECT_EQ(plan.ask, c.option == 0) << c.option;
    // The answer and the tick count only when the plan asks. So {1, Commit, ticked} still expects
    // no commit, and with option 0 a tick keeps open only together with Commit: DontCommit and
    // Cancel drop it.
    if (plan.ask) plan = gantrel::PlanFromAnswer(c.answer, c.ticked);
    EXPECT_EQ(plan.commit, c.commit) << c.option << " " << static_cast<int>(c.answer);
    EXPECT_EQ(plan.keepOpen, c.keepOpen) << c.option << " " << static_cast<int>(c.answer);
  }
}

TEST(LaunchDecisions, SwitchesQuestionsAndTexts) {
  // The third number is 0 and does not show in the text form, which is why the switches below
  // carry <kuid:123:456> with -zal attached directly, without a blank.
  const KUID kuid(123, 456, 0);
  EXPECT_EQ(gantrel::ViewInArguments(gantrel::cmd::ViewInDriver, kuid), "-driver=<kuid:123:456>-zal");
  EXPECT_EQ(gantrel::ViewInArguments(gantrel::cmd::ViewInPlotwright, kuid), "-plotwright=<kuid:123:456>-zal");
  EXPECT_EQ(gantrel::ViewInArguments(gantrel::cmd::ViewInStockmere, kuid), "-stockmere=<kuid:123:456>-zal");
  // A command that views no asset yields an empty argument text, not a switch without a value.
  EXPECT_EQ(gantrel::ViewInArguments(gantrel::cmd::LaunchFerrox, kuid), "");

  EXPECT_EQ(gantrel::EditQuestionText(gantrel::cmd::EditInExplorer), 357);
  EXPECT_EQ(gantrel::EditQuestionText(gantrel::cmd::EditScript), 359);
  EXPECT_EQ(gantrel::EditQuestionText(gantrel::cmd::EditInContentCreator), 360);
  // The limit is inclusive: 10 assets open without a question, 11 are the first to need one.
  EXPECT_FALSE(gantrel::EditNeedsQuestion(10));
  EXPECT_TRUE(gantrel::EditNeedsQuestion(11));
  char text[256];
  // The loaded text serves as the format string and takes the count twice, so its placeholders
  // must match two int arguments.
  std::snprintf(text, sizeof text, gantrel::LoadString(357).c_str(), 11, 11);
  EXPECT_EQ(std::string(text),
            "Are you sure you want to edit 11 asset(s) in Explorer windows?\nThis will spawn 11 instances of Explorer.");
  EXPECT_EQ(gantrel::LoadString(378),
            "Unable to proceed as you have not entered your User ID.\n\nYou can change it on the Miscellaneous tab in the Settings window.");
}

TEST_F(LaunchTest, FrameworkNamesAndTheRegistryKey) {
  struct Case {
    std::vector<std::string> names;
    bool present;
  } cases[] = {{{"v1.1.4322"}, true}, {{"v12.5"}, true}, {{"abc"}, true}, {{"v11.5"}, false},
               {{"ab"}, false},       {{""}, false},     {{}, false},       {{"ab", "v11.5", "v2.0"}, true}};
  // One accepted name is enough: in the last case "ab" and "v11.5" are each refused on their own
  // rows, and "v2.0" makes the answer true. The name need not look like a version, as "abc"
  // passes, while an empty name and an empty list both give false.
  for (const Case& c : cases)
    EXPECT_EQ(gantrel::FrameworkPresent(c.names), c.present) << (c.names.empty() ? "-" : c.names[0]);

  EXPECT_FALSE(gantrel::FrameworkInstalled());
  platform::RegKey key = nullptr;
  ASSERT_EQ(platform::RegCreateKey(platform::RegLocalMachine(), "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP",
                                   platform::RegAccess::Full, &key),
            platform::RegResult::Success);
  // The NDP key alone does not count as an installation; the answer turns true only after a
  // version subkey exists below it.
  EXPECT_FALSE(gantrel::FrameworkInstalled());
  platform::RegKey sub = nullptr;
  ASSERT_EQ(platform::RegCreateKey(key, "v1.1.4322", platform::RegAccess::Full, &sub), platform::RegResult::Success);
  platform::RegCloseKey(sub);
  platform::RegCloseKey(key);
  EXPECT_TRUE(gantrel::FrameworkInstalled());
}

TEST_F(LaunchTest, FilesTheToolsOpen) {
  const fs::path asset = root_ / "asset";
  fs::create_directories(asset / "scripts");
  EXPECT_EQ(gantrel::ContentCreatorConfig(asset.string()), "");
  // The files are added from the lowest precedence up, so each check shows the newer file winning
  // over the one already there: config.txt beats config.chump. Each temporary stream closes at the
  // end of its statement, so the file is complete before the next call looks for it.
  std::ofstream(asset / "config.chump") << "x";
  EXPECT_EQ(gantrel::ContentCreatorConfig(asset.string()), (asset / "config.chump").string());
  std::ofstream(asset / "config.txt") << "x";
  EXPECT_EQ(gantrel::ContentCreatorConfig(asset.string()), (asset / "config.txt").string());

  std::ofstream(asset / "scripts" / "loco.gs") << "x";
  // Only the .gse form of loco2 exists, so asking for loco2.gs has to be answered as Encrypted
  // instead of Missing.
  std::ofstream(asset / "loco2.gse") << "x";
  // This file really exists, so the NotFound expected for "../outside.gs" comes from the path
  // leaving the asset folder, not from an absent file.
  std::ofstream(root_ / "outside.gs") << "x";
  using K = gantrel::ScriptEdit;
  // With found false the answer is NotFound even though scripts/loco.gs is on disk. A leading
  // slash is refused too, while a backslash path is accepted and comes back with the separator
  // turned into a slash.
  struct Case {
    bool found;
    std::string path;
    K::Kind kind;
  } cases[] = {{true, "scripts\\loco.gs", K::Edit}, {true, "loco2.gs", K::Encrypted}, {true, "gone.gs", K::Missing},
               {false, "scripts/loco.gs", K::NotFound}, {true, "/scripts/loco.gs", K::NotFound},
               {true, "../outside.gs", K::NotFound}};
  for (const Case& c : cases) {
    const gantrel::ScriptEdit edit = gantrel::PlanScriptEdit(asset.string(), c.found, c.path);
    EXPECT_EQ(edit.kind, c.kind) << c.path;
    if (c.kind == K::Edit) {
      EXPECT_EQ(edit.file, (asset / "scripts/loco.gs").string());
    }
  }

  const fs::path program = root_ / "program", data = root_ / "datafolder";
  fs::create_directories(program / "Bin");
  fs::create_directories(data / "Bin");
  EXPECT_EQ(gantrel::FindHelpFile(program.string(), data.string()), "");
  // Again from the lowest precedence up: the data folder, then its Bin, then the program's Bin,
  // which wins over both.
  std::ofstream(data / "Help_ZAL.chm") << "x";
  EXPECT_EQ(gantrel::FindHelpFile(program.string(), data.string()), (data / "Help_ZAL.chm").string());
  std::ofstream(data / "Bin/Help_ZAL.chm") << "x";
  EXPECT_EQ(gantrel::FindHelpFile(program.string(), data.string()), (data / "Bin/Help_ZAL.chm").string());
  std::ofstream(program / "Bin/Help_ZAL.chm") << "x";
  EXPECT_EQ(gantrel::FindHelpFile(program.string(), data.string()), (program / "Bin/Help_ZAL.chm").string());
}

TEST_F(LaunchTest, ContentCreatorToolAndOpenerGetArgumentVectors) {
  const fs::path program = root_ / "program";
  fs::create_directories(program);
  // The blank in "my asset" shows that the path reaches the tool as one argument. QCX.exe is never
  // created here, since the launcher only receives its path.
  const std::string config = (root_ / "my asset/config.txt").string();
  ASSERT_TRUE(gantrel::StartContentCreatorTool(program.string(), config));
  EXPECT_EQ(Recorded(record_), (std::vector<std::string>{"arg=--launcher", "arg=" + (program / "QCX.exe").string(),
                                                          "arg=" + config, "cwd=" + program.string()}));
  fs::remove(record_);

  // Quotes and blanks in the folder name must arrive unchanged inside a single argument.
  const std::string folder = (root_ / "a \"b\" c").string();
  ASSERT_TRUE(gantrel::OpenWithOpener(folder));
  const std::vector<std::string> lines = Recorded(record_);
  // The three lines are --opener, the folder and the working directory; the last is not compared.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "arg=--opener");
  EXPECT_EQ(lines[1], "arg=" + folder);

  // A failed start is logged and answered, never shown.
  gantrel::AppProfile::WriteString("Settings\\Launch", "Opener", "/no/such/opener");
  EXPECT_FALSE(gantrel::OpenWithOpener(folder));
  EXPECT_TRUE(gantrel_test::MessageBoxes().empty());
}

TEST_F(LaunchTest, ScriptEditorSettingChoosesTheProgram) {
  const std::string file = (root_ / "loco.gs").string();
  struct Case {
    std::string editor;
    std::string first;  // the stand-in's first argument: who started it
  } cases[] = {{"", "arg=--opener"}, {"C:\\Tools\\Edit Plus.EXE", "arg=--launcher"}};
  // Without an editor the script goes to the opener. A Windows program goes through the launcher,
  // which receives the editor path ahead of the file; the upper-case .EXE and the blank in "Edit
  // Plus" must not disturb that.
  for (const Case& c : cases) {
    fs::remove(record_);
    gantrel::AppProfile::WriteString("Settings\\Misc", "CustomScriptEditor", c.editor);
    ASSERT_TRUE(gantrel::StartScriptEditor(file)) << c.editor;
    const std::vector<std::string> lines = Recorded(record_);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.first);
    if (!c.editor.empty()) {
      EXPECT_EQ(lines[1], "arg=" + c.editor);
    }
    // The working directory is the last line, so the file is the one before it: index 1 of 3 lines
    // for the opener, index 2 of 4 for the launcher.
    EXPECT_EQ(lines[lines.size() - 2], "arg=" + file);
  }
  // A native editor is one program path, not split at its blank.
  const fs::path editor = root_ / "my editor.sh";
  std::ofstream(editor) << "#!/bin/sh\nexec \"" << GANTREL_PROGRAM_STANDIN << "\" \"--record=" << record_.string()
                        << "\" --native \"$@\"\n";
  // The editor is started directly as a program, so the script needs its execute permission.
  fs::permissions(editor, fs::perms::owner_all);
  fs::remove(record_);
  gantrel::AppProfile::WriteString("Settings\\Misc", "CustomScriptEditor", editor.string());
  ASSERT_TRUE(gantrel::StartScriptEditor(file));
  EXPECT_EQ(Recorded(record_)[1], "arg=" + file);
}

TEST_F(LaunchTest, ReskinToolIsWaitedForAndGetsOneArgumentPerValue) {
  const fs::path program = root_ / "program", work = root_ / "ZALwork", out = root_ / "new asset",
                 result = root_ / "result";
  for (const fs::path& p : {program, work, out, result}) fs::create_directories(p);
  std::ofstream(work / "main_mask.bmp") << "m";
  std::ofstream(work / "front.bmp") << "f";
  std::ofstream(result / "skin.dat") << "<KUID:1:2><KUID:-10:195>";
  const std::string standIn = std::string(GANTREL_PROGRAM_STANDIN) + " --record=" + record_.string() +
                              " --copy=" + result.string() + " --delay-ms=300";
  gantrel::AppProfile::WriteString("Settings\\Launch", "WindowsLauncher", standIn);

  const int pid = gantrel::StartReskinTool(
      program.string(), gantrel::NewReskinArguments("US", work.string(), out.string()));
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(platform::ChildRunning(pid));
  testsupport::WaitUntil([&] { return !platform::ChildRunning(pid); }, testsupport::kPatience,
                         std::chrono::milliseconds(10));
  // The wait above is bounded and may simply run out, so the end of the child is checked
  // separately.
  EXPECT_FALSE(platform::ChildRunning(pid));
  // The work folder's files are listed by name, front.bmp before main_mask.bmp, although they were
  // created the other way round.
  EXPECT_EQ(Recorded(record_),
            (std::vector<std::string>{"arg=" + (program / "WPX2006.exe").string(), "arg=-lang=US",
                                      "arg=-new=" + work.string(), "arg=-out=" + out.string(),
                                      "cwd=" + program.string(), "file=front.bmp", "file=main_mask.bmp"}));
  EXPECT_TRUE(fs::exists(out / "skin.dat"));

  // A downloaded asset's user name stays one argument, whatever it holds.
  const std::string name = "x\" -out=\"/tmp/y";
  // The quotes and the -out= inside the name are copied as they are behind -name=, so the list
  // still has four entries and its only output argument is the last, -out=A.
  EXPECT_EQ(gantrel::EditReskinArguments("DE", "W", name, "A"),
            (std::vector<std::string>{"-lang=DE", "-open=W", "-name=" + name, "-out=A"}));

  gantrel::AppProfile::WriteString("Settings\\Launch", "WindowsLauncher", "/no/such/launcher");
  // A launcher that cannot be started gives -1, which the pid > 0 check above tells apart from a
  // running child.
  EXPECT_EQ(gantrel::StartReskinTool(program.string(), {}), -1);
}

}  // namespace
