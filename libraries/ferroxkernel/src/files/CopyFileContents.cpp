/*
 * Copies a file to a path that must not exist yet, by way of a temporary file that is renamed once
 * it is complete. The target path therefore does not show a half-written copy. Failures after the
 * temporary is created, whether a short read, an exception or a failed rename, lead to the same
 * cleanup and a false result.
 */
#include <unistd.h>

#include <atomic>
#include <string>

#include "brov/base/Alloc.h"
#include "brov/base/Exception.h"
#include "files/RootPath.h"
#include "files/TFile.h"
#include "log/FerroxLog.h"

namespace {
// Copies move at most this much at a time.
constexpr uint32_t kCopyPiece = 16u * 1024 * 1024;
// Reading, and creating only a file that does not exist yet.
constexpr uint32_t kModeRead = 16;
constexpr uint32_t kModeCreateNew = 769;

// The process id keeps temporary names apart between processes, and this counter between threads
// and attempts.
std::atomic<uint32_t> gCopyCounter{0};

bool Exists(const Brov::PString& subst, const char* path) {
  Brov::PString name(subst);
  return !Brov::File::Exists(name, path).Failed();
}
}  // namespace

bool CopyFileContents(const Brov::PString& sourceSubst, const char* sourcePath, const Brov::PString& targetSubst,
                      const char* targetPath) {
  if (!sourcePath || !targetPath || !*targetPath) return false;
  if (Exists(targetSubst, targetPath)) return false;
  TFile source;
  source.OpenWithBase(sourceSubst, sourcePath, kModeRead);
  if (!source.IsOpen()) return false;

  // The copy goes to a new file beside the target, created exclusively.
  std::string temporary;
  TFile target;
  // A name already taken makes the exclusive open fail; the next attempt has a new number, up to
  // 100 tries.
  for (int attempt = 0; attempt < 100 && !target.IsOpen(); ++attempt) {
    temporary = std::string(targetPath) + ".copy" + std::to_string(getpid()) + "_" + std::to_string(++gCopyCounter);
    target.OpenWithBase(targetSubst, temporary.c_str(), kModeCreateNew);
  }
  if (!target.IsOpen()) return false;

  bool complete = false;
  uint8_t* piece = nullptr;
  try {
    const uint32_t length = source.GetLength();
    const uint32_t pieceSize = length < kCopyPiece ? length : kCopyPiece;
    // An empty source still needs a non-null buffer to count as complete, so one byte is
    // requested. The loop is then skipped and an empty file is renamed.
    piece = static_cast<uint8_t*>(Brov::Alloc::New(pieceSize ? pieceSize : 1));
    if (piece) {
      uint32_t left = length;
      complete = true;
      while (left > 0) {
        // A file of 40 MB moves as pieces of 16, 16 and 8 MB.
        const uint32_t n = left < pieceSize ? left : pieceSize;
        if (source.Read(piece, n) != n) {
          complete = false;
          break;
        }
        target.Write(piece, n);
        left -= n;
      }
    }
    source.Close();
    // Closing inside the try makes an exception from it count as a failed copy, and the file is
    // closed before it is renamed.
    target.Close();
  } catch (const Brov::Exception& e) {
    FerroxLog("CopyFileContents> copy of '%s' failed: %s", sourcePath, e.GetReason());
    complete = false;
    try {
      // A second failure is swallowed so that the buffer is still released and the temporary
      // removed.
      target.Close();
    } catch (const Brov::Exception&) {
    }
  }
  Brov::Alloc::Delete(piece);
  if (complete && Brov::File::Rename(targetSubst, temporary.c_str(), targetPath)) return true;
  Brov::File::Unlink(targetSubst, temporary.c_str());
  return false;
}
