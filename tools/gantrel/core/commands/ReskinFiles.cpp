/*
 * Provides the file handling below a reskin run: making and removing its work folder, copying
 * plain files and trees, and reading the KUID texts from "skin.dat". Skin texts found there can be
 * passed through a fixed table that maps old numbers to new ones. The copy functions open files
 * without following links and report failure by their result, leaving a partly written destination
 * for the caller to remove. The folder from MakeWorkFolder belongs to the caller, who ends the run
 * with RemoveFolderTree.
 */
#include "ReskinFiles.h"
#include "platform/PathScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace gantrel {

namespace {

struct SkinEntry {
  int user;
  int content;
  int newContent;  // the new KUID's user is always -13
};

// Pairs of old and new content numbers for user -10. They follow no single formula, so each pair
// is written out: 194 gives 181000, but 195 gives 149000.
constexpr int kUser10Map[][2] = {
    {179, 148000}, {180, 154000}, {181, 155000}, {182, 157000}, {183, 158000}, {184, 159000},
    {185, 160000}, {186, 162000}, {187, 163000}, {188, 164000}, {189, 166000}, {190, 167000},
    {191, 174000}, {192, 176000}, {193, 180000}, {194, 181000}, {195, 149000}, {196, 150000},
    {197, 151000}, {198, 152000}, {199, 153000}, {200, 156000}, {201, 161000}, {202, 165000},
    {203, 168000}, {204, 169000}, {205, 170000}, {206, 171000}, {207, 172000}, {208, 173000},
    {209, 175000}, {210, 177000}, {211, 178000}, {212, 179000}};

std::vector<SkinEntry> SkinTable() {
  std::vector<SkinEntry> table;
  // These contents are multiplied by 1000, so 131 becomes 131000 and 147 becomes 147000. 1465
  // below is the exception with a factor of 100, and its 146500 falls between the results for 146
  // and 147.
  for (int c = 131; c <= 147; ++c) table.push_back({-13, c, c * 1000});
  for (int c : {182, 183}) table.push_back({-13, c, c * 1000});
  table.push_back({-13, 1465, 146500});
  // Contents 182 and 183 occur under both users with different results: -13:182 gives 182000,
  // -10:182 gives 157000. The user therefore has to be part of the key.
  for (const auto& m : kUser10Map) table.push_back({-10, m[0], m[1]});
  return table;
}

std::string KUIDText(int user, int content) {
  return "<KUID:" + std::to_string(user) + ":" + std::to_string(content) + ">";
}

constexpr size_t kSkinDatBytes = 59;
constexpr size_t kCopyBlock = 64 * 1024;

}  // namespace

// Compares the whole text, so a different spelling of the same KUID is returned unchanged. None of
// the new texts is itself a key, so a second pass changes nothing.
std::string ReplaceSkinKUIDText(const std::string& skin) {
  for (const SkinEntry& e : SkinTable())
    if (skin == KUIDText(e.user, e.content)) return KUIDText(-13, e.newContent);
  return skin;
}

std::vector<std::string> SkinReplacementKeys() {
  std::vector<std::string> keys;
  for (const SkinEntry& e : SkinTable()) keys.push_back(KUIDText(e.user, e.content));
  return keys;
}

SkinDatKUIDs ParseSkinDat(const std::string& bytes) {
  // A KUID text whose '>' lies beyond this limit counts as absent, even if the caller passes more
  // bytes.
  std::string head = bytes.substr(0, kSkinDatBytes);
  head = head.substr(0, head.find('\0'));
  std::string text;
  for (size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\r' && i + 1 < head.size() && head[i + 1] == '\n') {
      ++i;
      continue;
    }
    // Dropping breaks joins a text split over two lines: "<KUID:-10:", a line break and "195>"
    // read as "<KUID:-10:195>".
    if (head[i] == '\r' || head[i] == '\n' || head[i] == '\t') continue;
    text += head[i];
  }
  SkinDatKUIDs out;
  size_t at = 0;
  // The order of the targets matters: the first text found is the template, and the search for the
  // skin starts behind it. A lone text therefore always ends up in templateText.
  for (std::string* target : {&out.templateText, &out.skinText}) {
    const size_t open = text.find("<KUID:", at);
    if (open == std::string::npos) break;
    const size_t close = text.find('>', open);
    if (close == std::string::npos) break;
    *target = text.substr(open, close - open + 1);
    at = close + 1;
  }
  return out;
}

SkinDatKUIDs ReadSkinDat(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  char buffer[kSkinDatBytes];
  size_t got = 0;
  // read may deliver fewer bytes than asked for, so it is repeated until the buffer is full. The
  // end of the file or an error stops it, and what has arrived is parsed.
  while (got < sizeof buffer) {
    const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return ParseSkinDat(std::string(buffer, got));
}

std::string MakeWorkFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // mkdtemp overwrites the six X characters in place, which is why the pattern itself is returned
  // afterwards.
  std::string pattern = base + "/ZALXXXXXX";
  if (pattern.size() > kMaxEnginePath) return {};
  // mkdtemp makes the folder exclusively, mode 0700.
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

void RemoveFolderTree(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  // remove_all removes links themselves and never follows them.
  std::filesystem::remove_all(folder, ec);
}

bool IsSingleComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && platform::FindSeparator(name) == std::string::npos;
}

bool CopyPlainFile(const std::string& source, const std::string& destination) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  struct stat st {};
  // Checks the open descriptor, so the file tested is the file read. It must come before the
  // destination is opened, because that open empties an existing file.
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  std::vector<char> block(kCopyBlock);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    // write may take only part of a block: if 40000 of 65536 bytes went out, the next round writes
    // the remaining 25536 from offset 40000.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, block.data() + done, static_cast<size_t>(n - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  // Some write errors are reported only on close, so its result counts towards success too.
  if (::close(out) != 0) ok = false;
  return ok;
}

bool CopyPlainFolder(const std::string& source, const std::string& destination) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(source, ec);
  if (ec) return true;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!IsSingleComponent(name)) continue;
    const fs::path target = fs::path(destination) / name;
    if (target.string().size() > kMaxEnginePath) return false;
    std::error_code sec;
    // symlink_status describes the entry itself; plain status would describe a link's target, and
    // the test below would not see the link.
    const fs::file_status st = it->symlink_status(sec);
    if (sec || fs::is_symlink(st)) continue;
    if (fs::is_regular_file(st)) {
      if (!CopyPlainFile(it->path().string(), target.string())) return false;
    } else if (fs::is_directory(st) && name[0] != '.') {
      fs::create_directory(target, sec);
      // create_directory reports no error for a folder that already exists, so trees can merge.
      // The link test keeps the walk from writing through a link at that place.
      if (sec || fs::is_symlink(fs::symlink_status(target, sec))) return false;
      if (!CopyPlainFolder(it->path().string(), target.string())) return false;
    }
  }
  return true;
}

}  // namespace gantrel
