// The program's sound events: their keys, registration, the user's choices, playing, and the
// wave files the build puts beside the program.
#include "GantrelTestEnv.h"
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "app/SoundPlayer.h"

#include <cstring>
#include <functional>

using gantrel::CGantrelApp;
using gantrel_test::GantrelEnv;
namespace fs = std::filesystem;

namespace {

// Opens no file and makes no sound: a path is appended per call, so the size of played tells how
// many requests reached the player, and a path to a missing file is recorded like one that exists.
class RecordingPlayer : public gantrel::SoundPlayer {
 public:
  std::vector<std::string> played;
  void PlayFileAsync(const std::string& path) override { played.push_back(path); }
};

class GantrelSoundEvents : public GantrelEnv {
 protected:
  // The base set-up comes first because the install folder below is built from root_. The
  // application gets the address of player_, so the tests read what it played straight from the
  // fixture.
  void SetUp() override {
    GantrelEnv::SetUp();
    app_.SetDataFolder((root_ / "install").string());
    app_.SetSoundPlayer(&player_);
  }
  // Reads the default value of one of an event's scheme subkeys; which carries its own leading
  // dot, as in ".Current".
  static std::string Scheme(const std::string& key, const char* which) {
    return Default(platform::RegCurrentUser(),
                   std::string(CGantrelApp::kSoundAppKey) + "\\" + key + "\\" + which);
  }
  // Plays the user who picks another file for an event. A failed ASSERT returns from this helper
  // only, so the calling test would still run on.
  static void SetCurrent(const std::string& key, const std::string& file) {
    platform::RegKey k = nullptr;
    ASSERT_EQ(platform::RegCreateKey(platform::RegCurrentUser(),
                                     (std::string(CGantrelApp::kSoundAppKey) + "\\" + key +
                                      "\\.Current")
                                         .c_str(),
                                     platform::RegAccess::Full, &k),
              platform::RegResult::Success);
    // The null name selects the key's default value, the one Scheme reads back. The size counts
    // the closing zero, so an empty file name is stored as one byte, not as none.
    platform::RegSetValue(k, nullptr, platform::RegType::Text, file.c_str(),
                          static_cast<uint32_t>(file.size() + 1));
    platform::RegCloseKey(k);
  }

