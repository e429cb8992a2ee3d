// The user's work in the activity panels, with the session's end among it, checked against a
// model of what the installation holds. Over the command tests' generated installation in the
// real database, with the frame's real workers and the real download manager, a seeded random
// sequence of steps: the Archiver writes an archive of some chosen assets, the main list deletes
// an archived asset, installs from archives bring deleted assets back (the archive opened as the
// shell hands it over, or the Downloads window's Start of their archived rows), Start fetches a
// download that the local test server holds, and the session ends (the close the termination
// signals make, or SIGTERM itself), now and then while a wait box of Archive or of the installs
// is up. After each new start the model reads the disk and the index: every asset that was
// installed is still there, each with the files it had (an asset installed from an archive
// whole), and every record's folder holds a configuration that names that record's KUID.
// The engine's and the database's headers come before Qt's, whose keyword macros they trip over.
#include "AssetLifeCycleSupport.h"
#include "CommandInstallation.h"
#include "GantrelTestEnv.h"
#include "PanelsFrameTest.h"
#include "NetTestSupport.h"
#include "DownloadManager.h"
#include "OnlineManager.h"
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "app/FileDialogs.h"
#include "archives/KELArchiveIndex.h"
#include "commands/CommandIds.h"
#include "database/KELFolderDatabases.h"
#include "frame/CriticalMessageThread.h"
#include "frame/MainFrame.h"
#include "frame/MainFrameLogic.h"
#include "index/AssetIndex.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "lifecycle/KUIDGenerator.h"
#include "lists/AssetListLock.h"
#include "panels/ArchiverLogic.h"
#include "search/KELAssetAttributes.h"
#include "tags/TagContainer.h"

#include "app/TerminationSignals.h"
#include "commands/CWndMainCommands.h"
#include "downloads/CDlgDownloads.h"
#include "downloads/CWndActivityDownloads.h"
#include "frame/CDlgPleaseWait.h"
#include "frame/CWndMain.h"
#include "frame/MainWindowFactory.h"
#include "frame/ProgramViews.h"
#include "lists/CListCtrlAssets.h"
#include "panels/CCtrlHomePanel.h"
#include "panels/CDlgArchiver.h"
#include "panels/CWndActivityArchiver.h"
#include "panels/PanelDialogFactories.h"
#include "search/CCtrlHomeView.h"
#include "QtTestSupport.h"

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace gantrel;
using namespace fixtures::cmdasset;
using gantrel::qt::CCtrlHomeView;
using gantrel::qt::CListCtrlAssets;
using gantrel_qt_test::PumpUntil;
namespace fs = std::filesystem;

// An asset's files: path below its folder, and the bytes.
using Files = std::map<std::string, std::string>;
// Assets in KUID order.
struct KUIDOrder {
  bool operator()(const KUID& a, const KUID& b) const {
    return std::tie(a.userid, a.contentid, a.version) < std::tie(b.userid, b.contentid, b.version);
  }
};
template <typename T>
using ByKUID = std::map<KUID, T, KUIDOrder>;

// The assets of the generated installation that the user's steps work on: every one with a
// folder of its own that can be archived (Editing, open for edit, is not, and stays).
const KUID kArchivable[] = {A, B, B2, Stock, Template, Reskin, Cafe, Versioned};

