/*
 * Supplies the default behaviour of a compressor: block and stream calls process nothing and
 * answer 0 or false, while the init and done calls keep and drop the output callback. WriteBuf
 * passes a piece of output to that callback, so it works only between init and done.
 */
#include "brov/hub/Compress.h"

namespace Brov {

Compress::~Compress() { callBack_ = CallBack(); }

unsigned int Compress::CompressBlock(void*, unsigned int, void const*, unsigned int, unsigned int) { return 0; }

unsigned int Compress::DecompressBlock(void*, unsigned int, void const*, unsigned int) { return 0; }

bool Compress::InitStreamCompress(CallBack const& callBack, unsigned int param) {
  callBack_ = callBack;
  param_ = param;
  return true;
}

bool Compress::CompressStream(void const*, unsigned int) { return false; }

bool Compress::DoneStreamCompress() {
  callBack_ = CallBack();
  return true;
}

bool Compress::InitStreamDecompress(CallBack const& callBack) {
  callBack_ = callBack;
  return true;
}

bool Compress::DecompressStream(void const*, unsigned int) { return false; }

bool Compress::DoneStreamDecompress() {
  callBack_ = CallBack();
  return true;
}

bool Compress::Init() { return true; }

bool Compress::WriteBuf(unsigned char const* data, unsigned int length) {
  if (callBack_.IsEmpty()) return false;
  // Success starts as true, so the callback has to clear it to report a failure.
  CallBackData record{data, length, true};
  callBack_(record);
  return record.success;
}

}  // namespace Brov
