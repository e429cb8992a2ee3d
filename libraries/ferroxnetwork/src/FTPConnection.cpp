/*
 * Speaks the client side of FTP over an inherited control connection and downloads one remote file
 * at a time into a local file. Each command is sent as a text line and its reply is read into the
 * shared m_replyLine, so a reply has to be parsed before the next one is awaited. Get opens a
 * second, passive data channel for the file's bytes, while the control channel carries the
 * commands and the final confirmation. The pointer to that data channel is changed under m_lock,
 * which lets Abort close it from another thread.
 */
#include "FTPConnection.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "LocalFile.h"
#include "NetworkLog.h"
#include "brov/base/SyncLock.h"
#include "text/TextCompare.h"

namespace {

// One read of the data channel: what has arrived, up to 64 KiB (fewer calls than 16 KiB pieces
// on a fast channel; progress still counts every read).
constexpr int kDataPiece = 64 * 1024;

// The size after a reply's code: 1 read, 0 no number, -1 a number beyond 32 bits.
int ParseSizeText(const char* line, uint32_t& size) {
  // Skips the three code digits and their separator; "213 1048576" gives 1048576. The size is
  // written only when 1 is returned.
  if (std::strlen(line) < 4) return 0;
  const char* p = line + 4;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return 0;
  uint64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    // Tested after every digit, so the 64-bit value cannot overflow however many digits the line
    // holds.
    if (value > UINT32_MAX) return -1;
  }
  size = static_cast<uint32_t>(value);
  return 1;
}

// The separator tells the two reply forms apart: "226 " ends a reply, "226-" opens one of several
// lines.
bool StartsWithCode(const char* line, int code, char separator) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%d%c", code, separator);
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

FTPConnection::~FTPConnection() { DestroyDataTransport(); }

void FTPConnection::Abort() {
  NetConnection::Abort();
  Brov::SyncLock guard(&m_lock);
  // Closes without deleting, since Get may still be using the object; DestroyDataTransport frees
  // it later.
  if (m_dataTransport) m_dataTransport->Close();
}

// Deleting and clearing under one lock keeps Abort from closing a freed transport. A repeated call
// deletes null, which does nothing.
void FTPConnection::DestroyDataTransport() {
  Brov::SyncLock guard(&m_lock);
  delete m_dataTransport;
  m_dataTransport = nullptr;
}

// Returns the code that matched, or 0 for a failed read or another code. After a multi-line reply,
// m_replyLine holds its last line, and that is the one callers parse.
int FTPConnection::ExpectOneOf(int first, int second) {
  if (!ReadLine(m_replyLine, kReplyLineSize)) {
    NetworkLog("FTPConnection::Expect> - FTP control connection failed\n");
    return 0;
  }
  for (int code : {first, second}) {
    // A code of 0 marks an unused slot, as ExpectCode passes it.
    if (code <= 0) continue;
    if (StartsWithCode(m_replyLine, code, ' ')) return code;
    if (StartsWithCode(m_replyLine, code, '-')) {
      // A multi-line reply ends with the line that has the code and a blank; one that never
      // ends fails once it passes the caps of a reply head.
      HeadLimit limit(*this);
      // Counts the opening line, which was read before the limit existed.
      limit.Count();
      for (;;) {
        if (!ReadLine(m_replyLine, kReplyLineSize) || !limit.Count()) {
          NetworkLog("FTPConnection::Expect> - FTP control connection failed\n");
          return 0;
        }
        if (StartsWithCode(m_replyLine, code, ' ')) return code;
      }
    }
  }
  return 0;
}

bool FTPConnection::ExpectCode(int code) { return ExpectOneOf(code, 0) == code; }

// Takes exactly one line, so unlike ExpectOneOf it does not read on through a multi-line reply.
bool FTPConnection::Expect(const char* pattern) {
  if (!ReadLine(m_replyLine, kReplyLineSize)) {
    NetworkLog("FTPConnection::Expect> - FTP control connection failed\n");
    return false;
  }
  return WildcardCompare(m_replyLine, pattern, true);
}

bool FTPConnection::Login(const char* user, const char* password) {
  // The user command goes out before the greeting is read; the replies still arrive in order, 220
  // first and then 331.
  if (!Send("user %s\r\n", user ? user : "")) return false;
  if (!ExpectCode(220)) {
    NetworkLog("FTPConnection::Login> - FTP server did not send greeting\n");
    return false;
  }
  if (!ExpectCode(331)) {
    NetworkLog("FTPConnection::Login> - FTP server did not request password\n");
    return false;
  }
  if (!Send("pass %s\r\n", password ? password : "") || !ExpectCode(230)) {
    NetworkLog("FTPConnection::Login> - FTP server did not accept login\n");
    return false;
  }
  return true;
}

bool FTPConnection::ParsePasv(uint16_t& port) {
  port = 0;
  if (std::strlen(m_replyLine) < 4) return false;
  const char* p = m_replyLine + 4;
  while (*p && (*p < '0' || *p > '9')) ++p;
  // Steps over the four host numbers, leaving p just after the fourth comma; only the port is
  // taken from the reply.
  for (int commas = 0; commas < 4; ++p) {
    if (!*p) return false;
    if (*p == ',') ++commas;
  }
  int high = 0;
  int low = 0;
  if (std::sscanf(p, "%3d,%3d", &high, &low) != 2) return false;
  // The port comes as two bytes, high first: "19,137" gives 19 * 256 + 137 = 5001.
  port = static_cast<uint16_t>(((high & 0xFF) << 8) | (low & 0xFF));
  return port != 0;
}

bool FTPConnection::ParseSize(uint32_t& size) { return ParseSizeText(m_replyLine, size) == 1; }

