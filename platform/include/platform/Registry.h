#pragma once
// The registry: a tree of keys holding typed values (text, 32-bit number, binary), in three
// hives, the current user's (HKCU), the machine's (HKLM) and the classes root (HKCR: file types
// and URL protocols, which the desktop registration mirrors). Each hive is one file under the registry
// folder ($ZAL_REGISTRY_DIR, else $XDG_CONFIG_HOME/velquin-registry, else
// ~/.config/velquin-registry), readable by its owner only. Every change rewrites the hive file
// whole (temporary file, flush, rename) under a lock file, after re-reading it, so processes
// that share a hive see each other's changes and never lose one.
//
// Key and value names compare without regard to case (through the current code page's
// tables) and are kept as first given. A key path names keys separated by '\'; one trailing
// '\' is ignored. Subkeys and values enumerate by index in name order, without case.
// Results use the Windows error numbers.
#include <cstdint>
#include <string>

namespace platform {

enum class RegResult : int32_t {
  Success = 0,
  NotFound = 2,           // no such key or value
  AccessDenied = 5,       // key opened for reading only, hive not writable, key has subkeys
  InvalidHandle = 6,
  InvalidParameter = 87,  // bad path, name too long, data of the wrong size for its type
  MoreData = 234,         // the caller's buffer is too small; the size needed is given back
  NoMoreItems = 259,      // enumeration index past the end
  WriteFailed = 1013,     // the hive file could not be written (or would grow too large)
  KeyDeleted = 1018,      // the key behind the handle was deleted
};

enum class RegType : uint32_t {
  None = 0,
  Text = 1,    // zero-terminated text (REG_SZ)
  Binary = 3,  // bytes (REG_BINARY)
  Dword = 4,   // 32-bit number, little-endian (REG_DWORD)
};

enum class RegAccess { Read, Full };

struct RegKeyHandle;
using RegKey = RegKeyHandle*;

// The hive roots. They are always open; closing them does nothing.
RegKey RegCurrentUser();
RegKey RegLocalMachine();
RegKey RegClassesRoot();

// The folder that holds the hive files, as the environment names it now.
std::string RegistryDirectory();

// Limits of names and data.
inline constexpr uint32_t kRegMaxKeyNameLength = 255;
inline constexpr uint32_t kRegMaxValueNameLength = 16383;
inline constexpr uint32_t kRegMaxDepth = 512;
inline constexpr uint32_t kRegMaxValueSize = 1u << 20;

// Opens `subKey` below `parent` (null or "" opens `parent` again). Full access is refused
// (AccessDenied) when the hive cannot be written.
RegResult RegOpenKey(RegKey parent, const char* subKey, RegAccess access, RegKey* key);
// Opens `subKey`, creating it and the keys above it when missing; `created` (optional) tells
// whether it was made.
RegResult RegCreateKey(RegKey parent, const char* subKey, RegAccess access, RegKey* key,
                       bool* created = nullptr);
RegResult RegCloseKey(RegKey key);

// Numbers of subkeys and values of a key (either pointer may be null).
RegResult RegQueryInfoKey(RegKey key, uint32_t* subKeys, uint32_t* values);

// Reads a value (null or "" name: the key's default value). `size` holds the buffer's size in
// bytes and receives the value's; a null `data` asks for the size only. Text comes back with
// its terminating zero (counted in the size). Too small a buffer gives MoreData.
RegResult RegQueryValue(RegKey key, const char* name, RegType* type, void* data, uint32_t* size);
// The same into a string: the text without terminator, the number's four bytes, or the bytes.
RegResult RegQueryValue(RegKey key, const char* name, RegType* type, std::string* data);

// Writes a value. Text is taken up to its first zero byte within `size`; a number needs
// `size` 4.
RegResult RegSetValue(RegKey key, const char* name, RegType type, const void* data,
                      uint32_t size);
RegResult RegDeleteValue(RegKey key, const char* name);

// Deletes `subKey` below `parent`; refused (AccessDenied) while it has subkeys.
RegResult RegDeleteKey(RegKey parent, const char* subKey);
// Deletes `subKey` below `parent` with everything below it; a null or "" `subKey` empties
// `parent` itself (its subkeys and values go, the key stays).
RegResult RegDeleteTree(RegKey parent, const char* subKey);

// The name of the subkey at `index`. `nameSize` holds the buffer's size in bytes and receives
// the name's length without terminator (or, with MoreData, the size needed).
RegResult RegEnumKey(RegKey key, uint32_t index, char* name, uint32_t* nameSize);
RegResult RegEnumKey(RegKey key, uint32_t index, std::string* name);
// The value at `index`: its name (as RegEnumKey), type and data (as RegQueryValue; `data` and
// `dataSize` may be null).
RegResult RegEnumValue(RegKey key, uint32_t index, char* name, uint32_t* nameSize, RegType* type,
                       void* data, uint32_t* dataSize);
RegResult RegEnumValue(RegKey key, uint32_t index, std::string* name, RegType* type,
                       std::string* data);

// Gathers the registry changes the calling thread makes while it lives, and writes them at
// Commit: each hive they touch in one replacement of its file, the changes applied again in
// order to the hive as the file holds it then (so what other processes wrote meanwhile stays).
// Until then the thread reads the registry with its changes in it, and other threads and
// processes see none of them; a batch that ends without Commit writes nothing. A batch made
// while the thread has one already joins that one (its own Commit does nothing).
class RegBatch {
 public:
  RegBatch();
  ~RegBatch();
  RegBatch(const RegBatch&) = delete;
  RegBatch& operator=(const RegBatch&) = delete;

  // Writes the gathered changes and ends the batch; the first failure of a hive file.
  RegResult Commit();

 private:
  void End();
  void* state_ = nullptr;
};

}  // namespace platform
