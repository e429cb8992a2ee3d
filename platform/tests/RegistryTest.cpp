/*
 * Drives the registry functions against hive files in a throwaway folder, so that results show
 * both in what the calls return and in the bytes on disk. The fixture names that folder in
 * ZAL_REGISTRY_DIR before a test makes its first registry call, and closes the collected handles
 * before the folder is removed. Its helpers expect success, so the tests call the platform
 * functions directly where a refusal or a reported size is the point. Several tests go round the
 * registry: they replace a hive under an open handle, read from a second thread, write from forked
 * processes or limit the file size. The environment and the code page outlast a test, so a change
 * to either has to be undone before the next one runs.
 */
#include "platform/Registry.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include "FileSizeLimit.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::RegAccess;
using platform::RegKey;
using platform::RegResult;
using platform::RegType;

namespace {

// Gives a test its own registry folder and closes the handles that went through Create or Open. A
// handle got by calling the platform functions directly is not on that list and needs its own
// close or push.
class PlatformRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart, the counter keeps the tests
    // of one process apart: the first folder ends in -0, the second in -1.
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("zal-registry-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Clears what an earlier process with the same id may have left. The folder is not created
    // here: the first Create makes the registry do it, and WriteHive makes it for itself.
    fs::remove_all(dir_);
    ::setenv("ZAL_REGISTRY_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    // Handles are closed while the folder still exists and the variable still names it. A null
    // entry left by a failed Create or Open does no harm, as closing null just returns
    // InvalidHandle.
    for (RegKey key : open_) platform::RegCloseKey(key);
    std::error_code ec;
    // A test may have taken the owner's write permission away, and without it the entries of the
    // folder could not be deleted. The error code keeps a folder that was never made from
    // throwing.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
    ::unsetenv("ZAL_REGISTRY_DIR");
  }

  // Creates the key or opens an existing one, with full access. A failure is recorded but does not
  // stop the test, which then goes on with a null handle.
  RegKey Create(RegKey parent, const char* path) {
    RegKey key = nullptr;
    EXPECT_EQ(platform::RegCreateKey(parent, path, RegAccess::Full, &key), RegResult::Success)
        << path;
    open_.push_back(key);
    return key;
  }
  // Opens a key that must exist already. Full access is the default, so a test on a folder without
  // write permission has to ask for Read.
  RegKey Open(RegKey parent, const char* path, RegAccess access = RegAccess::Full) {
    RegKey key = nullptr;
    EXPECT_EQ(platform::RegOpenKey(parent, path, access, &key), RegResult::Success) << path;
    open_.push_back(key);
    return key;
  }
  // The size passed counts the terminator: "ok" is written as 3 bytes. The ASSERT leaves this
  // helper alone, so the calling test runs on after a failure.
  static void SetText(RegKey key, const char* name, const std::string& text) {
    ASSERT_EQ(platform::RegSetValue(key, name, RegType::Text, text.c_str(),
                                    static_cast<uint32_t>(text.size() + 1)),
              RegResult::Success);
  }
  static std::string Text(RegKey key, const char* name) {
    std::string data;
    RegType type = RegType::None;
    if (platform::RegQueryValue(key, name, &type, &data) != RegResult::Success) return "<none>";
    EXPECT_EQ(type, RegType::Text);
    return data;
  }
  static std::vector<std::string> SubKeys(RegKey key) {
    std::vector<std::string> names;
    std::string name;
    // Stops at the first result that is not Success, so an error looks like the end of the list
    // and an empty result does not prove that the key is readable.
    for (uint32_t i = 0; platform::RegEnumKey(key, i, &name) == RegResult::Success; ++i)
      names.push_back(name);
    return names;
  }
  fs::path HiveFile(const char* hive = "HKCU") const { return dir_ / (std::string(hive) + ".hive"); }
  // Puts raw bytes in place of the hive without the registry's knowledge, as a foreign writer
  // would. The stream is a temporary, so the file is closed before the next statement reads it.
  void WriteHive(const std::string& content, const char* hive = "HKCU") const {
    fs::create_directories(dir_);
    std::ofstream(HiveFile(hive), std::ios::binary) << content;
  }

  fs::path dir_;
  std::vector<RegKey> open_;
};

TEST_F(PlatformRegistry, KeyNamesIgnoreCaseAndKeepTheirFirstSpelling) {
  bool created = false;
  RegKey key = nullptr;
  ASSERT_EQ(platform::RegCreateKey(platform::RegCurrentUser(), "Software\\Velquin\\Korv Zalvory Plus",
                                   RegAccess::Full, &key, &created),
            RegResult::Success);
  open_.push_back(key);
  EXPECT_TRUE(created);
  SetText(key, "Path", "/opt/sim");

  RegKey again = nullptr;
  // `created` is still true from the first call, so the check below also proves that the call
  // writes it when the key exists already.
  ASSERT_EQ(platform::RegCreateKey(platform::RegCurrentUser(), "SOFTWARE\\velquin\\KORV ZALVORY PLUS",
                                   RegAccess::Read, &again, &created),
            RegResult::Success);
  open_.push_back(again);
  EXPECT_FALSE(created);
  EXPECT_EQ(Text(again, "PATH"), "/opt/sim");

  // One separator at the end of a path is accepted; AccessPathsAndHandlesAreChecked shows that two
  // are refused.
  RegKey trailing = Open(platform::RegCurrentUser(), "software\\VELQUIN\\", RegAccess::Read);
  EXPECT_EQ(SubKeys(trailing), std::vector<std::string>{"Korv Zalvory Plus"});
  EXPECT_EQ(SubKeys(platform::RegCurrentUser()), std::vector<std::string>{"Software"});

  // Setting a value under another spelling keeps the first one.
  SetText(key, "PATH", "/opt/other");
  std::string name;
  ASSERT_EQ(platform::RegEnumValue(key, 0, &name, nullptr, nullptr), RegResult::Success);
  EXPECT_EQ(name, "Path");
  EXPECT_EQ(Text(key, "path"), "/opt/other");

  // The two hives are apart.
  RegKey machine = nullptr;
  EXPECT_EQ(platform::RegOpenKey(platform::RegLocalMachine(), "Software", RegAccess::Read, &machine),
            RegResult::NotFound);
  EXPECT_EQ(machine, nullptr);
  Create(platform::RegLocalMachine(), "SOFTWARE\\Velquin\\Products\\");
  EXPECT_TRUE(fs::exists(HiveFile("HKLM")));
  RegKey classes = nullptr;
  // The classes root is a hive with a file of its own, not the merged view of Software\Classes
  // that Win32 gives. The last two checks show that a key made there stays out of the current
  // user's tree.
  EXPECT_EQ(platform::RegOpenKey(platform::RegClassesRoot(), "Software", RegAccess::Read, &classes),
            RegResult::NotFound);
  SetText(Create(platform::RegClassesRoot(), ".cdp2"), "", "cdp2file");
  EXPECT_TRUE(fs::exists(HiveFile("HKCR")));
  EXPECT_EQ(SubKeys(platform::RegClassesRoot()), std::vector<std::string>{".cdp2"});
  EXPECT_EQ(SubKeys(platform::RegCurrentUser()), std::vector<std::string>{"Software"});
}

TEST_F(PlatformRegistry, SubkeysEnumerateInNameOrderWithoutCase) {
  RegKey root = Create(platform::RegCurrentUser(), "Filters");
  for (const char* name : {"beta", "Filter10", "Alpha", "_under", "filter2", "Delta"})
    Create(root, name);
  // Names compare character by character, so "Filter10" comes before "filter2" because '1' is less
  // than '2'. "_under" comes last because '_' (0x5F) lies above 'Z' (0x5A); compared in lower case
  // it would come before 'a' (0x61) and lead the list.
  EXPECT_EQ(SubKeys(root), (std::vector<std::string>{"Alpha", "beta", "Delta", "Filter10",
                                                     "filter2", "_under"}));
  // Starts from wrong counts, so that a count of zero has to be written by the call to pass.
  uint32_t subKeys = 0, values = 9;
  ASSERT_EQ(platform::RegQueryInfoKey(root, &subKeys, &values), RegResult::Success);
  EXPECT_EQ(subKeys, 6u);
  EXPECT_EQ(values, 0u);

  // Eight bytes hold the letters of "Filter10" but not its terminator. With MoreData the size
  // comes back as the room needed, terminator included (9); with Success it is the length without
  // it (4 for "beta").
  char buffer[8];
  uint32_t size = sizeof buffer;
  ASSERT_EQ(platform::RegEnumKey(root, 3, buffer, &size), RegResult::MoreData);
  EXPECT_EQ(size, 9u);  // "Filter10" and its terminator
  // The size is both input and output. Left at 9, it would promise the next call more room than
  // the buffer has.
  size = sizeof buffer;
  ASSERT_EQ(platform::RegEnumKey(root, 1, buffer, &size), RegResult::Success);
  EXPECT_STREQ(buffer, "beta");
  EXPECT_EQ(size, 4u);
  size = sizeof buffer;
  // Six keys have the indexes 0 to 5, so 6 is the first one past the end.
  EXPECT_EQ(platform::RegEnumKey(root, 6, buffer, &size), RegResult::NoMoreItems);
}

TEST_F(PlatformRegistry, ValuesAreTypedAndSizedAsWin32Gives) {
  RegKey key = Create(platform::RegCurrentUser(), "Settings\\Misc");
  // Text without its terminator, as the product registry writes it.
  ASSERT_EQ(platform::RegSetValue(key, "AutoSave", RegType::Text, "true", 4), RegResult::Success);
  // Lies above the signed 32-bit range, so a detour through a signed number would show.
  const uint32_t number = 0xFFFFFFFE;
  ASSERT_EQ(platform::RegSetValue(key, "Count", RegType::Dword, &number, 4), RegResult::Success);
  // Neither the zero bytes nor the line break may end the value early, although the hive file is
  // made of text lines.
  const unsigned char blob[] = {0, 1, 0xFF, 0, '\n'};
  ASSERT_EQ(platform::RegSetValue(key, "Layout", RegType::Binary, blob, sizeof blob),
            RegResult::Success);
  SetText(key, nullptr, "default");

  RegType type = RegType::None;
  uint32_t size = 0;
  // A null buffer asks for the size alone. The text was stored from 4 bytes without a terminator
  // and is still reported as 5, so a caller who allocates that much gets a terminated string.
  ASSERT_EQ(platform::RegQueryValue(key, "autosave", &type, nullptr, &size), RegResult::Success);
  EXPECT_EQ(type, RegType::Text);
  EXPECT_EQ(size, 5u);
  // Room for the four letters but not for the terminator, which has to give MoreData rather than
  // unterminated text.
  char small[4];
  size = sizeof small;
  EXPECT_EQ(platform::RegQueryValue(key, "AutoSave", nullptr, small, &size), RegResult::MoreData);
  EXPECT_EQ(size, 5u);
  char text[16];
  size = sizeof text;
  ASSERT_EQ(platform::RegQueryValue(key, "AutoSave", nullptr, text, &size), RegResult::Success);
  EXPECT_STREQ(text, "true");

  uint32_t readNumber = 0;
  size = sizeof readNumber;
  ASSERT_EQ(platform::RegQueryValue(key, "COUNT", &type, &readNumber, &size), RegResult::Success);
  EXPECT_EQ(type, RegType::Dword);
  EXPECT_EQ(readNumber, number);
  std::string data;
  ASSERT_EQ(platform::RegQueryValue(key, "Layout", &type, &data), RegResult::Success);
  EXPECT_EQ(type, RegType::Binary);
  // The length is passed explicitly because the data begins with a zero byte, which would make a
  // plain C string empty.
  EXPECT_EQ(data, std::string(reinterpret_cast<const char*>(blob), sizeof blob));
  EXPECT_EQ(Text(key, ""), "default");

  // Values enumerate in name order; the default value (empty name) comes first.
  std::vector<std::string> names;
  std::string name;
  for (uint32_t i = 0; platform::RegEnumValue(key, i, &name, &type, &data) == RegResult::Success; ++i)
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"", "AutoSave", "Count", "Layout"}));
  char nameBuffer[16];
  uint32_t nameSize = sizeof nameBuffer;
  uint32_t dataSize = sizeof readNumber;
  // Index 2 is "Count" in the order just checked: the default value, "AutoSave", "Count",
  // "Layout".
  ASSERT_EQ(platform::RegEnumValue(key, 2, nameBuffer, &nameSize, &type, &readNumber, &dataSize),
            RegResult::Success);
  EXPECT_STREQ(nameBuffer, "Count");
  EXPECT_EQ(readNumber, number);

  ASSERT_EQ(platform::RegDeleteValue(key, "autoSAVE"), RegResult::Success);
  EXPECT_EQ(platform::RegQueryValue(key, "AutoSave", nullptr, nullptr, nullptr), RegResult::NotFound);
  EXPECT_EQ(platform::RegDeleteValue(key, "AutoSave"), RegResult::NotFound);

  // Malformed requests.
  EXPECT_EQ(platform::RegSetValue(key, "Count", RegType::Dword, &number, 2),
            RegResult::InvalidParameter);
  EXPECT_EQ(platform::RegSetValue(key, "X", RegType::None, "x", 1), RegResult::InvalidParameter);
  EXPECT_EQ(platform::RegSetValue(key, "X", RegType::Binary, nullptr, 3), RegResult::InvalidParameter);
  // One byte over the limit. A value of exactly kRegMaxValueSize is accepted, which the batch test
  // with the large blocks relies on.
  std::string big(platform::kRegMaxValueSize + 1, 'x');
  EXPECT_EQ(platform::RegSetValue(key, "X", RegType::Binary, big.data(),
                                  static_cast<uint32_t>(big.size())),
            RegResult::InvalidParameter);
  std::string longName(platform::kRegMaxValueNameLength + 1, 'n');
  EXPECT_EQ(platform::RegSetValue(key, longName.c_str(), RegType::Dword, &number, 4),
            RegResult::InvalidParameter);
}

