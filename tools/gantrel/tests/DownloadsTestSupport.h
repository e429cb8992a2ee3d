#pragma once
// Stand-ins for the downloads panel's tests: scripted transfers (each address answers a file,
// an error or keeps running), the panel workers' host and the queue's window and services, all
// recording what they were asked; and small JPEG files made with the JPEG library.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The JPEG library's header needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "lists/AssetListLock.h"
#include "lists/CContentLabelItem.h"
#include "archives/KELArchiveIndex.h"
#include "OnlineManager.h"
#include "images/DIBImage.h"
#include "downloads/DownloadQueue.h"
#include "panels/PanelListServices.h"
#include "log/ResultsLog.h"
#include "panels/PanelAssetLookups.h"
#include "panels/PanelWorkerHost.h"
#include "downloads/Transfers.h"
#include "text/URI.h"

namespace gantrel_test {

// The workers' host of the end-to-end runs: only connection problems are kept.
struct QuietHost : gantrel::PanelWorkerHost {
  std::vector<uint32_t> problems;
  void SetStatusText(const std::string&) override {}
  void SetStateText(const std::string&) override {}
  void PostToPanel(uint32_t, intptr_t) override {}
  void PostToList(uint32_t, intptr_t) override {}
  void RedrawItem(int) override {}
  void UpdateItemCount() override {}
  void RefreshInMainView(const KUID&) override {}
  void ConnectionProblem(uint32_t id) override { problems.push_back(id); }
};

// The service's pages are on the community host, which the network layer logs in to first.
inline void LogInTestUser() {
  OnlineManager::SetUserName("u");
  OnlineManager::SetPassword("p");
}

inline void LogOutTestUser() {
  OnlineManager::SetUserName("");
  OnlineManager::SetPassword("");
  OnlineManager::ClearCookie();
  OnlineManager::SetLoggedIn(false);
}

inline std::string JpegBytes(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = &pixels[static_cast<size_t>(cinfo.next_scanline) * width * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string bytes(reinterpret_cast<char*>(out), size);
  std::free(out);
  return bytes;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each address answers as scripted; unscripted ones fail with error 2.
class ScriptedTransfers : public gantrel::Transfers {
 public:
  struct Answer {
    std::string file;      // local file handed back when done
    int32_t error = 0;
    bool running = false;  // never done
    uint32_t bytes = 0;
  };
  struct Open : gantrel::Transfer {
    Answer answer;
    bool IsDone() override { return !answer.running; }
    int32_t GetErrorCode() override { return answer.running ? 0 : answer.error; }
    bool GetDownloadedFile(std::string& path, std::string& name) override {
      if (answer.running || answer.error || answer.file.empty()) return false;
      path = answer.file;
      name.clear();
      return true;
    }
    uint32_t GetBytesReceived() override {
      ++reads;
      return answer.bytes;
    }
    std::atomic<int> reads{0};  // how often the caller asked for the bytes
  };

  void Script(const std::string& address, Answer answer) {
    std::lock_guard<std::mutex> guard(lock);
    answers[address] = answer;
  }
  gantrel::Transfer* OpenDownload(const URI& uri, uint32_t options) override {
    std::lock_guard<std::mutex> guard(lock);
    const std::string address = uri.GetString().Text();
    requests.push_back({address, options});
    auto* open = new Open;
    const auto found = answers.find(address);
    open->answer = found != answers.end() ? found->second : Answer{"", 2, false, 0};
    opened.push_back(open);
    ++openCount;
    return open;
  }
  void CloseDownload(gantrel::Transfer* transfer) override {
    if (!transfer) return;
    std::lock_guard<std::mutex> guard(lock);
    --openCount;
    for (auto it = opened.begin(); it != opened.end(); ++it)
      if (*it == transfer) {
        opened.erase(it);
        break;
      }
    delete static_cast<Open*>(transfer);
  }
  void RemoveCacheEntry(const URI& uri) override {
    std::lock_guard<std::mutex> guard(lock);
    removedFromCache.push_back(uri.GetString().Text());
  }
  // The transfer opened last that is still open.
  Open* Last() {
    std::lock_guard<std::mutex> guard(lock);
    return opened.empty() ? nullptr : opened.back();
  }

  std::mutex lock;
  std::map<std::string, Answer> answers;
  struct Request {
    std::string address;
    uint32_t options;
  };
  std::vector<Request> requests;
  std::vector<Open*> opened;
  std::vector<std::string> removedFromCache;
  std::atomic<int> openCount{0};
};

// The queue's window, recording what it was told.
struct RecordingView : gantrel::DownloadsView {
  std::string stateText, startText, speedText;
  int icon = 0;
  bool startEnabled = false, clearEnabled = false, speedShown = false, animation = false, stepTimer = false;
  int restartTimers = 0;
  int bannerWidth = 0, bannerHeight = 0;
  bool bannerShown = false;
  std::vector<uint32_t> panelMessages;
  std::vector<intptr_t> listChangedRows;  // the row each list-changed message named (-1: the whole list)
  void SetStateText(const std::string& t) override { stateText = t; }
  void SetCaptionIcon(int id) override { icon = id; }
  void EnableStart(bool e) override { startEnabled = e; }
  void EnableClear(bool e) override { clearEnabled = e; }
  void SetStartText(const std::string& t) override { startText = t; }
  void ShowSpeed(bool s) override { speedShown = s; }
  void SetSpeedText(const std::string& t) override { speedText = t; }
  void PlayAnimation(bool p) override { animation = p; }
  void SetStepTimer(bool on) override { stepTimer = on; }
  void StartRestartTimer() override { ++restartTimers; }
  // Run when a row is selected: what another thread does meanwhile.
  std::function<void()> onSelectItem;
  void SelectItem(int) override {
    if (onSelectItem) onSelectItem();
  }
  void RedrawItem(int) override {}
  void UpdateItemCount() override {}
  void PostToPanel(uint32_t m, intptr_t row) override {
    panelMessages.push_back(m);
    if (m == gantrel::WM_PANEL_LIST_CHANGED) listChangedRows.push_back(row);
  }
  void PostToList(uint32_t, intptr_t) override {}
  void ShowBanner(const gantrel::DIBImage& image) override {
    bannerShown = true;
    bannerWidth = static_cast<int>(image.GetWidth());
    bannerHeight = static_cast<int>(image.GetHeight());
  }
  void HideBanner() override { bannerShown = false; }
};

// The rest of the program: packages install the KUIDs scripted for their file, archives hold
// the KUIDs scripted for them.
struct FakeServices : gantrel::DownloadsServices, gantrel::PanelListServices {
  std::vector<std::string> sounds, notices;
  struct Coloured {
    std::string text;
    gantrel::Colour top, bottom, textColour;
  };
  std::vector<Coloured> colouredNotices;
  std::vector<uint32_t> problems;
  std::vector<uint32_t> resultsShown;
  size_t results = 0;
  std::set<std::string> installed;  // KUID texts
  std::set<std::string> archivedKUIDs;
  std::map<std::string, std::vector<KUID>> packages;  // file -> what it installs
  struct Archive {
    std::vector<KUID> holds;
    bool declined = false;
  };
  std::vector<std::unique_ptr<KELArchiveIndex>> indices;
  std::map<KELArchiveIndex*, Archive> archives;
  std::vector<KELArchiveIndex*> extracted;
  int removeCompleted = 0;
  int bannerCacheDeletes = 0;
  std::vector<std::string> refreshed;

  static std::string Text(const KUID& k) { return k.GetString().Text(); }
  void PlaySound(const char* e) override { sounds.push_back(e); }
  void Notify(const std::string& t) override { notices.push_back(t); }
  void NotifyColours(const std::string& t, gantrel::Colour a, gantrel::Colour b, gantrel::Colour c) override {
    colouredNotices.push_back({t, a, b, c});
  }
  // The panel list's reports of rows it cannot download.
  void SetUserNotify(const std::string& t) override { notices.push_back(t); }
  void SetUserNotifyColours(const std::string& t, gantrel::Colour a, gantrel::Colour b, gantrel::Colour c) override {
    colouredNotices.push_back({t, a, b, c});
  }
  void ConnectionProblem(uint32_t id) override {
    sounds.push_back("Connection Error");
    problems.push_back(id);
  }
  void ClearResults() override { results = 0; }
  void ShowResultsLog(ResultsLog& log) override { results += log.GetEntryCount(); }
  size_t ResultsCount() override { return results; }
  void ShowResults(uint32_t id) override { resultsShown.push_back(id); }
  void RefreshInMainView(const std::vector<KUID>& kuids) override {
    for (const KUID& k : kuids) refreshed.push_back(Text(k));
  }
  // The panel list's window: its selection and the rows its list-changed messages named.
  std::vector<int> selected;
  std::vector<intptr_t> listChangedRows;
  std::vector<int> SelectedRows() const override { return selected; }
  void ClearSelection() override { selected.clear(); }
  void NotifyPanel(uint32_t m, intptr_t row) override {
    if (m == gantrel::WM_PANEL_LIST_CHANGED) listChangedRows.push_back(row);
  }
  int32_t InstallPackage(const std::string& path, ResultsLog& log, std::vector<KUID>& done) override {
    auto found = packages.find(path);
    if (found == packages.end()) {
      // A file that says "package <kuid>" installs that asset.
      std::ifstream in(path, std::ios::binary);
      std::string word, kuid;
      if (in >> word >> kuid && word == "package") {
        installed.insert(Text(KUID(kuid.c_str())));
        done.push_back(KUID(kuid.c_str()));
        return 1;
      }
    }
    if (found == packages.end() || found->second.empty()) {
      log.AddResult(0, ObjectRef(), "Not a package");
      return 0;
    }
    for (const KUID& k : found->second) {
      installed.insert(Text(k));
      done.push_back(k);
    }
    return static_cast<int32_t>(found->second.size());
  }
  bool IsAssetInstalled(const KUID& k) override { return installed.count(Text(k)) > 0; }
  // The fills made under the list lock: the database's lock is never taken under the list's.
  int fillsUnderListLock = 0;
  // As the database's fill: a new row of the asset, ticked.
  void Fill(gantrel::CContentLabelItem& row, const KUID& k) override {
    if (gantrel::AssetListLock::HeldByThisThread()) ++fillsUnderListLock;
    row.kuid = k;
    row.info.status = static_cast<uint8_t>((installed.count(Text(k)) ? 0x08 : 0) | (archivedKUIDs.count(Text(k)) ? 0x80 : 0));
    row.Checked = true;
  }
  int MiscSetting(const char* name, int def) override {
    return std::string(name) == "RemoveCompleted" ? removeCompleted : def;
  }
  void DeleteBannerCache() override { ++bannerCacheDeletes; }
  std::vector<double> speedSamples;  // what the main window's speed bar was handed
  void AddSpeedSample(double rate) override { speedSamples.push_back(rate); }
  KELArchiveIndex* AddArchive(std::vector<KUID> holds, bool declined = false) {
    indices.push_back(std::make_unique<KELArchiveIndex>());
    archives[indices.back().get()] = {std::move(holds), declined};
    return indices.back().get();
  }
  // Greedy: the archive holding most of what is wanted first.
  std::vector<KELArchiveIndex*> ChooseArchives(std::vector<KUID>& wanted) override {
    std::vector<KELArchiveIndex*> chosen;
    for (;;) {
      KELArchiveIndex* best = nullptr;
      size_t bestCount = 0;
      for (auto& index : indices) {
        size_t n = 0;
        for (const KUID& k : wanted)
          for (const KUID& h : archives[index.get()].holds) n += h == k;
        if (n > bestCount) {
          best = index.get();
          bestCount = n;
        }
      }
      if (!best) return chosen;
      chosen.push_back(best);
      std::vector<KUID> left;
      for (const KUID& k : wanted) {
        bool held = false;
        for (const KUID& h : archives[best].holds) held = held || h == k;
        if (!held) left.push_back(k);
      }
      wanted = left;
    }
  }
  // Runs as each extraction begins (where an archive's chooser would run the window's events).
  std::function<void()> onExtract;
  bool ExtractFromArchive(KELArchiveIndex& index, std::vector<KUID>& wanted) override {
    if (onExtract) onExtract();
    extracted.push_back(&index);
    if (archives[&index].declined) return false;
    std::vector<KUID> left;
    for (const KUID& k : wanted) {
      bool held = false;
      for (const KUID& h : archives[&index].holds) held = held || h == k;
      if (held) installed.insert(Text(k));
      else left.push_back(k);
    }
    wanted = left;
    return true;
  }
};

}  // namespace gantrel_test
