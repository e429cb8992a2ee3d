#pragma once
// Brov::File: the engine's one file object. It reads and writes through a 16384-byte buffer,
// resolves "name:" prefixes through the substitution list, reads "CFIL" compressed files
// transparently and writes them on request, and reads text lines in 8-bit or UTF-16 form.
// Failures of an open file throw Brov::FileEx; opening and the existence test answer a result
// code instead.
#include <cstddef>
#include <cstdint>

#include "brov/base/Result.h"

namespace Brov {

class PString;
class FileSub;
class FileSubstEntry;

// Seek origins.
enum FileSeek : int { FileSeekBegin = 0, FileSeekCurrent = 1, FileSeekEnd = 2 };

extern const ResultEntry kFileResults[];

class File {
 public:
  class Path;
  struct Entry;
  class Find;

  enum Results : uint32_t {
    RES_OK = 0,
    RES_UNKNOWN,
    RES_FILENOTFOUND,
    RES_ALREADYOPEN,
    RES_MODENOTSUPPORTED,
    RES_CANTWRITECOMPRESSED,
    RES_NOTCOMPRESSED,
    RES_SUBSTNOTFOUND,
    RES_FILEALREADYEXISTS,
    RES_READONLY,
  };
  using Result = ResultClass<kFileResults, Results>;

  // Mode word: four 4-bit fields. Write: 0 none, 1 write, 2 write compressed. Read: 0 none,
  // 1 read (detect "CFIL"), 2 read plainly, 3 read compressed only. Creation: 0 existing,
  // 1 create or truncate, 2 append, 3 create new only.
  static constexpr uint32_t kModeRead = 0x10;
  static constexpr uint32_t kModeWrite = 0x101;
  static constexpr uint32_t kModeReadRaw = 0x20;
  static constexpr uint32_t WriteField(uint32_t mode) { return mode & 0xF; }
  static constexpr uint32_t ReadField(uint32_t mode) { return (mode >> 4) & 0xF; }
  static constexpr uint32_t CreateField(uint32_t mode) { return (mode >> 8) & 0xF; }

  // Block size of the "CFIL" format and of the file buffer.
  static constexpr int kBlockSize = 16384;
  static constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
  static constexpr uint32_t kSeekError = 0xFFFFFFFFu;

  File();
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  Result Open(const char* path, uint32_t mode, int encoding = 0);
  Result Open(const PString& subst, const char* path, uint32_t mode, int encoding = 0);
  int Close();

  // Reads count items of size bytes; answers the whole items read.
  uint32_t Read(void* buffer, uint32_t count, uint32_t size);
  uint32_t Write(const void* buffer, uint32_t count, uint32_t size);
  bool Write(float value);
  bool Write(unsigned char value);
  bool Write(uint32_t value);
  // Writes a text without its terminator, as UTF-16 when the encoding (0: the file's) is 2.
  // Answers the bytes written; an empty text writes nothing.
  uint32_t WriteString(const char* text, int encoding = 0);
  // Reads one line (line feed included) into buffer, at most size bytes with the terminator;
  // answers the bytes stored, 0 at the end of the file.
  uint32_t ReadLine(void* buffer, uint32_t size, int encoding = 0);
  uint32_t Seek(long offset, FileSeek origin);
  uint32_t Size();
  uint32_t Tell() const { return position_; }
  bool IsOpen() const { return handle_ >= 0; }
  const char* Name() const { return path_; }
  int GetEncoding() const { return encoding_; }
  bool Eof();
  // Writes the buffer out and makes the file's bytes durable on disk; false when the system
  // could not (a failed write of the buffer throws).
  bool Flush();
  void DetectEncoding();

  // Whole-file operations; a path may start with a "name:" substitution prefix.
  static Result Exists(const char* path);
  static Result Exists(PString& subst, const char* path);
  static bool Unlink(const char* path);
  static bool Unlink(const PString& subst, const char* path);
  static bool Rename(const char* from, const char* to);
  static bool Rename(const PString& subst, const char* from, const char* to);
  static bool Md(const char* path);
  static bool Rd(const char* path);
  static bool Prune(const char* path);
  static Result CheckWritable(const char* path);
  static bool GetWriteTime(uint32_t& time, const char* path);
  static bool SetReadOnly(const char* path, bool readOnly);
  static bool Cd(const char* path);
  // Binds (path given) or removes (null path) a substitution name.
  static void Subst(const PString& name, const char* path, bool writable);
  // The substitution entry named by the path's prefix (any length before the first ':'). Only
  // a test whether the name is bound: the entry may be removed on another thread at once.
  static FileSubstEntry* FindSubst(const char* path);

