// JPEG through libjpeg-turbo, decoded straight to bytes blue, green, red, 255, top row first.
// Errors return to the caller through setjmp/longjmp, so nothing in DecodeJpeg between the
// two may have a destructor; the library's messages are silenced.
#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "brov/base/BitmapCodec.h"

namespace Brov::BitmapCodec {
namespace {

// Scans of a progressive image beyond this are refused: each one walks the whole image.
constexpr int kMaxScans = 1000;

struct ErrorState {
  jpeg_error_mgr manager;  // first, so the library's pointer converts back
  jmp_buf jump;
  bool truncated;
};

void OnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorState*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
  // A premature end of data is only a warning to the library; the image is incomplete.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
    reinterpret_cast<ErrorState*>(info->err)->truncated = true;
}

void OnOutput(j_common_ptr) {}

void OnProgress(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number > kMaxScans) std::longjmp(reinterpret_cast<ErrorState*>(info->err)->jump, 1);
}

}  // namespace

bool DecodeJpeg(Bitmap& bitmap, const unsigned char* data, size_t size) {
  bitmap.Free();
  if (!data || size == 0 || size > FileLimit) return false;
  jpeg_decompress_struct info;
  ErrorState error;
  jpeg_progress_mgr progress;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnError;
  error.manager.emit_message = OnMessage;
  error.manager.output_message = OnOutput;
  error.truncated = false;
  progress.progress_monitor = OnProgress;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    bitmap.Free();
    return false;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = Bitmap::DecodeLimit;
  info.progress = &progress;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && info.jpeg_color_space != JCS_CMYK &&
            info.jpeg_color_space != JCS_YCCK && info.image_width > 0 && info.image_height > 0 &&
            info.image_width <= 65535 && info.image_height <= 65535;
  if (ok) {
    info.out_color_space = JCS_EXT_BGRA;
    bitmap.Init(Size{int32_t(info.image_width), int32_t(info.image_height)}, 0, Bitmap::Format32,
                nullptr, 0);
    ok = bitmap.Pixels() != nullptr;
  }
  if (ok) {
    jpeg_start_decompress(&info);
    ok = info.output_width == JDIMENSION(bitmap.Width()) &&
         info.output_height == JDIMENSION(bitmap.Height()) && info.output_components == 4;
    while (ok && info.output_scanline < info.output_height) {
      JSAMPROW row = bitmap.Row(int(info.output_scanline));
      ok = jpeg_read_scanlines(&info, &row, 1) == 1;
    }
    if (ok) jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  if (!ok || error.truncated) {
    bitmap.Free();
    return false;
  }
  return true;
}

}  // namespace Brov::BitmapCodec
