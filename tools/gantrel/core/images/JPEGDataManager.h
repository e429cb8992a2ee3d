#pragma once
// Connects an ImageStream to the JPEG library: as the decoder's source it hands the library
// the stream's bytes in 4096-byte reads, and as an encoder's destination it writes the
// library's output to the stream in 4096-byte flushes. The manager takes the stream over
// and owns a buffer from the engine allocator; destroying it frees both.
//
// The library reports errors by calling the error manager's exit, which does not return;
// nothing here keeps an object with a destructor on the stack across a call into it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "ImageStream.h"

namespace gantrel {

class JPEGDataManager {
 public:
  static constexpr size_t kBufferSize = 4096;

  // Takes `stream` over (it is closed and deleted with the manager) unless ownsStream is
  // false (the caller keeps it); null is an empty source.
  explicit JPEGDataManager(ImageStream* stream, bool ownsStream = true);
  ~JPEGDataManager();
  JPEGDataManager(const JPEGDataManager&) = delete;
  JPEGDataManager& operator=(const JPEGDataManager&) = delete;

  // False when the buffer could not be had.
  bool IsValid() const { return buffer_ != nullptr; }
  // Installs the source callbacks on a decompressor (cinfo->src).
  void AttachSource(j_decompress_ptr cinfo);
  // Installs the destination callbacks on a compressor (cinfo->dest).
  void AttachDestination(j_compress_ptr cinfo);

 private:
  // The library's managers first, so that the library's pointer leads back to the manager.
  struct Source {
    jpeg_source_mgr pub;
    JPEGDataManager* owner;
  };
  struct Destination {
    jpeg_destination_mgr pub;
    JPEGDataManager* owner;
  };

  static void InitSource(j_decompress_ptr cinfo);
  static boolean FillInputBuffer(j_decompress_ptr cinfo);
  static void SkipInputData(j_decompress_ptr cinfo, long count);
  static void TermSource(j_decompress_ptr cinfo);
  static void InitDestination(j_compress_ptr cinfo);
  static boolean EmptyOutputBuffer(j_compress_ptr cinfo);
  static void TermDestination(j_compress_ptr cinfo);

  Source source_{};
  Destination destination_{};
  ImageStream* stream_;
  bool ownsStream_;
  JOCTET* buffer_;
  bool startOfFile_ = false;
};

}  // namespace gantrel
