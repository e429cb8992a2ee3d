#pragma once
// The program's application object: where the program's data is, how it is registered with
// the system, its arguments and what it does with a request, its sound events and the saving
// of the main list's layout at close. The windows it talks to are reached through small
// interfaces that the frame and the views implement.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
struct OSVersionInfo;
}

namespace gantrel {

class FrameAccess;
class HomePanelAccess;
class HomeViewAccess;
class SearchAccess;
class SoundPlayer;

class CGantrelApp {
 public:
  // Key below HKCU of the program's sound events.
  static constexpr const char* kSoundAppKey = "AppEvents\\Schemes\\Apps\\ferroxzal";
  // The buffer size of a sound event's key name, terminator included.
  static constexpr size_t kSoundKeySize = 260;

  struct SoundEvent {
    const char* name;
    const char* file;
  };
  // The program's sound events in registration order, with their wave files.
  static const std::vector<SoundEvent>& SoundEvents();

  using OSVersionProbe = bool (*)(platform::OSVersionInfo*);

  CGantrelApp();

  // The folder that holds "zaldata"; always ends in '/'.
  const std::string& GetDataFolder() const { return dataFolder_; }
  void SetDataFolder(const std::string& folder);
  // The executable's path as registered with the system (in double quotes when the command
  // line began with one); set by GetCommandLineArgs.
  const std::string& GetRegisteredExecutablePath() const { return registeredPath_; }

  // The command line from the program's argument vector (argv[0] excluded); the executable
  // is the running program.
  void SetArguments(const std::vector<std::string>& arguments);
  // The command line as one text and the executable's path, as given.
  void SetRawCommandLine(const std::string& rawCommandLine, const std::string& executable);

  // The string-table text of `id`, empty when there is none.
  std::string LoadText(uint32_t id) const;

  // Writes "DisableAlphaBlend" and "DisableThumbnailRendering" 1 below "Settings" where they
  // are missing, on the 95 family at 4.0 and 4.10 only.
  void ApplyOSDefaults();
  // 0 when done; 1 when the URL protocol could not be registered (an error box was shown and
  // no file type was written).
  int RegisterFileTypes(const std::string& registeredPath);
  // The program's arguments; registers the file types for the executable first.
  void GetCommandLineArgs(std::string& arguments);
  // Acts on a request: a search ("view ..."), a file to open, or a web-page request.
  void ProcessCommandLineRequest(const std::string& arguments);

  void RegisterSoundEvents();
  void RegisterSoundEvent(const char* name, const char* file);
  // Deletes the program's sound scheme and registers it afresh.
  void ResetSoundEvents();
  void PlaySoundEvent(const char* name);
  // Turns an event name into its key name in place: "ferroxzal_" and the name with blanks
  // made '_', cut to kSoundKeySize - 1 characters.
  static void MakeSoundEventKey(char* name);
  static std::string MakeSoundEventKey(const std::string& name);

  // The frame's close: the panels save their state, then the main list's layout is saved.
  void PrepareToClose();

  // The windows and services the object talks to (none at first).
  void SetFrame(FrameAccess* frame) { frame_ = frame; }
  void SetHomeView(HomeViewAccess* view) { homeView_ = view; }
  void SetHomePanel(HomePanelAccess* panel) { homePanel_ = panel; }
  void SetSearch(SearchAccess* search) { search_ = search; }
  void SetSoundPlayer(SoundPlayer* player) { player_ = player; }
  void SetOSVersionProbe(OSVersionProbe probe) { osVersion_ = probe; }

 private:
  std::string dataFolder_;
  std::string registeredPath_;
  std::string rawCommandLine_;
  std::string executable_;
  FrameAccess* frame_ = nullptr;
  HomeViewAccess* homeView_ = nullptr;
  HomePanelAccess* homePanel_ = nullptr;
  SearchAccess* search_ = nullptr;
  SoundPlayer* player_ = nullptr;
  OSVersionProbe osVersion_ = nullptr;
};

}  // namespace gantrel
