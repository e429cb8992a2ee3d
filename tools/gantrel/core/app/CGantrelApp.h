#pragma once
// The program's application object: where the program's data is, how it is registered with
// the system, its arguments and what it does with a request, its sound events and the saving
// of the main list's layout at close. The windows it talks to are reached through small
// interfaces that the frame and the views implement.
#include "images/AssetPreview.h"
#include "frame/Geometry.h"
#include "search/CSearchFilter.h"
#include "images/PendingPreviews.h"
#include "settings/UserSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DownloadManager;
class KELArchiveIndex;
struct KELSearchCriteria;

namespace platform {
struct OSVersionInfo;
}

class QPainter;
class QLabel;
class QFont;
class QAbstractItemView;
namespace gantrel::qt {
class CPictureEx;
}

namespace gantrel {

class FilterTabAccess;
class FrameAccess;
class HomePanelAccess;
class HomeViewAccess;
class NetworkAccess;
class SearchAccess;
class SearchDialogAccess;
class AppSystem;
class FileDialogs;
class MainFrame;
class SoundPlayer;
class SystemMetrics;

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
  ~CGantrelApp();
  CGantrelApp(const CGantrelApp&) = delete;
  CGantrelApp& operator=(const CGantrelApp&) = delete;

  // The process's application object: the one made last that still exists (null before).
  static CGantrelApp* Current();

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

  // ---- start-up and shutdown ----
  // The outside services start-up and shutdown use; a DefaultAppSystem until one is set.
  void SetSystem(AppSystem* system);
  // The program's start; false ends it (ExitInstance still runs).
  bool InitInstance();
  // The program's end: saves and shuts down what start-up made, then starts the simulator
  // when the user left in order to run it. Answers the exit code (0).
  int ExitInstance();
  // The newest installed simulator's path and language; false (both empty) when none.
  bool FindProduct(std::string& simulatorPath, std::string& language);
  // FindProduct into the object, then the kernel's product selection, locale and KUID
  // generator on that path.
  void DetectProduct();
  // 0 when the program's data and the simulator are there; else 1, 2 or 3 for the first one
  // missing. Unless silent, a missing one is reported with Retry and Cancel.
  int CheckInstallation(bool silent);
  const std::string& GetProductPath() const { return simulatorPath_; }
  const std::string& GetProductLanguage() const { return simulatorLanguage_; }
  bool IsNoUpdate() const { return noUpdate_; }
  bool IsSecondInstance() const { return secondInstance_; }
  // Asks ExitInstance to start the simulator with these arguments (" -zal" is added).
  void SetRelaunch(const std::string& arguments);
  bool IsRelaunch() const { return relaunch_; }
  // Starts the simulator as ExitInstance does after a SetRelaunch; false when nothing started.
  bool RelaunchSimulator();
  // The frame start-up made; null before step 26 and after exit.
  MainFrame* GetMainFrame() const { return mainFrame_.get(); }
  // Sees each step of start-up and shutdown by name as it runs (tests).
  using StepTrace = std::function<void(const std::string& step)>;
  void SetStepTrace(StepTrace trace) { trace_ = std::move(trace); }

  // ---- texts and titles for the views ----
  // The title of an asset list's column kind; empty for a kind without one.
  static std::string GetColumnTitle(int columnKind);
  // Sets text to the display text of an asset kind keyword (compared exactly); leaves it
  // unchanged for a keyword it does not know.
  static void GetKindText(std::string& text, const std::string& keyword);
  // A size in bytes as text: "1.50 KB"; -1 is "unknown". The argument is a 32-bit size.
  static std::string FormatSize(int32_t size);
  // The same for sums that pass 2 GB (the panels' totals); -1 is "unknown".
  static std::string FormatSize64(int64_t size);

  // ---- layout and drawing ----
  // The height of a panel's caption strip: small-icon height + 4 x edge + 1.
  int GetCaptionHeight() const { return captionHeight_; }
  void UpdateCaptionHeight(SystemMetrics& metrics);
  // Fills left..right x top..bottom with colour at the constant alpha (0-255) over what is
  // there; nothing when the area is empty or "Settings" "DisableAlphaBlend" is set.
  static void DrawTranslucentRect(QPainter* painter, Colour colour, int left, int top, int right,
                                  int bottom, int alpha);
  // Lines from `from` to `to` over r: one per row (horizontal) or column; nothing without a
  // painter or an empty extent.
  static void DrawGradient(QPainter* painter, bool horizontal, const Rect& r, Colour from, Colour to);
  // Gives label a font of its family at `points` (bold, underline as asked). An empty holder
  // gets a new font, which the caller owns; a full one keeps its font. The holder's font is
  // then set on the label.
  static void SetControlFont(std::unique_ptr<QFont>& holder, QLabel* label, int points, bool bold,
                             bool underline);
  // The pixel height of a font of `points` at `dpi`, rounded half away from zero.
  static int FontPixelHeight(int points, int dpi);
  // Shows the bitmap file at 32 x 32 in label; the previous image goes even when the file does
  // not load.
  static void SetStaticBitmap(QLabel* label, const std::string& path);
  // The first selected row of the list, -1 when none.
  static int GetSelectedIndex(const QAbstractItemView* list);
  // Shows the about box.
  void OnAppAbout();