bool FTPConnection::IsAlive() {
  // An unexpected reply counts as dead just like a failed send, and nothing here clears the flag
  // again.
  if (!Send("PWD\r\n") || !ExpectCode(257)) m_dead = true;
  return !m_dead;
}

bool FTPConnection::Quit() { return Send("quit\r\n"); }

bool FTPConnection::Get(const char* remotePath, const char* localPath, uint32_t offset) {
  NetworkLog("FTPConnection::Get> Starting FTP Download of %s to %s from %u bytes.", remotePath,
             localPath, offset);
  // Counting starts at the offset, so progress and the comparison with the full size include the
  // bytes from an earlier attempt.
  m_bytesReceived.store(offset);
  m_totalSize.store(0);
  // A line break in the path would end the command early and send the rest as a command of its
  // own.
  if (!m_transport || !remotePath || std::strpbrk(remotePath, "\r\n")) {
    NetworkLog("FTPConnection::Get> - Connection failed\n");
    return false;
  }
  const int file = OpenLocalFile(localPath, offset != 0);
  if (file < 0) {
    NetworkLog("FTPConnection::Get> - Unable to open output file for writing\n");
    return false;
  }
  // Every break leads to the shared cleanup below, with ok still false unless it was set first.
  bool ok = false;
  do {
    // Three commands are sent at once to save round trips; their replies must be read in the same
    // order: 200, 227, 213.
    if (!Send("type i\r\n") || !Send("pasv\r\n") || !Send("size %s\r\n", remotePath)) {
      NetworkLog("FTPConnection::Get> - Connection failed\n");
      break;
    }
    if (!ExpectCode(200)) {
      NetworkLog("FTPConnection::Get> - FTP server did not allow binary mode\n");
      break;
    }
    if (!ExpectCode(227)) {
      NetworkLog("FTPConnection::Get> - FTP server did not allow passive mode\n");
      break;
    }
    uint16_t port = 0;
    // Must come before the size reply is read, because that overwrites m_replyLine.
    if (!ParsePasv(port)) {
      NetworkLog("FTPConnection::Get> - Unable to make sense of FTP PASV reply\n");
      break;
    }
    {
      // Opened before the lock is taken, so Abort need not wait for the connection attempt.
      NetTransport* data = m_transport->OpenSecondary(port);
      Brov::SyncLock guard(&m_lock);
      m_dataTransport = data;
    }
    if (!m_dataTransport || m_dataTransport->GetError() != NetTransport::kErrorNone) {
      NetworkLog("FTPConnection::Get> - Connection failed\n");
      break;
    }
    // Without a size the data channel is read to its end.
    uint32_t size = 0;
    bool sized = false;
    // A refused size command is not fatal: the download goes on unsized as long as the control
    // channel has no error.
    if (ExpectCode(213)) {
      const int parsed = ParseSizeText(m_replyLine, size);
      if (parsed < 0) {
        NetworkLog("FTPConnection::Get> - FTP server did not provide information for the file\n");
        break;
      }
      sized = parsed == 1;
    } else if (m_transport->GetError() != NetTransport::kErrorNone) {
      NetworkLog("FTPConnection::Get> - Connection failed\n");
      break;
    }
    if (sized) {
      m_totalSize.store(size);
      // Nothing is left to fetch, which counts as success; this also covers an empty remote file
      // with offset 0.
      if (offset >= size) {
        NetworkLog("FTPConnection::Get> - FTP early out (startpoint=%u, filesize=%u)", offset, size);
        ok = true;
        break;
      }
    }
    if (offset != 0 && (!Send("rest %u\r\n", offset) || !ExpectCode(350))) {
      NetworkLog("FTPConnection::Get> - FTP server failed resume request\n");
      break;
    }
    // A server whose data channel is already open answers 125 in place of 150.
    if (!Send("retr %s\r\n", remotePath) || ExpectOneOf(150, 125) == 0) {
      NetworkLog("FTPConnection::Get> - FTP server did not send file\n");
      break;
    }
    const auto buffer = std::make_unique_for_overwrite<char[]>(kDataPiece);
    bool complete = true;
    for (;;) {
      const uint32_t received = m_bytesReceived.load();
      int want = kDataPiece;
      if (sized) {
        if (received >= size) break;
        // Never asks for bytes past the size: 100000 bytes from offset 0 take at most 65536 and
        // then 34464. Short reads just lead to more rounds.
        if (size - received < static_cast<uint32_t>(want)) want = static_cast<int>(size - received);
      }
      const int got = m_dataTransport->Read(buffer.get(), want);
      if (got <= 0) {
        // Unsized transfers end when the server closes the data channel.
        complete = !sized && got == 0;
        break;
      }
      // Without a size, the 32-bit count could wrap; the transfer fails before the piece is
      // written.
      if (!sized && UINT32_MAX - received < static_cast<uint32_t>(got)) {
        complete = false;
        break;
      }
      if (!WriteLocalFile(file, buffer.get(), static_cast<size_t>(got))) {
        NetworkLog("FTPConnection::Get> - Unable to write to output file");
        complete = false;
        break;
      }
      // Advanced only after the write succeeded, so the count never runs ahead of the file.
      m_bytesReceived.fetch_add(static_cast<uint32_t>(got));
    }
    if (!complete) {
      NetworkLog("FTPConnection::Get> - FTP download failed\n");
      break;
    }
    // A sized transfer stops at its last byte without seeing the channel's end, so it is closed
    // here before waiting for 226.
    DestroyDataTransport();
    if (!ExpectCode(226)) {
      NetworkLog("FTPConnection::Get> - FTP download failed\n");
      break;
    }
    ok = true;
  } while (false);
  DestroyDataTransport();
  CloseLocalFile(file);
  return ok;
}
