/*
 * Supplies the plain integers that join the menus, tool bar, keys, ownership lookup and string
 * table. CommandTable.cpp also passes a command's number to LoadString for its prompt and tool
 * tip, so a renumbered command needs its string moved with it. The column header commands stand
 * there as bare numbers (32805 to 32812, 32848, 32889, 32890); a new constant must avoid those,
 * and also 0, -1 and -2, which mark menu structure.
 */
#pragma once
// The program's command ids: every user action reaches the main frame as one of these numbers,
// from the menus, the tool bar, the keys and the lists' popup menus.
namespace gantrel::cmd {

constexpr int Refresh = 32774;  // the tool bar's refresh, as RefreshAssetView
constexpr int New = 32778;
constexpr int Clone = 32779;
constexpr int OpenForEdit = 32781;
constexpr int DisableEnable = 32782;
constexpr int Settings = 32783;
constexpr int Download = 32784;
constexpr int Upload = 32785;
constexpr int AssetDetails = 32787;
constexpr int Archive = 32788;
// The three View selection ids belong to the asset context menu and the main view; SelectAll,
// SelectNone and InvertSelection are the Edit menu's and the keys', handled by the application
// object.
constexpr int ViewSelectAll = 32789;
constexpr int ViewInvertSelection = 32790;
constexpr int ViewSelectNone = 32795;
constexpr int TextView = 32798;
constexpr int ThumbnailView = 32799;
constexpr int Delete = 32800;
constexpr int NetworkSpeed = 32802;
constexpr int PopupRemove = 32813;
constexpr int SelectAll = 32816;
constexpr int SelectNone = 32817;
constexpr int InvertSelection = 32818;
constexpr int ImportCDPs = 32826;
constexpr int EditInExplorer = 32828;
constexpr int EditScript = 32829;
constexpr int EditInContentCreator = 32830;
constexpr int Commit = 32833;
constexpr int Revert = 32834;
constexpr int ImportContent = 32835;
constexpr int ViewDependencies = 32837;
constexpr int ViewErrors = 32838;
constexpr int PopupCopy = 32839;
constexpr int LaunchFerrox = 32841;
constexpr int PopupInstall = 32842;
constexpr int NewReskin = 32843;
constexpr int EditReskin = 32844;
constexpr int RefreshAssetView = 32845;
constexpr int RevertToOriginal = 32847;
// The ratings must stay consecutive: the context menu writes those between as Rating0 + 1 to
// Rating0 + 4, so 3 stars is 32853.
constexpr int Rating0 = 32850;
constexpr int Rating5 = 32855;
constexpr int ActivityPanel = 32856;
constexpr int CopyToClipboard = 32857;
constexpr int ViewInPlotwright = 32859;
constexpr int ViewInDriver = 32860;
constexpr int ViewInStockmere = 32861;
constexpr int ViewDependants = 32862;
constexpr int EditKeywords = 32878;
constexpr int CreateNewVersion = 32888;
constexpr int PopupViewInMainList = 32891;
constexpr int SaveToCDP = 32892;
constexpr int PopupResetDownloadTotal = 32896;
constexpr int PopupAddLocalDependencies = 32897;
constexpr int ViewHelp = 32898;
constexpr int ViewMeshDetails = 32899;
constexpr int ViewConfigFile = 32900;
constexpr int About = 57664;
constexpr int Exit = 57665;
constexpr int ToolBar = 59392;
constexpr int StatusBar = 59393;

}  // namespace gantrel::cmd
