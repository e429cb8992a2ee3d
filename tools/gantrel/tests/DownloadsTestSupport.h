#pragma once
// Stand-ins for the downloads panel's tests: scripted transfers (each address answers a file,
// an error or keeps running), the panel workers' host and the queue's window and services, all
// recording what they were asked; and small JPEG files made with the JPEG library.
#include <jpeglib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "DownloadQueue.h"
#include "PanelAssetLookups.h"
#include "PanelWorkerHost.h"
#include "Transfers.h"
#include "URI.h"

namespace gantrel_test {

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
    uint32_t GetBytesReceived() override { return answer.bytes; }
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

}  // namespace gantrel_test