  // Tagged blocks on a raw handle: a 4-byte tag, a 32-bit size, the data.
  static uint32_t WriteBlock(int handle, const char* tag, const void* data, uint32_t size);
  static uint32_t ReadBlock(int handle, const char* tag, void* data, uint32_t max);

  // Byte-pair codes len bytes (at most kBlockSize) of src into dst, which holds at least len
  // bytes. Answers the coded length, or len with dst holding a copy when coding would not be
  // shorter; 0 for an empty source.
  static int CompressBlock(void* dst, const void* src, int len);
  // Decodes len coded bytes into dst, producing at most capacity bytes. Answers the number of
  // bytes produced, or -1 when the coded data is damaged (it would overrun dst, read past its
  // end, or its pair table loops).
  static int DecompressBlock(void* dst, const void* src, int len, int capacity = kBlockSize);
  // Turns the plain file at path into a "CFIL" file. The original stays untouched unless the
  // compressed copy was written completely.
  static bool ConvertToCompressed(const char* path);
  // Test hook: when set, it is asked before each write of the conversion and a true answer
  // makes that write fail.
  static void SetConversionFaultHook(bool (*hook)());
  // Test hook: asked before each rename, each open for writing, each close of a file open for
  // writing and each removal (Unlink, Prune of a tree), with the path (the source of a rename);
  // a true answer makes that operation fail as the system would (a refused close still gives
  // the handle up; a refused removal removes nothing).
  enum class FaultPoint { Rename, OpenForWrite, Close, Remove };
  using FaultHook = bool (*)(FaultPoint point, const char* path);
  static void SetFaultHook(FaultHook hook);

  // --- for folder and archive bindings that open files for this object ------------------
  int GetHandle() const { return handle_; }
  uint32_t GetMode() const { return mode_; }
  char* PathBuffer() { return path_; }
  static constexpr size_t kPathBufferSize = 520;
  FileSub* GetOwner() const { return owner_; }
  // A binding that opened the file hands over its handle; borrowed handles are never closed
  // by this object.
  void AttachHandle(int handle, FileSub* owner, bool borrowed);
  void DetachHandle() { handle_ = -1; }
  void SetDataStart(uint32_t start) { dataStart_ = start; rawOffset_ = start; }
  void SetKnownSize(uint32_t size) { size_ = size; }
  // Closes the handle unless it is borrowed; false when closing a file open for writing
  // failed (its last bytes may not have landed).
  bool CloseHandle();
  // Some written bytes did not land since the file was opened (or the open was given up): what
  // is on disk is not what the caller wrote, so it must not replace anything.
  bool WriteLost() const { return writeLost_; }

 private:
  void Reset(uint32_t mode);
  Results Abandon(Results code);
  // Reads the next block into dst; a plain file of known size reads up to most bytes at once.
  int ReadNext(uint8_t* dst, uint32_t most = kBlockSize);
  long ReadAt(uint32_t offset, void* dst, uint32_t count);
  void WriteBuffer();
  void WriteBuffer(const void* data, uint32_t count);
  bool FillBuffer();
  uint32_t ReadLine8(char* out, uint32_t size);
  uint32_t ReadLine16(char* out, uint32_t size);
  uint8_t* Scratch();

  int32_t handle_ = -1;
  uint8_t* cursor_ = nullptr;
  uint8_t* buffer_ = nullptr;
  uint32_t valid_ = 0;
  uint32_t mode_ = 0;
  uint32_t size_ = kUnknownSize;
  uint32_t dataStart_ = 0;
  uint32_t position_ = 0;
  uint32_t rawOffset_ = 0;
  uint32_t pending_ = 0;
  uint8_t flags_ = 0;  // bit 0 owns the buffer, bit 1 borrowed handle
  bool writeLost_ = false;
  FileSub* owner_ = nullptr;
  int32_t encoding_ = 1;
  char path_[kPathBufferSize] = {};
  uint8_t* scratch_ = nullptr;  // coded blocks are read here before decoding
};

// One file as searches and archives describe it; 288 bytes as stored.
struct File::Entry {
  static constexpr size_t kStoredSize = 288;
  char name[260] = {};
  uint32_t size = 0;
  uint32_t storedSize = 0;
  uint32_t crc = 0;
  uint32_t timeCreate = 0;
  uint32_t timeAccess = 0;
  uint32_t timeWrite = 0;
  uint16_t attrib = 0;  // 0x10 folder, 0x01 read-only, 0x80 compressed archive entry

  bool IsDir() const { return (attrib & 0x10) != 0; }
  // The stored form, field by field, little-endian.
  void Store(uint8_t out[kStoredSize]) const;
  void Load(const uint8_t in[kStoredSize]);
};

// Length of a text, counting at most n characters.
size_t StringLengthN(const char* text, size_t n);

}  // namespace Brov
