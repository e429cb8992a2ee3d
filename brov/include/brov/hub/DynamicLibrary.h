#pragma once
// A thin holder of one loaded code module.
namespace Brov {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  virtual ~DynamicLibrary();

  // Unloads a module held, then loads the file; whether a module was loaded.
  virtual bool Load(const char* path);
  // Frees the module when one is held.
  virtual void Unload();
  // Stores the exported symbol's address in out (null when missing); whether it was found.
  virtual bool GetSymbol(void** out, const char* name);

  bool IsLoaded() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

}  // namespace Brov