class QtPanelsSessionModel : public gantrel_qt_test::PanelsFrameTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  void SetUp() override {
    GantrelEnv::SetUp();
    DatabaseTest::UseOwnIPCNamespace("panelssession");
    fixtures::MakeCommandInstallation(db_.path);
    // Files of their own beside the configurations, which an asset brought back must have whole.
    for (const char* folder : {"a", "b", "b2", "stock", "template", "reskin", "cafe", "versioned"}) {
      fixtures::WriteBytes(db_.path + "/local/" + folder + "/body.im", std::string("mesh of ") + folder);
      fixtures::WriteBytes(db_.path + "/local/" + folder + "/textures/skin.tga", std::string(300, folder[0]));
    }
    KUIDGenerator::Reset();
    gLocalUserID.store(1234);
    DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(db_.path));
    KELCreateDataFolders(Brov::File::Path(db_.path.c_str()));
    fixtures::FinishCommandInstallation(db_.path);
    // The main list's Delete asks nothing; every question is answered Yes (an opened archive's
    // "install all?" among them).
    AppProfile::WriteInt("Settings\\Misc", "ConfirmDeletes", 0);
    platform::SetMessageBoxPresenter([](const char* text, const char* caption, uint32_t style) {
      gantrel_test::MessageBoxes().push_back({text, caption, style});
      return platform::mb::IdYes;
    });
    savedDialogs_ = qt::PanelDialogs();
    // The local server that holds every download the queue starts (it answers /stall only once
    // released, which the test never asks).
    server_ = std::make_unique<NetTest::TestServer>("http_server.py",
                                                    std::vector<std::string>{"--access-log", net_.File("access")});
    ASSERT_TRUE(server_->Running());
    fs::create_directories(net_.File("cache"));
    manager_ = std::make_unique<DownloadManager>(net_.File("cache").c_str());
    // The session's end as the program receives it: a close of the frame, as the close box's.
    termination_ = std::make_unique<qt::TerminationSignals>([this] {
      if (!wnd_) return false;
      wnd_->OnClose();
      return true;
    });
  }
  void TearDown() override {
    ReleaseFrame();
    termination_.reset();
    qt::SetFrameViewsSource(nullptr, nullptr);
    SetMainFrameFactory(nullptr);
    qt::PanelDialogs() = savedDialogs_;
    // The held requests end with their server, before the manager lets its transfers go.
    server_.reset();
    if (manager_) {
      OnlineManager::CloseQuery();
      manager_->FlushDownloads();
      manager_.reset();
    }
    OnlineManager::Reset();
    platform::SetMessageBoxPresenter(nullptr);
    KELCloseDatabase();
    KELGetAssetIndex().Clear();
    KELGetAssetIndex().SetUnchanged();
    KELReleaseFolderDatabases();
    FlushResourceCache();
    DatabaseTest::RemoveIPCNamespaces();
    KUIDGenerator::Reset();
    gLocalUserID.store(savedUser_);
    GantrelEnv::TearDown();
  }

  // The program starts: its frame, whose exit the test notes.
  void StartProgram() {
    MakeFrame();
    if (HasFatalFailure()) return;
    exited_ = false;
    wnd_->SetExitHandler([this] { exited_ = true; });
  }
  // Once the session's end has closed the program: it starts again over the database as the
  // close left it on the disk.
  void StartAgain() {
    ASSERT_TRUE(PumpUntil([&] { return exited_; }, 30000)) << "the program closes";
    CriticalMessageThread::HideAll();
    ReleaseFrame();
    KELReleaseFolderDatabases();
    FlushResourceCache();
    DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(db_.path));
    StartProgram();
  }
  // The session ends: the close the termination signals make, or SIGTERM, which the handler
  // turns into that close on the event loop.
  void EndSession(bool signal) {
    if (signal)
      ::raise(SIGTERM);
    else
      wnd_->OnClose();
  }

  // The folder of the asset's copy on the disk the index names (local, else editing); empty when
  // none.
  static std::string FolderOf(const KUID& kuid) {
    KELDatabaseLock lock;
    const AssetIndexRec* record = KELGetAssetIndex().LookUp(kuid);
    if (!record) return "";
    Brov::PString archive;
    Brov::File::Path path;
    if (record->GetLocalPath(archive, path) && archive.Length() == 0) return path.Text();
    if (record->GetEditingPath(archive, path) && archive.Length() == 0) return path.Text();
    return "";
  }
  // What an asset's folder holds: every file byte for byte, but the configuration, which an
  // archive keeps in its compiled form, by what it says (KUID, kind and name).
  static Files ReadFiles(const std::string& folder) {
    Files files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::string name = fs::relative(it->path(), folder).generic_string();
      if (!it->is_regular_file() || name == "config.txt" || name == "config.chump") continue;
      std::ifstream in(it->path(), std::ios::binary);
      files[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    TagContainer config;
    if (AssetIndex::ReadConfigFileFromPath(nullptr, folder.c_str(), config)) {
      const auto text = [&](const char* tag) {
        const Brov::PString value = config.GetString(tag);
        return std::string(value.Text() ? value.Text() : "");
      };
      files["(configuration)"] = std::string(config.GetAsKUID("kuid", NULLKUID).GetString().Text()) + " " +
                                 text("kind") + " \"" + text("username") + "\"";
    }
    return files;
  }

  static bool OpenForEdit(const KUID& kuid) {
    KELAssetInfo info;
    return KELGetAssetInfo(kuid, info) && (info.editStatus & KELAssetInfo::EDIT_OPEN) != 0;
  }

  // The main list shows the asset (read from the database) and the user clicks its row alone.
  void Choose(const KUID& kuid) {
    CListCtrlAssets& list = *view_->List();
    int row = -1;
    {
      AssetListGuard lock;
      if (!list.FindVersion(kuid)) {
        auto* item = new CContentLabelItem();
        item->SetFromKUID(kuid);
        list.AddItem(item, nullptr, false);
        list.UpdateItemCount();
      }
    }
    QApplication::processEvents();
    {
      AssetListGuard lock;
      const CContentLabelItem* item = list.FindVersion(kuid);
      const int index = item ? list.PositionOf(item) : -1;
      row = index < 0 ? -1 : list.ItemIndexToRow(index);
    }
    ASSERT_GE(row, 0);
    QTableView* report = list.ReportView();
    const QModelIndex cell = list.ItemModel()->index(row, list.GetColumnIndex(kColumnName));
    report->scrollTo(cell);
    QApplication::processEvents();
    QTest::mouseClick(report->viewport(), Qt::LeftButton, Qt::NoModifier, report->visualRect(cell).center());
    ASSERT_EQ(list.GetSelectedRows(), std::vector<int>{row});
  }
  bool Execute(int command) { return wnd_->Commands()->Router().Execute(command); }

  // Arms the session's end for the next wait box that shows (Archive's, or the installs'): it
  // comes among the box's events, once.
  struct EndAtWaitBox {
    QTimer poll;
    bool ended = false;
  };
  std::unique_ptr<EndAtWaitBox> EndSessionAtWaitBox(bool signal) {
    auto armed = std::make_unique<EndAtWaitBox>();
    EndAtWaitBox* a = armed.get();
    QObject::connect(&a->poll, &QTimer::timeout, &a->poll, [this, a, signal] {
      if (a->ended) return;
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* wait = dynamic_cast<qt::CDlgPleaseWait*>(widget);
        if (!wait || !wait->isVisible()) continue;
        a->ended = true;
        EndSession(signal);
        return;
      }
    });
    a->poll.start(1);
    return armed;
  }

  // The model's check after a start: every asset it holds installed is in the index with its
  // folder and the files it had; an asset it holds deleted that is back (a saved queue's Start
  // installed it from its archive) is whole too, and is held installed again; and the
  // configuration in every record's folder names that record's KUID.
  void CheckInstallation(const std::string& when) {
    SCOPED_TRACE(when);
    for (auto it = deleted_.begin(); it != deleted_.end();) {
      if (KELIsAssetInstalled(it->first)) {
        installed_.insert(*it);
        it = deleted_.erase(it);
      } else {
        ++it;
      }
    }
    for (const auto& [kuid, files] : installed_) {
      const std::string name = kuid.GetString().Text();
      EXPECT_TRUE(KELIsAssetInstalled(kuid)) << name << " is lost from the index";
      const std::string folder = FolderOf(kuid);
      ASSERT_FALSE(folder.empty()) << name << " has no folder";
      EXPECT_EQ(ReadFiles(folder), files) << name << " in " << folder << " is not whole";
    }
    KELDatabaseLock lock;
    AssetIndex& index = KELGetAssetIndex();
    for (uint32_t i = 0; i < index.GetRecordCount(); ++i) {
      const AssetIndexRec* record = index.GetRecords()[i];
      // The damaged asset's configuration was spoilt on purpose: it names nothing.
      if (!record || record->kuid == Damaged) continue;
      Brov::PString archive;
      Brov::File::Path path;
      for (const bool local : {true, false}) {
        const bool has = local ? record->GetLocalPath(archive, path) : record->GetEditingPath(archive, path);
        if (!has || archive.Length() != 0) continue;
        TagContainer config;
        const bool read = AssetIndex::ReadConfigFileFromPath(nullptr, path.Text(), config);
        EXPECT_TRUE(read && config.GetAsKUID("kuid", NULLKUID) == record->kuid)
            << record->kuid.GetString().Text() << " claims " << path.Text()
            << (read ? ", whose configuration names " + std::string(config.GetAsKUID("kuid", NULLKUID).GetString().Text())
                     : ", which holds no configuration");
      }
    }
  }

  // One run of the model from the seed; the steps so far are printed with a failure.
  void Run(unsigned seed, int steps);

  ResourceTest::TempRoot db_;
  NetTest::TempDir net_;
  int32_t savedUser_ = gLocalUserID.load();
  qt::PanelDialogFactories savedDialogs_;
  std::unique_ptr<NetTest::TestServer> server_;
  std::unique_ptr<DownloadManager> manager_;
  std::unique_ptr<qt::TerminationSignals> termination_;
  bool exited_ = false;
  // The model: the assets installed, and those the user deleted, each with its files.
  ByKUID<Files> installed_;
  ByKUID<Files> deleted_;
  // The archives written, and which hold each asset.
  std::vector<std::string> archives_;
  ByKUID<std::vector<std::string>> archivedIn_;
};

