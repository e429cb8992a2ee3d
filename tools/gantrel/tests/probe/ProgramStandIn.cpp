// Stands in for the programs the frame starts (the simulator, the maker's tools, the opener, a
// script editor). Its own options come first: "--record=FILE" (where to write what it got),
// "--copy=DIR" (files to copy into the folder of its "-out=" argument), "--delay-ms=N" (time to
// wait before it ends). Everything after them is what the frame started: it writes one line per
// argument ("arg=..."), its working folder ("cwd=...") and the files of its "-new=" or "-open="
// folder ("file=...", sorted), replacing the record file only when it is complete.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::string record, copyFrom;
  int delayMs = 0;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--record=", 0) == 0) record = a.substr(9);
    else if (a.rfind("--copy=", 0) == 0) copyFrom = a.substr(7);
    else if (a.rfind("--delay-ms=", 0) == 0) delayMs = std::stoi(a.substr(11));
    else break;
  }
  std::vector<std::string> args(argv + i, argv + argc);
  std::string lines;
  for (const std::string& a : args) lines += "arg=" + a + "\n";
  std::error_code ec;
  lines += "cwd=" + fs::current_path(ec).string() + "\n";
  std::string out;
  for (const std::string& a : args) {
    std::string folder;
    if (a.rfind("-new=", 0) == 0) folder = a.substr(5);
    if (a.rfind("-open=", 0) == 0) folder = a.substr(6);
    if (a.rfind("-out=", 0) == 0) out = a.substr(5);
    if (folder.empty()) continue;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) lines += "file=" + n + "\n";
  }
  if (!copyFrom.empty() && !out.empty())
    for (const auto& e : fs::directory_iterator(copyFrom, ec))
      fs::copy_file(e.path(), fs::path(out) / e.path().filename(), fs::copy_options::overwrite_existing, ec);
  if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  if (!record.empty()) {
    const std::string temp = record + ".part";
    std::ofstream(temp) << lines;
    fs::rename(temp, record, ec);
  }
  return 0;
}
