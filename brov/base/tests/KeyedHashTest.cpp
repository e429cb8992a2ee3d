// The keyed hash of tables whose keys come from outside: the published values of the function
// it is built on, its word forms and stream against its byte form, and a key that differs
// between processes.
#include "brov/base/KeyedHash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Brov::KeyedHash;

std::vector<unsigned char> Counting(size_t n) {
  std::vector<unsigned char> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i);
  return bytes;
}

// The function's authors publish its values with two compression and four finishing rounds
// under the key 00 01 .. 0f for the messages 00 01 .. (n-1); the table's hash runs the same
// code with one and three.
TEST(KeyedHash, PublishedValuesOfTheFunction) {
  const KeyedHash::Key key{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
  const struct {
    size_t length;
    uint64_t value;
  } cases[] = {
      {0, 0x726fdb47dd0e0e31ull},  {1, 0x74f839c593dc67fdull}, {2, 0x0d6c8009d9a94f5aull},
      {3, 0x85676696d7fb7e2dull},  {63, 0x958a324ceb064572ull},
  };
  for (const auto& c : cases) {
    const std::vector<unsigned char> message = Counting(c.length);
    EXPECT_EQ(KeyedHash::BytesUnder(key, message.data(), message.size(), 2, 4), c.value) << c.length << " bytes";
  }
}

TEST(KeyedHash, WordFormsAndStreamEqualTheByteForm) {
  std::mt19937_64 random(7);
  for (int round = 0; round < 200; ++round) {
    const uint64_t a = random(), b = random();
    unsigned char bytes[16];
    for (int i = 0; i < 8; ++i) {
      bytes[i] = static_cast<unsigned char>(a >> (8 * i));
      bytes[8 + i] = static_cast<unsigned char>(b >> (8 * i));
    }
    ASSERT_EQ(KeyedHash::Word(a), KeyedHash::Bytes(bytes, 8));
    ASSERT_EQ(KeyedHash::WordAndHalf(a, static_cast<uint32_t>(b)), KeyedHash::Bytes(bytes, 12));
    ASSERT_EQ(KeyedHash::Words(a, b), KeyedHash::Bytes(bytes, 16));
  }
  // Texts of every length up to three words, fed in pieces of every size.
  const std::vector<unsigned char> text = Counting(25);
  for (size_t length = 0; length <= text.size(); ++length) {
    for (size_t piece = 1; piece <= 9; ++piece) {
      KeyedHash::Stream stream;
      for (size_t at = 0; at < length; at += piece) stream.Add(text.data() + at, std::min(piece, length - at));
      ASSERT_EQ(stream.Finish(), KeyedHash::Bytes(text.data(), length)) << length << " in pieces of " << piece;
    }
  }
}

TEST(KeyedHash, FoldedTextIgnoresOnlyAsciiCapitals) {
  const std::string a = "Trains/Locomotive-CAB.im", b = "trains/locomotive-cab.IM";
  EXPECT_EQ(KeyedHash::FoldedText(a.data(), a.size()), KeyedHash::FoldedText(b.data(), b.size()));
  EXPECT_EQ(KeyedHash::FoldedText(b.data(), b.size()), KeyedHash::Bytes("trains/locomotive-cab.im", 24));
  const std::string c = "\xC4", d = "\xE4", e = "[", f = "{";  // no folding beyond ASCII letters
  EXPECT_NE(KeyedHash::FoldedText(c.data(), 1), KeyedHash::FoldedText(d.data(), 1));
  EXPECT_NE(KeyedHash::FoldedText(e.data(), 1), KeyedHash::FoldedText(f.data(), 1));
}

// Keys that differ only in the bits a fixed mix would drop still land apart, and the low bits
// (which pick a slot) of a run of neighbouring numbers are spread evenly.
TEST(KeyedHash, NeighbouringKeysSpreadOverTheSlots) {
  constexpr int kSlots = 1024, kKeys = 64 * kSlots;
  std::vector<int> load(kSlots);
  for (uint64_t k = 0; k < kKeys; ++k) ++load[KeyedHash::Word(k << 40) & (kSlots - 1)];
  const int largest = *std::max_element(load.begin(), load.end());
  EXPECT_LT(largest, 128) << "a slot took " << largest << " of " << kKeys << " keys (64 on average)";
}

// The three-number form (a KUID's) against the patterns a chooser of keys would try on a fixed
// multiply: neighbouring content ids, content ids apart by a power of two (which a plain product
// leaves equal in the low bits), and the numbers moved between fields.
TEST(KeyedHash, TriplesOfNumbersSpreadOverTheSlots) {
  constexpr uint32_t kSlots = 1024, kKeys = 64 * kSlots;
  struct Pattern {
    const char* name;
    uint32_t (*user)(uint32_t), (*content)(uint32_t), (*version)(uint32_t);
  };
  const Pattern patterns[] = {
      {"neighbouring content ids", [](uint32_t) { return 4093u; }, [](uint32_t k) { return k; },
       [](uint32_t) { return 0u; }},
      {"content ids apart by 2^16", [](uint32_t) { return 7u; }, [](uint32_t k) { return k << 16; },
       [](uint32_t) { return 1u; }},
      {"user ids apart by 2^20", [](uint32_t k) { return k << 20; }, [](uint32_t k) { return k >> 12; },
       [](uint32_t) { return 0u; }},
      {"one number in every field", [](uint32_t k) { return k; }, [](uint32_t k) { return k; },
       [](uint32_t k) { return k; }},
  };
  for (const Pattern& p : patterns) {
    std::vector<int> load(kSlots);
    std::set<uint64_t> distinct;
    for (uint32_t k = 0; k < kKeys; ++k) {
      const uint64_t h = KeyedHash::Numbers(p.user(k), p.content(k), p.version(k));
      ++load[h & (kSlots - 1)];
      distinct.insert(h);
    }
    const int largest = *std::max_element(load.begin(), load.end());
    EXPECT_LT(largest, 128) << p.name << ": a slot took " << largest << " of " << kKeys << " keys (64 on average)";
    EXPECT_EQ(distinct.size(), kKeys) << p.name;
  }
}

// A child process prints the hash of a probe text and of a probe triple; two children must
// disagree on each (and agree with nobody's fixed key).
TEST(KeyedHash, EachProcessDrawsItsOwnKey) {
  if (const char* out = std::getenv("BROV_KEYED_HASH_PROBE")) {
    std::ofstream(out) << KeyedHash::Bytes("probe", 5) << " " << KeyedHash::Numbers(1, 2, 3) << "\n";
    return;
  }
  std::set<std::string> seen, seenNumbers;
  for (int child = 0; child < 2; ++child) {
    char path[] = "/tmp/keyed-hash-probe-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::vector<std::string> env;
    // The child runs the framework too: it must not take over the parent's premature-exit file.
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "TEST_PREMATURE_EXIT_FILE=", 25) != 0) env.emplace_back(*e);
    env.push_back(std::string("BROV_KEYED_HASH_PROBE=") + path);
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=KeyedHash.EachProcessDrawsItsOwnKey";
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &quiet, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string value, numbers;
    std::ifstream(path) >> value >> numbers;
    std::remove(path);
    ASSERT_FALSE(value.empty());
    ASSERT_FALSE(numbers.empty());
    seen.insert(value);
    seenNumbers.insert(numbers);
  }
  seen.insert(std::to_string(KeyedHash::Bytes("probe", 5)));
  seenNumbers.insert(std::to_string(KeyedHash::Numbers(1, 2, 3)));
  EXPECT_EQ(seen.size(), 3u) << "two processes hashed a text alike";
  EXPECT_EQ(seenNumbers.size(), 3u) << "two processes hashed three numbers alike";
}

}  // namespace