void QtPanelsSessionModel::Run(unsigned seed, int steps) {
  std::mt19937 random(seed);
  const auto chance = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  StartProgram();
  for (const KUID& kuid : kArchivable) installed_[kuid] = ReadFiles(FolderOf(kuid));
  installed_[Editing] = ReadFiles(FolderOf(Editing));
  for (const auto& [kuid, files] : installed_) ASSERT_FALSE(files.empty()) << kuid.GetString().Text();
  std::vector<std::string> history;
  int archives = 0, deletes = 0, installs = 0, downloads = 0, ends = 0, endsInWaitBoxes = 0;
  for (int step = 0; step <= steps && !HasFatalFailure(); ++step) {
    // The steps before this one, which a failure usually needs to be understood.
    std::string recent;
    for (size_t i = history.size() > 8 ? history.size() - 8 : 0; i < history.size(); ++i) recent += "\n  " + history[i];
    SCOPED_TRACE("the steps before:" + recent);
    std::string what;
    // The last step ends the session, so that every run ends with a check.
    const int kind = step == steps ? 99 : chance(100);
    bool ended = false;
    if (kind < 25) {
      // Archive of one to three installed assets, chosen in the main list and taken by the
      // command, into a new file; now and then the session ends while its wait box is up.
      // (An asset the user sees open for edit is not chosen: Archive refuses it, as it should.)
      std::vector<KUID> chosen;
      for (const KUID& kuid : kArchivable)
        if (installed_.count(kuid) && !OpenForEdit(kuid) && chance(3) == 0 && chosen.size() < 3) chosen.push_back(kuid);
      if (chosen.empty()) continue;
      archiver_->OnClear();
      const std::string path = db_.path + "/archive" + std::to_string(archives_.size()) + ".zala";
      what = "Archive into " + fs::path(path).filename().string() + " of";
      for (const KUID& kuid : chosen) {
        what += std::string(" ") + kuid.GetString().Text();
        Choose(kuid);
        ASSERT_TRUE(Execute(cmd::Archive)) << what;
      }
      std::unique_ptr<EndAtWaitBox> end;
      if (chance(3) == 0) {
        const bool signal = chance(2) == 0;
        what += signal ? ", SIGTERM under its wait box" : ", the session's close under its wait box";
        end = EndSessionAtWaitBox(signal);
      }
      ScriptedFileDialogs files;
      files.answers.push_back({path});
      archiver_->SetFileDialogs(&files);
      gantrel_test::MessageBoxes().clear();
      archiver_->OnArchive();
      for (const auto& box : gantrel_test::MessageBoxes()) what += "; told \"" + box.text + "\"";
      archiver_->SetFileDialogs(nullptr);
      ended = end && end->ended;
      endsInWaitBoxes += ended ? 1 : 0;
      // The archive holds the assets added before any close, and all of them without one.
      if (KELArchiveIndex* index = FindArchiveByPath(path)) {
        archives_.push_back(path);
        for (const KUID& kuid : chosen)
          if (index->HasAsset(kuid)) archivedIn_[kuid].push_back(path);
      }
      if (!ended) {
        EXPECT_TRUE(fs::exists(path)) << what;
        for (const KUID& kuid : chosen) {
          const auto held = archivedIn_.find(kuid);
          EXPECT_TRUE(held != archivedIn_.end() && held->second.back() == path) << what << ": " << kuid.GetString().Text();
        }
      }
      ++archives;
    } else if (kind < 45) {
      // Delete, from the main list, of an installed asset an archive holds.
      std::vector<KUID> held;
      for (const auto& [kuid, paths] : archivedIn_)
        if (installed_.count(kuid)) held.push_back(kuid);
      if (held.empty()) continue;
      const KUID kuid = held[static_cast<size_t>(chance(static_cast<int>(held.size())))];
      what = std::string("Delete of ") + kuid.GetString().Text();
      Choose(kuid);
      ASSERT_TRUE(Execute(cmd::Delete)) << what;
      ASSERT_FALSE(KELIsAssetInstalled(kuid)) << what;
      deleted_[kuid] = installed_[kuid];
      installed_.erase(kuid);
      ++deletes;
    } else if (kind < 70) {
      // The deleted assets come back from their archives: one archive opened as the shell hands
      // it over ("install all?" answered Yes), or the Downloads window's Start of their rows,
      // which install from the archives that hold them before any download.
      std::vector<KUID> wanted;
      for (const auto& [kuid, files] : deleted_)
        if (archivedIn_.count(kuid)) wanted.push_back(kuid);
      if (wanted.empty()) continue;
      std::unique_ptr<EndAtWaitBox> end;
      if (chance(2) == 0) {
        const std::string& archive = archivedIn_[wanted[static_cast<size_t>(chance(static_cast<int>(wanted.size())))]].back();
        what = "open " + fs::path(archive).filename().string() + " and install all of it";
        std::vector<KUID> from;
        for (const KUID& kuid : wanted)
          if (FindArchiveByPath(archive)->HasAsset(kuid)) from.push_back(kuid);
        wanted = from;
        if (chance(3) == 0) {
          const bool signal = chance(2) == 0;
          what += signal ? ", SIGTERM under its wait box" : ", the session's close under its wait box";
          end = EndSessionAtWaitBox(signal);
        }
        ASSERT_TRUE(wnd_->OpenFile(archive)) << what;
        ended = end && end->ended;
        endsInWaitBoxes += ended ? 1 : 0;
      } else {
        what = "Start of the Downloads window with archived rows";
        // The queue is stopped and cleared first: a row left from before (done, or restored by a
        // start) would keep the asset's new one out.
        if (downloads_->IsRunning()) downloads_->OnStartStop();
        downloads_->OnClear();
        for (const KUID& kuid : wanted) {
          what += std::string(" ") + kuid.GetString().Text();
          auto* row = new CContentLabelItem();
          row->SetFromKUID(kuid);
          row->Checked = true;
          row->UseExtensions = true;
          AssetListControl::AddOutcome outcome{};
          downloads_->PanelList()->AddItem(row, nullptr, true, &outcome);
          if (outcome != AssetListControl::AddOutcome::Added) delete row;
        }
        downloads_->PanelList()->UpdateItemCount();
        downloads_->OnStartStop();
      }
      // Whatever came back is whole; without a close all of it came back.
      for (const KUID& kuid : wanted) {
        const bool back = KELIsAssetInstalled(kuid);
        if (!ended) {
          EXPECT_TRUE(back) << what << ": " << kuid.GetString().Text();
        }
        if (!back) continue;
        EXPECT_EQ(ReadFiles(FolderOf(kuid)), deleted_[kuid]) << what << ": " << kuid.GetString().Text();
        installed_[kuid] = deleted_[kuid];
        deleted_.erase(kuid);
      }
      ++installs;
    } else if (kind < 85) {
      // A download the server holds, queued in the Downloads window; Start, when the queue is
      // not running, sends its request.
      const int n = downloads++;
      const KUID kuid(77, 900 + n, 0);
      what = std::string("queue a held download of ") + kuid.GetString().Text();
      auto* row = new CContentLabelItem();
      row->kuid = kuid;
      row->info.name = ("Held " + std::to_string(n)).c_str();
      row->info.size = 400000;
      row->info.recordFlags = 0x02;  // enabled
      row->Checked = true;
      row->UseExtensions = true;
      URI address;
      address.Set(("http://127.0.0.1:" + std::to_string(server_->Port()) + "/stall?id=" + std::to_string(n)).c_str());
      row->SetDownloadURI(address);
      downloads_->PanelList()->AddItem(row, nullptr, true);
      downloads_->PanelList()->UpdateItemCount();
      if (!downloads_->IsRunning()) {
        what += " and Start";
        downloads_->OnStartStop();
        EXPECT_TRUE(downloads_->IsRunning()) << what;
        ASSERT_TRUE(PumpUntil([&] {
          std::ifstream log(net_.File("access"));
          const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
          return text.find("/stall?id=") != std::string::npos;
        }, 20000)) << what << ": the request reaches the server";
      }
    } else {
      // The session ends with nothing of the user's under way (a held download, perhaps).
      const bool signal = chance(2) == 0;
      what = signal ? "SIGTERM" : "the session's close";
      EndSession(signal);
      ended = true;
    }
    history.push_back("step " + std::to_string(step) + ": " + what);
    if (!ended) continue;
    ++ends;
    StartAgain();
    if (HasFatalFailure()) return;
    CheckInstallation("after " + what);
  }
  std::fprintf(stderr,
               "panels session model, seed %u: %d archives, %d deletes, %d installs, %d held downloads, %d session ends "
               "(%d under a wait box)\n",
               seed, archives, deletes, installs, downloads, ends, endsInWaitBoxes);
}

TEST_P(QtPanelsSessionModel, NothingIsLostOrClaimedAcrossTheSessionsEnds) {
  const unsigned seed = GetParam();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (ZAL_PANELS_SESSION_MODEL_SEED=" + std::to_string(seed) +
               " replays it)");
  // Twenty steps a run; the sanitizers' builds, there for the memory and the threads, whose
  // starts and closes take many times longer, take fewer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  Run(seed, 8);
#else
  Run(seed, 20);
#endif
}

// A handful of fixed seeds, so that a run is repeatable; ZAL_PANELS_SESSION_MODEL_SEED runs
// another one alone.
std::vector<unsigned> Seeds() {
  if (const char* chosen = std::getenv("ZAL_PANELS_SESSION_MODEL_SEED"))
    return {static_cast<unsigned>(std::strtoul(chosen, nullptr, 10))};
  return {7, 19, 42, 1234, 90210};
}

INSTANTIATE_TEST_SUITE_P(Seeds, QtPanelsSessionModel, ::testing::ValuesIn(Seeds()),
                         [](const ::testing::TestParamInfo<unsigned>& info) { return "Seed" + std::to_string(info.index); });

}  // namespace