TEST_F(PlatformRegistry, AccessPathsAndHandlesAreChecked) {
  RegKey key = Create(platform::RegCurrentUser(), "A\\B");
  // A second handle to the key that `key` holds with full access: the right to write belongs to
  // the handle, not to the key.
  RegKey reader = Open(platform::RegCurrentUser(), "a\\b", RegAccess::Read);
  EXPECT_EQ(platform::RegSetValue(reader, "v", RegType::Text, "x", 2), RegResult::AccessDenied);
  // There is no value "v", yet the answer is AccessDenied and not NotFound, so access is judged
  // before the name is looked up.
  EXPECT_EQ(platform::RegDeleteValue(reader, "v"), RegResult::AccessDenied);
  EXPECT_EQ(platform::RegDeleteTree(reader, nullptr), RegResult::AccessDenied);

  RegKey out = nullptr;
  // A leading separator, an empty name in the middle and a second separator at the end: each would
  // need a key with an empty name.
  const char* bad[] = {"\\A", "A\\\\B", "A\\B\\\\"};
  for (const char* path : bad)
    EXPECT_EQ(platform::RegOpenKey(platform::RegCurrentUser(), path, RegAccess::Read, &out),
              RegResult::InvalidParameter)
        << path;
  std::string longName(platform::kRegMaxKeyNameLength + 1, 'k');
  EXPECT_EQ(platform::RegCreateKey(key, longName.c_str(), RegAccess::Full, &out),
            RegResult::InvalidParameter);
  std::string deep;
  // The path alone has kRegMaxDepth names, and `key` already lies two levels down at A\B, so the
  // whole goes past the limit by two.
  for (uint32_t i = 0; i < platform::kRegMaxDepth; ++i) deep += "d\\";
  EXPECT_EQ(platform::RegCreateKey(key, deep.c_str(), RegAccess::Full, &out),
            RegResult::InvalidParameter);
  EXPECT_EQ(platform::RegOpenKey(key, "missing", RegAccess::Read, &out), RegResult::NotFound);
  EXPECT_EQ(platform::RegOpenKey(nullptr, "A", RegAccess::Read, &out), RegResult::InvalidHandle);
  EXPECT_EQ(platform::RegCloseKey(nullptr), RegResult::InvalidHandle);
  // Closing a predefined root succeeds and has no lasting effect; the root is used again just
  // below.
  EXPECT_EQ(platform::RegCloseKey(platform::RegCurrentUser()), RegResult::Success);

  if (::geteuid() != 0) {  // the owner's write permission means nothing to root
    // Without write permission on the folder a Full open is refused at once, while a handle opened
    // with Full earlier fails at its next write. Reading goes on. TearDown gives the permission
    // back.
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(platform::RegOpenKey(platform::RegCurrentUser(), "A", RegAccess::Full, &out),
              RegResult::AccessDenied);
    RegKey read = Open(platform::RegCurrentUser(), "A", RegAccess::Read);
    EXPECT_EQ(SubKeys(read), std::vector<std::string>{"B"});
    EXPECT_EQ(platform::RegSetValue(key, "v", RegType::Text, "x", 2), RegResult::AccessDenied);
  }
}

