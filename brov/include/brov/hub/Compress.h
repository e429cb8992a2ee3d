#pragma once
// Base of the engine's compressors: whole blocks in memory, and streams fed in pieces whose
// output goes to the caller's callback.
#include <cstdint>

#include "brov/hub/PluginFactory.h"
#include "brov/hub/PluginInstance.h"

namespace Brov {

// What a compressor hands to its output callback: the produced bytes and a success flag,
// preset to true, that the receiver clears to refuse them.
struct CallBackData {
  unsigned char const* data;
  unsigned int length;
  bool success;
};

// The receiver of a compressor's output: a function and the context it is called with.
class CallBack {
 public:
  using Function = void (*)(void* context, CallBackData& data);

  CallBack() = default;
  CallBack(Function function, void* context) : function_(function), context_(context) {}

  bool IsEmpty() const { return function_ == nullptr; }
  void operator()(CallBackData& data) const {
    if (function_) function_(context_, data);
  }

 private:
  Function function_ = nullptr;
  void* context_ = nullptr;
};

// A compressor is a plugin instance: it keeps its type (and the module holding its code) in
// use while it lives. A new one holds one reference, its creator's.
class Compress : public PluginInstance {
 public:
  // Codes inputSize bytes into at most outputSize bytes and answers the bytes written.
  virtual unsigned int CompressBlock(void* output, unsigned int outputSize, void const* input,
                                     unsigned int inputSize, unsigned int level);
  // Decodes inputSize bytes into at most outputSize bytes and answers the bytes produced.
  virtual unsigned int DecompressBlock(void* output, unsigned int outputSize, void const* input,
                                       unsigned int inputSize);

  virtual bool InitStreamCompress(CallBack const& callBack, unsigned int param);
  virtual bool CompressStream(void const* data, unsigned int length);
  virtual bool DoneStreamCompress();
  virtual bool InitStreamDecompress(CallBack const& callBack);
  virtual bool DecompressStream(void const* data, unsigned int length);
  virtual bool DoneStreamDecompress();

 protected:
  Compress() = default;
  virtual ~Compress();
  Compress(Compress const&) = delete;
  Compress& operator=(Compress const&) = delete;

  // Whether a newly made compressor is usable.
  virtual bool Init();

  // Hands produced bytes to the callback; false without a callback or when it refuses them.
  bool WriteBuf(unsigned char const* data, unsigned int length);

  CallBack callBack_;  // the output callback; empty when none is held
  uint32_t param_ = 0;  // the stream parameter given to InitStreamCompress

  friend class PluginSystem;
};

// The plugin type of a compressor kind (group Compress), found by name through
// PluginSystem::CreateInstanceOf.
class CompressFactory : public PluginFactory {
 public:
  using PluginFactory::PluginFactory;
  // A new compressor of this kind, holding one use of this type; one reference, the caller's.
  virtual Compress* CreateCompress() const = 0;
};

}  // namespace Brov
