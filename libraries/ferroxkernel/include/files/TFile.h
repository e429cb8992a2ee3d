#pragma once
// TFile: a TStream over an engine file (Brov::File).
#include "TStream.h"
#include "brov/base/files/File.h"
#include "brov/base/PString.h"

class TFile : public TStream {
 public:
  TFile() = default;
  // Attaches an existing engine file; an owned one is destroyed with the stream.
  TFile(Brov::File* file, bool owned);
  // Opens path in an engine file of its own (modes: 257 write, create or truncate; 16 read).
  TFile(const char* path, uint32_t mode, int encoding = 0);
  ~TFile() override;

  // Attaches a file and forgets what was read ahead; the previous file is left as it is.
  void SetFile(Brov::File* file, bool owned);
  // Closes, then opens in an engine file of its own; test IsOpen afterwards.
  void Open(const char* path, uint32_t mode, int encoding = 0);
  // The same, with path relative to a substitution name.
  void OpenWithBase(const Brov::PString& base, const char* path, uint32_t mode, int encoding = 0);
  // The attached file; an unopened one of its own when there is none.
  Brov::File* GetFile();
  // Closes and destroys an owned file (a buffered write that does not land whole throws the
  // file's exception, and the file is destroyed all the same); a borrowed one is moved back to
  // the logical position and detached.
  void Close();

  // Reopens the same path empty (mode 257) with the same encoding.
  void Clear() override;
  uint32_t Tell() override;
  bool IsOpen() override;
  void HardWrite(const void* data, uint32_t count) override;
  uint32_t HardRead(void* data, uint32_t count) override;
  void HardSeek(int64_t offset, int origin) override;
  bool HardEof() override;

 private:
  Brov::File* m_file = nullptr;
  bool m_owned = false;
};