TEST_F(PlatformRegistry, WholeTreesAreDeleted) {
  RegKey app = Create(platform::RegCurrentUser(), "Software\\Velquin\\Korv Zalvory Plus");
  RegKey filter = Create(app, "Filters\\Filter0");
  SetText(filter, "FilterName", "All");
  Create(app, "Filters\\Filter1\\Deeper");
  // This handle and `filter` stay open across the deletion below, to show what handles to deleted
  // keys answer.
  RegKey filters = Open(app, "Filters");

  EXPECT_EQ(platform::RegDeleteKey(app, "Filters"), RegResult::AccessDenied);  // has subkeys
  EXPECT_EQ(platform::RegDeleteKey(app, "Filters\\Filter1\\Deeper"), RegResult::Success);
  EXPECT_EQ(platform::RegDeleteTree(app, "FILTERS"), RegResult::Success);
  EXPECT_TRUE(SubKeys(app).empty());
  // A handle that outlives its key reports KeyDeleted, whereas looking the deleted key up by its
  // path gives NotFound.
  EXPECT_EQ(platform::RegQueryValue(filter, "FilterName", nullptr, nullptr, nullptr),
            RegResult::KeyDeleted);
  EXPECT_EQ(platform::RegEnumKey(filters, 0, static_cast<std::string*>(nullptr)),
            RegResult::KeyDeleted);
  EXPECT_EQ(platform::RegDeleteTree(app, "Filters"), RegResult::NotFound);

  // Without a subkey the key itself is emptied and stays.
  SetText(app, "Version", "1");
  Create(app, "Settings\\Misc");
  EXPECT_EQ(platform::RegDeleteTree(app, nullptr), RegResult::Success);
  // Both start at 1, so the zeros checked below must come from the call.
  uint32_t subKeys = 1, values = 1;
  ASSERT_EQ(platform::RegQueryInfoKey(app, &subKeys, &values), RegResult::Success);
  EXPECT_EQ(subKeys + values, 0u);
  // A key created again under a deleted one's name is a fresh key.
  RegKey again = Create(app, "Filters\\Filter0");
  EXPECT_EQ(Text(again, "FilterName"), "<none>");
}