  // ---- user, selection and panels ----
  // The signed-in user's number, -1 when none; as text, empty for -1 and -2.
  static int GetUserId();
  static std::string GetUserIdText();
  // Makes {number, 100000, 127 when negative else 0} the KUID generator's base (the null KUID
  // for a number whose top seven bits are mixed); the generator's answer.
  static bool SetUserId(int number);
  void ShowSelectionDetails();
  void HoldPanelWorkers();
  void ReleasePanelWorkers();
  // The application's commands: About (57664), Select All (32816), Select None (32817),
  // Invert Selection (32818). False for another id.
  bool OnCommand(uint32_t id);
  // What About shows (the windows' side sets it).
  void SetAboutBox(std::function<void()> about) { about_ = std::move(about); }

  // ---- files ----
  // Replaces assetFolder by its "config.txt", else its "config.chump", whichever exists
  // (looked up through the root name); false leaves it unchanged.
  static bool FindConfigFile(const char* rootName, std::string& assetFolder);
  // Removes "banners" below the database's "cache" folder.
  static void DeleteBannerCache();

  // ---- user archives ----
  // Adds the archive file to the asset database's table under its file name; the 1-based
  // position of the first archive of that name (without case), -1 when the file does not open
  // or is not an archive.
  static int AddArchive(const std::string& path);
  // The archive at that 0-based position of the table; null past its end.
  static KELArchiveIndex* GetArchiveAt(size_t position);
  // Lets the user find a moved archive file through the dialogs until the chosen file is the
  // index's archive (true; its place is recorded) or the user cancels (false, path emptied).
  static bool LocateArchive(std::string& name, std::string& path, KELArchiveIndex& index,
                            FileDialogs& dialogs);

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
  // The frame's close, before the database closes: the workers of the panels and of the main
  // view are stopped and joined.
  void StopPanelWorkers();

  // ---- saved filters (kept in the profile's "Filters" key) ----
  // Reads the saved filters; the twelve built-in ones when none were ever saved.
  void LoadFilters();
  // Replaces the stored filters by the current ones, in one write of the registry.
  void SaveFilters();
  void FreeFilters();
  void CreateDefaultFilters();
  void AddDefaultFilter(const std::string& name, const std::string& primary,
                        const std::string& secondary, bool isNot);
  // Frees the filter at `index` (which must be valid); without keepSlot its place goes too,
  // with it the empty place stays for the caller to fill.
  void DeleteFilter(int index, bool keepSlot = false);
  // DeleteFilter on the first filter of that name, compared without case; nothing when none.
  void DeleteFilterByName(const std::string& name, bool keepSlot = false);
  int GetCurrentFilter() const { return currentFilter_; }
  // False, changing nothing, for an index not below the count; else the index (a negative one
  // as -1) becomes current and the filter tabs select it.
  bool SetCurrentFilter(int index);
  std::vector<std::unique_ptr<CSearchFilter>>& GetFilters() { return filters_; }
  // Applies the search dialog's rows in order to criteria the caller constructed; nothing
  // without the dialog.
  void BuildSearchCriteria(KELSearchCriteria& criteria) const;
  void ApplyFilterCriterion(KELSearchCriteria& criteria, const CFilter& criterion) const;
  // A date row's day: "day/month/year" read as local time from 00:00:00 (start) to 23:59:59
  // (end); out-of-range numbers are carried over; an empty text is today.
  static void ReadFilterDate(const std::string& text, int64_t& start, int64_t& end);

