/*
 * Puts a Brov::File, owned or borrowed, behind the TStream read-ahead. The file's position runs
 * ahead of the logical one by Unread() bytes, which Tell and relative seeks subtract. Changing
 * files therefore goes with ResetReadAhead, and without a file reads return 0 and writes and seeks
 * do nothing.
 */
#include "files/TFile.h"

#include <atomic>
#include <memory>
#include <string>

#include "brov/base/Exception.h"
#include "log/KernelAssert.h"
#include "log/LogChannel.h"

namespace {
// Each kind of implausible seek is reported once per process.
std::atomic<bool> gReportedAbsolute{false};
std::atomic<bool> gReportedRelative{false};
}  // namespace

TFile::TFile(Brov::File* file, bool owned) : m_file(file), m_owned(owned) {}

TFile::TFile(const char* path, uint32_t mode, int encoding) { Open(path, mode, encoding); }

TFile::~TFile() {
  try {
    Close();
  } catch (const Brov::Exception&) {
    // A destructor cannot report; the file is released regardless.
  }
}

// Replaces the pointer without closing the file held before, so an owned one needs Close first.
void TFile::SetFile(Brov::File* file, bool owned) {
  m_file = file;
  m_owned = owned;
  ResetReadAhead();
}

// A failed open is not returned; callers find out through IsOpen.
void TFile::Open(const char* path, uint32_t mode, int encoding) {
  Close();
  m_file = new Brov::File;
  m_owned = true;
  ResetReadAhead();
  (void)m_file->Open(path, mode, encoding).Failed();
}

void TFile::OpenWithBase(const Brov::PString& base, const char* path, uint32_t mode, int encoding) {
  Close();
  m_file = new Brov::File;
  m_owned = true;
  ResetReadAhead();
  (void)m_file->Open(base, path, mode, encoding).Failed();
}

Brov::File* TFile::GetFile() {
  if (!m_file) {
#ifdef BROV_CHECKING
    Ferrox::LogChannelWrite("FerroxKernel", 1, "TFile::GetFile> m_file not initialised!");
#endif
    m_file = new Brov::File;
    m_owned = true;
  }
  return m_file;
}

void TFile::Close() {
  Brov::File* file = m_file;
  // Read before ResetReadAhead, which discards the count the seek below needs.
  const uint32_t unread = Unread();
  const bool owned = m_owned;
  m_file = nullptr;
  m_owned = false;
  ResetReadAhead();
  if (!file) return;
  if (owned) {
    // Closed before it goes, so that buffered bytes which did not land raise the file's
    // exception here instead of vanishing in its destructor; the file goes either way.
    std::unique_ptr<Brov::File> gone(file);
    gone->Close();
  } else if (unread && file->IsOpen()) {
    // A borrowed file goes back to its user at the logical position: at 4096 with 96 bytes unread,
    // it returns to 4000.
    file->Seek(-static_cast<long>(unread), Brov::FileSeekCurrent);
  }
}

void TFile::Clear() {
  if (!IsOpen()) return;
  // Copied, because Open closes the current file before it uses the path.
  const std::string path = m_file->Name();
  const int encoding = m_file->GetEncoding();
  Open(path.c_str(), Brov::File::kModeWrite, encoding);
}

uint32_t TFile::Tell() { return m_file ? m_file->Tell() - Unread() : 0; }

bool TFile::IsOpen() { return m_file && m_file->IsOpen(); }

void TFile::HardWrite(const void* data, uint32_t count) {
  if (m_file) m_file->Write(data, count, 1);
}

uint32_t TFile::HardRead(void* data, uint32_t count) { return m_file ? m_file->Read(data, count, 1) : 0; }

void TFile::HardSeek(int64_t offset, int origin) {
  if (!m_file) return;
  if (origin == 1) {
    const int64_t fileOffset = offset - Unread();
    // The flag is touched only for an implausible offset, and the seek is still carried out after
    // the report.
    if ((fileOffset <= -0xFFFFFFF || fileOffset >= 0xFFFFFFF) && !gReportedRelative.exchange(true))
      FERROX_ASSERT(false, "TFile::HardSeek> this is probably a bad offset");
    m_file->Seek(static_cast<long>(fileOffset), Brov::FileSeekCurrent);
    return;
  }
  if ((offset < 0 || offset >= 0x6FFFFFFF) && !gReportedAbsolute.exchange(true))
    FERROX_ASSERT(false, "TFile::HardSeek> this is probably a bad offset");
  m_file->Seek(static_cast<long>(offset), origin == 2 ? Brov::FileSeekEnd : Brov::FileSeekBegin);
}

bool TFile::HardEof() {
  if (!m_file) return true;
  // Bytes still unread mean the stream has not ended, even when the file itself is at its end.
  return Unread() == 0 && m_file->Tell() >= m_file->Size();
}