  CGantrelApp app_;
  RecordingPlayer player_;
};

TEST_F(GantrelSoundEvents, KeyNamesReplaceBlanksAndAreCut) {
  EXPECT_EQ(CGantrelApp::MakeSoundEventKey(std::string("Download Complete")),
            "ferroxzal_Download_Complete");
  EXPECT_EQ(CGantrelApp::MakeSoundEventKey(std::string("DragDrop")), "ferroxzal_DragDrop");
  char buffer[CGantrelApp::kSoundKeySize];
  // The fill stops at 299 letters or one short of the buffer, whichever is less, which leaves the
  // last byte free for the closing zero.
  std::memset(buffer, 'a', 299 < sizeof buffer ? 299 : sizeof buffer - 1);
  buffer[sizeof buffer - 1] = 0;
  CGantrelApp::MakeSoundEventKey(buffer);
  // The limit of 259 includes the ten characters of the prefix, so 249 letters of the name remain.
  // The string form below is cut alike: 10 + 300 = 310 becomes 259.
  EXPECT_EQ(std::strlen(buffer), 259u);
  EXPECT_EQ(std::string(buffer, 10), "ferroxzal_");
  EXPECT_EQ(CGantrelApp::MakeSoundEventKey(std::string(300, 'b')).size(), 259u);
}

TEST_F(GantrelSoundEvents, RegistrationWritesTheSchemeLabelsAndWavePaths) {
  app_.RegisterSoundEvents();
  EXPECT_EQ(Default(platform::RegCurrentUser(), CGantrelApp::kSoundAppKey), "Korv Zalvory Plus");
  const char* expected[] = {"Download Complete", "Open Panel",      "Close Panel",
                            "Connection Error",  "DragDrop",        "Action Click",
                            "Download Start",    "Download Stop",   "Download Success",
                            "Filter Apply",      "Filter Applied",  "Scan Complete"};
  // This must stop the test on a mismatch, because the loop below indexes twelve entries.
  ASSERT_EQ(CGantrelApp::SoundEvents().size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    const auto& e = CGantrelApp::SoundEvents()[i];
    EXPECT_STREQ(e.name, expected[i]);
    const std::string key = CGantrelApp::MakeSoundEventKey(std::string(e.name));
    // The key has underscores but the file name keeps its blanks: "Open Panel" is registered under
    // ferroxzal_Open_Panel and points to "Open Panel.wav". The test creates no wave file, so
    // registration must not depend on finding one.
    const std::string wave = (root_ / "install").string() + "/zaldata/Sounds/" + expected[i] + ".wav";
    EXPECT_EQ(Scheme(key, ".Current"), wave);
    EXPECT_EQ(Scheme(key, ".Default"), wave);
    EXPECT_EQ(Default(platform::RegCurrentUser(), "AppEvents\\EventLabels\\" + key), expected[i]);
  }
}

TEST_F(GantrelSoundEvents, UsersChoiceSurvivesRegistrationUntilReset) {
  const std::string key = "ferroxzal_Download_Complete";
  app_.RegisterSoundEvents();
  const std::string ours = Scheme(key, ".Default");
  SetCurrent(key, "/home/u/mine.wav");
  // Moving the data folder makes a rewrite visible: had the second registration written either
  // value again, it would name "moved". Only the reset brings in the new folder.
  app_.SetDataFolder((root_ / "moved").string());
  app_.RegisterSoundEvents();
  EXPECT_EQ(Scheme(key, ".Current"), "/home/u/mine.wav");
  EXPECT_EQ(Scheme(key, ".Default"), ours);
  app_.ResetSoundEvents();
  EXPECT_EQ(Scheme(key, ".Current"), (root_ / "moved").string() + "/zaldata/Sounds/Download Complete.wav");
}

TEST_F(GantrelSoundEvents, PlayingFollowsTheSettingsAndTheCurrentFile) {
  // Files are found without regard to case: "ZALData" on disk.
  const fs::path sounds = root_ / "install" / "ZALData" / "Sounds";
  fs::create_directories(sounds);
  std::ofstream(sounds / "Open Panel.wav") << "RIFF";
  app_.RegisterSoundEvents();

  app_.PlaySoundEvent("Open Panel");
  ASSERT_EQ(player_.played.size(), 1u);
  // The registered path says "zaldata", yet the player must receive the spelling found on disk.
  EXPECT_EQ(player_.played[0], (sounds / "Open Panel.wav").string());

  struct Case {
    const char* what;
    std::function<void()> prepare;
    const char* event;
  };
  const Case silent[] = {
      {"sounds disabled", [] { gantrel::AppProfile::WriteInt("Settings\\Misc", "DisableSounds", 1); },
       "Open Panel"},
      {"no such event", [] {}, "Never Registered"},
      {"empty value", [&] { SetCurrent("ferroxzal_Close_Panel", ""); }, "Close Panel"},
  };
  // The count must stay at the one sound played above. Sounds are switched on again after each
  // case, so that the later cases are silent for their own reason and not because of the first.
  for (const Case& c : silent) {
    SCOPED_TRACE(c.what);
    c.prepare();
    app_.PlaySoundEvent(c.event);
    EXPECT_EQ(player_.played.size(), 1u);
    gantrel::AppProfile::WriteInt("Settings\\Misc", "DisableSounds", 0);
  }
  app_.PlaySoundEvent("Scan Complete");  // missing file: the player decides, quietly
  EXPECT_EQ(player_.played.size(), 2u);
  // A long path is played whole, not cut to a short buffer.
  const std::string deep = "/" + std::string(300, 'd') + "/x.wav";
  SetCurrent("ferroxzal_Filter_Apply", deep);
  app_.PlaySoundEvent("Filter Apply");
  ASSERT_EQ(player_.played.size(), 3u);
  // The path is 1 + 300 + 6 = 307 characters long, and it must arrive unchanged.
  EXPECT_EQ(player_.played[2], deep);
}

TEST_F(GantrelSoundEvents, BuildPutsTwelveWaveFilesBesideTheProgram) {
  for (const auto& e : CGantrelApp::SoundEvents()) {
    SCOPED_TRACE(e.file);
    const std::string bytes = gantrel_test::ReadFile(fs::path(GANTREL_SOUNDS_DIR) / e.file);
    // Guards the fixed offsets read below and keeps the subtractions of 8 and 44 from wrapping
    // below zero.
    ASSERT_GE(bytes.size(), 44u);
    auto le32 = [&](size_t at) {
      // The cast to uint8_t keeps bytes above 127 from being sign-extended into the higher bits.
      // The bytes 24 08 00 00 in hexadecimal give 36 + 8 * 256 = 2084.
      return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
             uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes.substr(36, 4), "data");
    // The samples must run from offset 44 to the end of the file, with no chunk after them: a file
    // of 1044 bytes holds 1036 at offset 4 and 1000 here.
    EXPECT_EQ(le32(40), bytes.size() - 44);
    EXPECT_GT(le32(40), 0u);
  }
}

}  // namespace