  // ---- user settings ("userd.txt") and network settings ----
  void LoadUserSettings(const std::string& simulatorPath);
  // Writes the record, owner-only, replacing the file only once the new one is complete.
  bool SaveUserSettings(const std::string& simulatorPath);
  UserSettings* GetUserSettings() { return &userSettings_; }
  // The file of the user settings below the simulator's folder.
  static std::string UserSettingsPath(const std::string& simulatorPath);
  // Hands name, password and proxies to the network layer; nothing without a manager.
  static void ApplyNetworkSettings(const UserSettings& record, DownloadManager* manager);
  static void ApplyNetworkSettings(const UserSettings& record, NetworkAccess* network);
  // ApplyNetworkSettings with the process's download manager (or the network set below)
  // unless automatic log-in is turned off or the name or password is empty.
  void AutoLogIn();
  // The stored form of a password (lower-case hexadecimal of its bytes) and back; decoding
  // fails on a text that is not such a form.
  static std::string EncodePassword(const std::string& password);
  static bool DecodePassword(const std::string& stored, std::string& password);
  struct Proxy {
    std::string host;
    uint16_t port = 0;
  };
  // Reads a proxy server text, "host:port" for every protocol or "http=host:port;ftp=host:port";
  // false (both empty) when it names no usable HTTP proxy.
  static bool ParseProxyServer(const std::string& text, Proxy& http, Proxy& ftp);

  // The windows and services the object talks to (none at first).
  void SetFrame(FrameAccess* frame) { frame_ = frame; }
  void SetHomeView(HomeViewAccess* view) { homeView_ = view; }
  void SetHomePanel(HomePanelAccess* panel) { homePanel_ = panel; }
  void SetSearch(SearchAccess* search) { search_ = search; }
  void SetSoundPlayer(SoundPlayer* player) { player_ = player; }
  void SetSearchDialog(SearchDialogAccess* dialog) { searchDialog_ = dialog; }
  void SetFilterTabs(FilterTabAccess* tabs) { filterTabs_ = tabs; }
  HomeViewAccess* GetHomeView() const { return homeView_; }
  HomePanelAccess* GetHomePanel() const { return homePanel_; }
  SearchDialogAccess* GetSearchDialog() const { return searchDialog_; }
  SearchAccess* GetSearch() const { return search_; }
  // Where AutoLogIn hands the settings in place of the process's download manager.
  void SetNetwork(NetworkAccess* network) { network_ = network; }
  void SetOSVersionProbe(OSVersionProbe probe) { osVersion_ = probe; }

  // Rendered previews. The asset database's thumbnail question (none answers 0 until set).
  void SetAssetThumbnailQuery(AssetThumbnailQuery query) { thumbnailQuery_ = std::move(query); }
  // 1 when bitmap holds the asset's thumbnail, 0 when not, -1 when it was asked of the
  // download service.
  int LoadAssetPreview(const KUID& asset, Brov::Bitmap& bitmap) const {
    return gantrel::LoadAssetPreview(thumbnailQuery_, asset, bitmap);
  }
  // Where RenderThumbnail takes its bitmaps from: LoadAssetPreview unless another source is
  // set (views that already hold previews, tests).
  using PreviewSource = std::function<int(const KUID& asset, Brov::Bitmap& bitmap)>;
  void SetPreviewSource(PreviewSource source) { previewSource_ = std::move(source); }
  // The assets whose preview failed, retried by the main view's timer.
  PendingPreviews& GetPendingPreviews() { return pendingPreviews_; }
  // "zaldata/details_nopreview.bmp" below the data folder, found whatever its case.
  std::string NoPreviewImagePath() const;
  // The windows' side (qt/): shows the asset's preview at 240 × 180 in picture (true), or the
  // placeholder at its own size (false; the asset is queued when its preview failed).
  bool RenderThumbnail(const KUID& asset, qt::CPictureEx& picture);
  // Draws the asset's preview at (x, y); false when there is none (nothing is drawn).
  bool DrawThumbnailCell(const KUID& asset, QPainter& painter, int x, int y);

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
  SearchDialogAccess* searchDialog_ = nullptr;
  FilterTabAccess* filterTabs_ = nullptr;
  NetworkAccess* network_ = nullptr;
  std::vector<std::unique_ptr<CSearchFilter>> filters_;
  int currentFilter_ = -1;
  UserSettings userSettings_;
  AssetThumbnailQuery thumbnailQuery_;
  PendingPreviews pendingPreviews_;
  PreviewSource previewSource_;
  int captionHeight_ = 0;

  std::function<void()> about_;
  void Trace(const char* step);
  bool StartUp();
  std::unique_ptr<AppSystem> ownSystem_;
  AppSystem* system_ = nullptr;
  StepTrace trace_;
  std::unique_ptr<MainFrame> mainFrame_;
  std::string simulatorPath_;
  std::string simulatorLanguage_;
  std::string argumentText_;
  std::string relaunchArguments_;
  bool noUpdate_ = false;
  bool secondInstance_ = false;
  bool relaunch_ = false;
  bool settingsRead_ = false;
  bool filtersRead_ = false;
  bool networkStarted_ = false;
  bool engineStarted_ = false;
  bool validationStarted_ = false;
  bool cacheOpen_ = false;
  bool menusInstalled_ = false;
  bool dataFolderMoved_ = false;
};

}  // namespace gantrel
