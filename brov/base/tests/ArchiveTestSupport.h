/*
 * Builds archive files byte by byte in memory and gives each test a scratch folder to put them in.
 * A test fills an ArchiveBuilder, writes its bytes with Put, and then reads or changes files
 * through Brov::File with ReadAll and Write, or looks at the raw bytes with Get and the folder
 * with Listing. The fixture picks a substitution name for the process but does not register it: a
 * test does that itself, and TearDown removes the name if it is still there. Numbers go into the
 * archive low byte first, whatever the host's byte order.
 */
#pragma once
// Shared pieces of the substitution, archive and search tests: a folder per test and process,
// and a byte-by-byte builder of archive files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "brov/base/Exception.h"
#include "brov/base/files/File.h"
#include "brov/base/PString.h"
#include "TempFolder.h"

namespace archive_test {

using Bytes = std::vector<uint8_t>;

// Low byte first: 0x102 is appended as 02 01 00 00.
inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutTag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}
// The inverse of Put32. The four reads are unchecked, so at + 3 must lie inside b.
inline uint32_t Get32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) | (static_cast<uint32_t>(b[at + 2]) << 16) |
         (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The 288-byte entry record.
inline Bytes Record(const std::string& name, uint32_t size, uint32_t stored, uint32_t crc, uint16_t attrib) {
  Bytes r(288, 0);
  // A shorter name is followed by zeros from the fill above. One of 260 bytes or more is cut there
  // and has no closing zero.
  std::memcpy(r.data(), name.data(), std::min<size_t>(name.size(), 260));
  Bytes tail;
  Put32(tail, size);
  Put32(tail, stored);
  Put32(tail, crc);
  Put32(tail, 0);
  Put32(tail, 0);
  Put32(tail, 0);
  // The six words take bytes 260 to 283, so the two attribute bytes follow at 284 and bytes 286
  // and 287 stay zero.
  std::copy(tail.begin(), tail.end(), r.begin() + 260);
  r[284] = static_cast<uint8_t>(attrib);
  r[285] = static_cast<uint8_t>(attrib >> 8);
  return r;
}

// Builds an archive block by block; Index() appends an index of the live entries so far.
class ArchiveBuilder {
 public:
  // The 32 counts the bytes after the size field itself: the two tags and the size take 12, and 12
  // + 32 is the 44 the header is padded to. Count and index offset stay zero until SetIndex fills
  // them in.
  explicit ArchiveBuilder(uint32_t version = 0x102) {
    PutTag(bytes, "ARCH");
    PutTag(bytes, "INFO");
    Put32(bytes, 32);
    Put32(bytes, 0x41524330);
    Put32(bytes, version);
    Put32(bytes, 0);  // count
    Put32(bytes, 0);  // index offset
    bytes.resize(44, 0);
  }
  // Appends an entry block; answers its data offset.
  uint32_t Entry(const std::string& name, const Bytes& stored, uint32_t size, uint16_t attrib = 0, uint32_t crc = 0,
                 const char* tag = "FIL ") {
    PutTag(bytes, tag);
    // The block's size leaves out its own eight bytes of tag and size: five stored bytes give 293.
    Put32(bytes, 288 + static_cast<uint32_t>(stored.size()));
    Bytes r = Record(name, size, static_cast<uint32_t>(stored.size()), crc, attrib);
    bytes.insert(bytes.end(), r.begin(), r.end());
    const uint32_t at = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    // Only "FIL " blocks are remembered for the index. A block under another tag stays in the
    // bytes, but Index() passes it over.
    if (std::strcmp(tag, "FIL ") == 0) live.push_back({at, static_cast<uint32_t>(stored.size()), r});
    return at;
  }
  uint32_t Plain(const std::string& name, const std::string& data) { return Entry(name, B(data), static_cast<uint32_t>(data.size())); }
  uint32_t Index() {
    const uint32_t at = static_cast<uint32_t>(bytes.size());
    PutTag(bytes, "IDX ");
    // 296 is one index item: the data offset, the stored size and a copy of the 288-byte record.
    Put32(bytes, static_cast<uint32_t>(live.size() * 296));
    for (const auto& e : live) {
      Put32(bytes, e.offset);
      Put32(bytes, e.stored);
      bytes.insert(bytes.end(), e.record.begin(), e.record.end());
    }
    SetIndex(static_cast<uint32_t>(live.size()), at);
    return at;
  }
  // Overwrites header bytes 20 to 27 in place, count first. Index() calls it last, so after a
  // second Index() the header points at the newer one.
  void SetIndex(uint32_t count, uint32_t offset) {
    Bytes v;
    Put32(v, count);
    Put32(v, offset);
    std::copy(v.begin(), v.end(), bytes.begin() + 20);
  }
  struct Live {
    uint32_t offset, stored;
    Bytes record;
  };
  std::vector<Live> live;
  Bytes bytes;
};

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<testsupport::TempFolder>("arch");
    ASSERT_TRUE(folder_->Valid());
    dir = folder_->Path() + "/";
    // The process number keeps test processes running side by side from using the same name:
    // process 4711 gets "s4711".
    name = Brov::PString(("s" + std::to_string(::getpid())).c_str());
  }
  void TearDown() override {
    // The lookup needs the colon form, the removal the bare name. It comes before the folder
    // object is released.
    if (Brov::File::FindSubst(Prefix().c_str())) Brov::File::Subst(name, nullptr, false);
    folder_.reset();
  }
  // P gives the real path on disk, N the same file name behind the substitution prefix.
  std::string P(const std::string& n) const { return dir + n; }
  std::string Prefix() const { return std::string(name.Text()) + ":"; }
  std::string N(const std::string& n) const { return Prefix() + n; }
  void Put(const std::string& n, const Bytes& b) {
    std::ofstream out(P(n), std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  Bytes Get(const std::string& n) const {
    std::ifstream in(P(n), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Everything a file opened through the path delivers; "<fail>" when it does not open.
  static std::string ReadAll(const std::string& path, uint32_t mode = 0x10) {
    Brov::File f;
    if (f.Open(path.c_str(), mode).Failed()) return "<fail>";
    std::string out;
    char buf[4096];
    for (;;) {
      // A short read ends the loop, so a file of exactly 4096 bytes takes a second read that
      // delivers nothing.
      uint32_t n = f.Read(buf, sizeof buf, 1);
      out.append(buf, n);
      if (n < sizeof buf) break;
    }
    return out;
  }
  // The result tells whether the file opened. With empty data the file is still opened and closed,
  // only the write is left out.
  static bool Write(const std::string& path, const std::string& data, uint32_t mode = 0x101) {
    Brov::File f;
    if (f.Open(path.c_str(), mode).Failed()) return false;
    if (!data.empty()) f.Write(data.data(), 1, static_cast<uint32_t>(data.size()));
    f.Close();
    return true;
  }
  std::vector<std::string> Listing() const {
    std::vector<std::string> out;
    // The option -A includes hidden names but not "." and "..", so leftover files with a leading
    // dot are listed too.
    std::string cmd = "ls -A '" + dir + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    char line[512];
    while (p && std::fgets(line, sizeof line, p)) {
      std::string s(line);
      if (!s.empty() && s.back() == '\n') s.pop_back();
      out.push_back(s);
    }
    if (p) ::pclose(p);
    return out;
  }
  // Only FileEx is turned into its reason; an exception of another type passes through to the
  // test.
  template <typename F>
  static std::string Reason(F&& f) {
    try {
      f();
    } catch (const Brov::FileEx& e) {
      return e.GetReason();
    }
    return "<no exception>";
  }

  std::unique_ptr<testsupport::TempFolder> folder_;
  std::string dir;
  Brov::PString name;
};

}  // namespace archive_test