TEST_F(PlatformRegistry, HiveFileIsOwnerOnlyAndReadsBackElsewhere) {
  // The names and texts here carry characters that could be mistaken for the hive's own syntax:
  // spaces, '%', '=', '\' and a line break. A "%41" left bare in the file could come back as a
  // single character.
  RegKey key = Create(platform::RegCurrentUser(), "Odd Names\\100% = x\xE9");
  SetText(key, "line\nbreak %41=\\", "tab\there \xE9\x01");
  const unsigned char blob[] = {0, 0x25, 0x3D, 0xFF};
  ASSERT_EQ(platform::RegSetValue(key, "", RegType::Binary, blob, sizeof blob), RegResult::Success);
  const uint32_t zero = 0;
  ASSERT_EQ(platform::RegSetValue(key, "zero", RegType::Dword, &zero, 4), RegResult::Success);
  ASSERT_EQ(platform::RegSetValue(key, "empty", RegType::Text, "", 0), RegResult::Success);

  struct stat st;
  ASSERT_EQ(::stat(HiveFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Besides the hive just the lock file may remain, so a save must not leave a temporary file
  // behind.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name == "HKCU.hive" || name == "HKCU.lock") << name;
  }

  // A copy of the file in another registry folder reads back the same tree.
  const fs::path other = dir_ / "copy";
  // Made after the listing above, which would otherwise find it, and inside dir_, so that TearDown
  // removes it too.
  fs::create_directories(other);
  fs::copy_file(HiveFile(), other / "HKCU.hive");
  ::setenv("ZAL_REGISTRY_DIR", other.c_str(), 1);
  // The open follows the variable as it is now, within the same process. 0xC9 and 0xE9 are the two
  // cases of one letter in page 1252, so the name still matches after the round trip.
  RegKey copy = Open(platform::RegCurrentUser(), "odd names\\100% = X\xC9", RegAccess::Read);
  EXPECT_EQ(Text(copy, "LINE\nBREAK %41=\\"), "tab\there \xE9\x01");
  EXPECT_EQ(Text(copy, "empty"), "");
  std::string data;
  RegType type = RegType::None;
  // A null name means the default value, the same one that was set above with an empty name.
  ASSERT_EQ(platform::RegQueryValue(copy, nullptr, &type, &data), RegResult::Success);
  EXPECT_EQ(data, std::string(reinterpret_cast<const char*>(blob), sizeof blob));
  uint32_t number = 7, size = 4;
  ASSERT_EQ(platform::RegQueryValue(copy, "zero", &type, &number, &size), RegResult::Success);
  EXPECT_EQ(number, 0u);
}

TEST_F(PlatformRegistry, ChangesOfAnotherWriterAreSeen) {
  RegKey key = Create(platform::RegCurrentUser(), "Shared");
  SetText(key, "mine", "1");
  // A K line names a key and the V lines below it give its values as name, type and data. The open
  // handle goes on working because the new content holds a key of the same name, but "mine" is
  // gone with the old content.
  WriteHive("VELQUIN-REGISTRY 1\nK =Shared\nV =theirs sz =2\n");
  EXPECT_EQ(Text(key, "theirs"), "2");
  EXPECT_EQ(Text(key, "mine"), "<none>");
  SetText(key, "mine", "3");  // written over the other writer's state, not over a stale one
  EXPECT_EQ(Text(key, "theirs"), "2");
}

TEST_F(PlatformRegistry, DirectoryFollowsTheEnvironment) {
  struct Case {
    const char* zal;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // The registry's own variable wins and is used as it stands; the other two get a subfolder. An
  // empty variable counts as unset and a relative XDG_CONFIG_HOME is passed over, so the third
  // case falls through to HOME.
  const Case cases[] = {
      {"/r/zal", "/x", "/h", "/r/zal"},
      {nullptr, "/x/cfg", "/h", "/x/cfg/velquin-registry"},
      {"", "relative", "/h", "/h/.config/velquin-registry"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/velquin-registry"},
  };
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  for (const Case& c : cases) {
    // A null value removes the variable, which is a different case from setting it to an empty
    // string.
    auto put = [](const char* name, const char* value) {
      if (value) ::setenv(name, value, 1);
      else ::unsetenv(name);
    };
    put("ZAL_REGISTRY_DIR", c.zal);
    put("XDG_CONFIG_HOME", c.xdg);
    put("HOME", c.home);
    EXPECT_EQ(platform::RegistryDirectory(), c.expected);
  }
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", savedHome.c_str(), 1);
  ::setenv("ZAL_REGISTRY_DIR", dir_.c_str(), 1);
}

TEST_F(PlatformRegistry, HiveThatDoesNotParseIsMovedAside) {
  const std::string header = "VELQUIN-REGISTRY 1\n";
  std::string deep = "K =";
  // The loop includes its upper bound and so builds kRegMaxDepth + 1 names, one too many. A limit
  // of 3 would give k\k\k\k.
  for (uint32_t i = 0; i <= platform::kRegMaxDepth; ++i) deep += i ? "\\k" : "k";
  // Each content has one defect, often after a valid header and key. 4294967296 is 2^32, one more
  // than a 32-bit number can hold, and the ten header bytes end inside the first line.
  const std::string cases[] = {
      "not a hive\n",
      header + "K =A\nV =x sz =cut",         // last line cut off
      header + "K =A\nV =x sz =%4\n",        // bad escape
      header + "K =A\nV =x float =1\n",      // unknown type
      header + "K =A\nV =x dword =4294967296\n",
      header + "K =A\nV =x binary =abc\n",
      header + "K =A\nV =x sz =1\nV =X sz =2\n",  // one value given twice
      header + "K =A\\\\B\n",
      header + "K =A\nW =x\n",
      header + deep + "\n",
      std::string(header.data(), 10),
      header + std::string(17u << 20, '#'),  // larger than any hive may be
  };
  int round = 0;
  for (const std::string& content : cases) {
    SCOPED_TRACE(round);
    // Starts each round without a folder, so that files set aside in earlier rounds are not
    // counted again.
    fs::remove_all(dir_);
    WriteHive(content);
    ::testing::internal::CaptureStderr();
    RegKey key = nullptr;
    // Several contents hold a readable line for key A before the bad part. NotFound shows that
    // nothing is taken from a hive that fails to parse further down.
    EXPECT_EQ(platform::RegOpenKey(platform::RegCurrentUser(), "A", RegAccess::Read, &key),
              RegResult::NotFound);
    // Ends the capture as well as returning the text. Google Test allows one capture of stderr at
    // a time, so the next round could not start its own without this.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("does not parse"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(HiveFile()));
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      // Searching backwards from position 0 can match at the start alone, so this tests for the
      // prefix; what follows it in the file name is left open.
      if (entry.path().filename().string().rfind("HKCU.hive.bad-", 0) == 0) {
        ++aside;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream kept;
        kept << in.rdbuf();
        EXPECT_EQ(kept.str(), content);
      }
    }
    EXPECT_EQ(aside, 1);
    // The hive starts afresh.
    RegKey fresh = Create(platform::RegCurrentUser(), "A");
    SetText(fresh, "x", "ok");
    EXPECT_EQ(Text(fresh, "x"), "ok");
    ++round;
  }
}

TEST_F(PlatformRegistry, TwoProcessesWritingOneHiveKeepAllValues) {
  // The key exists before the fork, so the children just open it and then compete over writing
  // values.
  Create(platform::RegCurrentUser(), "Software\\Shared");
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = ::fork();
    ASSERT_GE(children[p], 0);
    // The child leaves through _exit on every path. Returning from the test would run TearDown in
    // the child and delete the folder under the other process. The codes 2 and 3 tell a failed
    // open from a failed write.
    if (children[p] == 0) {
      RegKey key = nullptr;
      if (platform::RegOpenKey(platform::RegCurrentUser(), "Software\\Shared", RegAccess::Full,
                               &key) != RegResult::Success)
        ::_exit(2);
      for (uint32_t i = 0; i < 200; ++i) {
        const std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
        if (platform::RegSetValue(key, name.c_str(), RegType::Dword, &i, 4) != RegResult::Success)
          ::_exit(3);
      }
      ::_exit(0);
    }
  }
  // Bounds the wait, so that two writers blocking each other fail the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  int finished = 0;
  int statuses[2] = {-1, -1};
  while (finished < 2 && std::chrono::steady_clock::now() < deadline) {
    for (int p = 0; p < 2; ++p) {
      // -1 marks a child not yet collected; a child that has been waited for must not be waited
      // for again.
      if (statuses[p] != -1) continue;
      int status = 0;
      if (::waitpid(children[p], &status, WNOHANG) == children[p]) {
        statuses[p] = status;
        ++finished;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (int p = 0; p < 2; ++p) {
    if (statuses[p] == -1) {
      ::kill(children[p], SIGKILL);
      ::waitpid(children[p], nullptr, 0);
    }
    // A child that had to be killed keeps the status -1, which does not read as a normal exit, so
    // the check fails for it.
    EXPECT_TRUE(WIFEXITED(statuses[p]) && WEXITSTATUS(statuses[p]) == 0) << statuses[p];
  }
  RegKey key = Open(platform::RegCurrentUser(), "Software\\Shared", RegAccess::Read);
  uint32_t values = 0;
  ASSERT_EQ(platform::RegQueryInfoKey(key, nullptr, &values), RegResult::Success);
  // Two writers with 200 differently named values each. A write based on an outdated copy of the
  // hive would drop the other's values and leave fewer than 400.
  EXPECT_EQ(values, 400u);
  uint32_t number = 0, size = 4;
  ASSERT_EQ(platform::RegQueryValue(key, "P1-199", nullptr, &number, &size), RegResult::Success);
  EXPECT_EQ(number, 199u);
}

TEST_F(PlatformRegistry, NamesFoldWithTheCurrentCodePage) {
  RegKey key = Create(platform::RegCurrentUser(), "\xA5rodek");  // "Ą" in Central European
  RegKey out = nullptr;
  // Under page 1252 the bytes 0xA5 and 0xB9 are unrelated signs, so the names differ. Under 1250
  // they are the two cases of one letter, and the same stored key is found.
  EXPECT_EQ(platform::RegOpenKey(platform::RegCurrentUser(), "\xB9RODEK", RegAccess::Read, &out),
            RegResult::NotFound);
  ASSERT_TRUE(platform::SetCodePage(1250));
  EXPECT_EQ(platform::RegOpenKey(platform::RegCurrentUser(), "\xB9RODEK", RegAccess::Read, &out),
            RegResult::Success);
  // Closed here because it was opened directly and is not in open_.
  platform::RegCloseKey(out);
  platform::SetCodePage(1252);
  (void)key;
}

// In page 936 a key named 嘰 (0x87 0x5C) is one key, although its second byte is that of '\'.
TEST_F(PlatformRegistry, KeyNamesEndingInTheSeparatorByteAreOneKey) {
  ASSERT_TRUE(platform::SetCodePage(platform::kCodePageSimplifiedChinese));
  const std::string ji = "\x87\x5C", cheng = "\x81\x5C\xB3\xB5";
  // Split byte by byte, the 0x5C of the first name and the separator after it would enclose an
  // empty name, and such paths are refused.
  RegKey key = Create(platform::RegCurrentUser(), ("Names\\" + ji + "\\" + cheng + "\\").c_str());
  SetText(key, "v", "deep");
  EXPECT_EQ(SubKeys(Open(platform::RegCurrentUser(), "Names")), std::vector<std::string>{ji});
  EXPECT_EQ(SubKeys(Open(platform::RegCurrentUser(), ("NAMES\\" + ji).c_str())), std::vector<std::string>{cheng});
  EXPECT_EQ(Text(Open(platform::RegCurrentUser(), ("names\\" + ji + "\\" + cheng).c_str()), "v"), "deep");
  platform::SetCodePage(1252);
}

}  // namespace

namespace {

// Reads a file whole for comparison. A file that cannot be opened gives an empty string, not an
// error.
std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(PlatformRegistry, BatchWritesNothingUntilCommitAndNothingWhenAbandoned) {
  SetText(Create(platform::RegCurrentUser(), "App\\Filters\\Filter0"), "FilterName", "old");
  const std::string before = FileBytes(HiveFile());
  auto otherThreadReads = [] {
    std::string seen;
    std::thread([&seen] {
      RegKey key = nullptr;
      if (platform::RegOpenKey(platform::RegCurrentUser(), "App\\Filters\\Filter0", RegAccess::Read,
                               &key) != RegResult::Success)
        return;
      seen = Text(key, "FilterName");
      platform::RegCloseKey(key);
    }).join();
    return seen;
  };

  // The abandoned round comes first, because it must leave the old tree from which the committed
  // round starts.
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "abandoned");
    {
      // The batch lasts to the end of this block. Leaving it without Commit drops the changes,
      // which is what the first round does.
      platform::RegBatch batch;
      RegKey app = Open(platform::RegCurrentUser(), "App");
      ASSERT_EQ(platform::RegDeleteTree(app, "Filters"), RegResult::Success);
      RegKey key = nullptr;
      // The deletion is not in the file yet, but a lookup on this thread inside the batch already
      // goes by it.
      EXPECT_EQ(platform::RegOpenKey(app, "Filters\\Filter0", RegAccess::Read, &key), RegResult::NotFound);
      SetText(Create(app, "Filters\\Filter0"), "FilterName", "new");
      {
        platform::RegBatch inner;  // joins the outer batch
        SetText(Create(app, "Filters\\Filter1"), "FilterName", "second");
        // The inner commit reports success but writes nothing; the comparison with `before` below
        // shows that the outer batch decides.
        EXPECT_EQ(inner.Commit(), RegResult::Success);
      }
      // This thread reads its changes; the file and other threads still hold the old tree.
      EXPECT_EQ(Text(Open(app, "Filters\\Filter1", RegAccess::Read), "FilterName"), "second");
      EXPECT_EQ(FileBytes(HiveFile()), before);
      EXPECT_EQ(otherThreadReads(), "old");
      if (commit) {
        // Another writer's change made meanwhile survives the commit.
        WriteHive(before + "K =Other\nV =theirs sz =2\n");
        // The pending changes are applied to the hive as it is now. Writing out the tree as it was
        // when the batch began would lose the key "Other".
        EXPECT_EQ(batch.Commit(), RegResult::Success);
      }
    }
    RegKey filter = Open(platform::RegCurrentUser(), "App\\Filters\\Filter0", RegAccess::Read);
    EXPECT_EQ(Text(filter, "FilterName"), commit ? "new" : "old");
    EXPECT_EQ(otherThreadReads(), commit ? "new" : "old");
    if (!commit) {
      EXPECT_EQ(FileBytes(HiveFile()), before);
    }
  }
  EXPECT_EQ(Text(Open(platform::RegCurrentUser(), "Other", RegAccess::Read), "theirs"), "2");
  EXPECT_EQ(Text(Open(platform::RegCurrentUser(), "App\\Filters\\Filter1", RegAccess::Read), "FilterName"),
            "second");
}

TEST_F(PlatformRegistry, BatchCommitThatCannotBeWrittenWritesNothing) {
  RegKey key = Create(platform::RegCurrentUser(), "App");
  SetText(key, "kept", "1");
  const std::string before = FileBytes(HiveFile());
  platform::RegBatch batch;
  SetText(key, "v", "1");
  // Together the values would make a hive larger than a reader accepts.
  const std::string block(platform::kRegMaxValueSize, 'x');
  // Every single value is within its own limit and is accepted; the total size is judged at
  // Commit.
  for (int i = 0; i < 9; ++i)
    ASSERT_EQ(platform::RegSetValue(key, ("big" + std::to_string(i)).c_str(), RegType::Binary, block.data(),
                                    static_cast<uint32_t>(block.size())),
              RegResult::Success);
  EXPECT_EQ(batch.Commit(), RegResult::WriteFailed);
  EXPECT_EQ(FileBytes(HiveFile()), before);
  // The small value "v" would have fitted but falls with the rest. The batch object is still alive
  // here, so a failed Commit has already dropped its pending changes.
  EXPECT_EQ(Text(key, "v"), "<none>");
  EXPECT_EQ(Text(key, "kept"), "1");
}

TEST_F(PlatformRegistry, AHiveCutShortByTheFileSizeLimitIsNotWritten) {
  RegKey key = Create(platform::RegCurrentUser(), "App");
  SetText(key, "kept", "1");
  const std::string before = FileBytes(HiveFile());
  {
    // The limit is the present size of the hive, so the old content would fit but a longer one
    // gets cut off while it is written.
    fixtures::FileSizeLimit limit(before.size());  // the new value does not fit
    ASSERT_TRUE(limit.Active());
    const std::string text(200, 'v');
    EXPECT_EQ(platform::RegSetValue(key, "v", RegType::Text, text.c_str(), static_cast<uint32_t>(text.size() + 1)),
              RegResult::WriteFailed);
  }
  // The old hive is whole, so the failed write cannot have been made over it in place. The listing
  // below shows that no partly written file stays beside it.
  EXPECT_EQ(FileBytes(HiveFile()), before);
  EXPECT_EQ(Text(key, "v"), "<none>");
  EXPECT_EQ(Text(key, "kept"), "1");
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name == "HKCU.hive" || name == "HKCU.lock") << name;
  }
}

}  // namespace
