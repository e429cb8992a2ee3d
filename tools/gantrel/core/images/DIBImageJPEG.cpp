#include "DIBImageJPEG.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include <jerror.h>
#include <jpeglib.h>

#include "ImageStream.h"
#include "JPEGDataManager.h"

namespace gantrel {

namespace {

// The library's standard error manager with an exit that records the message and jumps back
// into DecodeJPEG. Everything here is plain data: the jump skips no destructor.
struct ErrorManager {
  jpeg_error_mgr pub;  // first, so the library's pointer converts back
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  err->pub.format_message(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings are counted by the standard emit_message; nothing is printed.
void OutputMessage(j_common_ptr) {}

// Each scan of a progressive image walks the whole image: files with more are refused.
constexpr int kMaxScans = 1000;

void OnProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number <= kMaxScans) return;
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::snprintf(err->message, sizeof err->message, "Too many scans in the JPEG data");
  std::longjmp(err->jump, 1);
}

}  // namespace

bool DIBImageJPEG::DecodeJPEG(ImageStream& stream) {
  // Everything the failure path releases lives in this block of plain data, so that values
  // set after setjmp are still seen after the jump.
  struct State {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    JPEGDataManager* source;
  };
  State* volatile state = new (std::nothrow) State;
  if (!state) {
    SetLastError("Out of memory");
    return false;
  }
  std::memset(state, 0, sizeof(State));
  warnings_ = 0;
  jpeg_decompress_struct& cinfo = state->cinfo;
  cinfo.err = jpeg_std_error(&state->err.pub);
  state->err.pub.error_exit = ErrorExit;
  state->err.pub.output_message = OutputMessage;

  if (setjmp(state->err.jump)) {
    State* s = state;
    warnings_ = s->err.pub.num_warnings;
    SetLastError(s->err.message);
    jpeg_destroy_decompress(&s->cinfo);
    delete s->source;
    delete s;
    Destroy();
    return false;
  }

  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = long(kBlockLimit);
  state->progress.progress_monitor = OnProgress;
  cinfo.progress = &state->progress;
  state->source = new (std::nothrow) JPEGDataManager(&stream, false);
  if (!state->source || !state->source->IsValid()) ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
  state->source->AttachSource(&cinfo);

  jpeg_read_header(&cinfo, TRUE);
  uint32_t bpp = 8u * uint32_t(cinfo.num_components);
  // Refused before the library or this image allocates for it.
  if (BlockSize(cinfo.image_width, cinfo.image_height, bpp) > kBlockLimit) {
    SetLastError("The image is too large to decode");
    jpeg_destroy_decompress(&cinfo);
    delete state->source;
    delete static_cast<State*>(state);
    return false;
  }
  jpeg_start_decompress(&cinfo);
  if (!Create(cinfo.image_width, cinfo.image_height, bpp, 0)) {
    // The image's error text, cut to the report's room if it must be.
    const char* error = GetLastError();
    const size_t length = std::min(std::strlen(error), sizeof state->err.message - 1);
    std::memcpy(state->err.message, error, length);
    state->err.message[length] = 0;
    std::longjmp(state->err.jump, 1);
  }
  if (cinfo.out_color_space == JCS_GRAYSCALE) {
    SetGrayPalette();
  } else if (cinfo.quantize_colors && cinfo.colormap) {
    const bool colour = cinfo.out_color_components >= 3;
    SetPalette(uint32_t(cinfo.actual_number_of_colors), cinfo.colormap[0],
               colour ? cinfo.colormap[1] : nullptr, colour ? cinfo.colormap[2] : nullptr);
  }

  const uint32_t components = uint32_t(cinfo.output_components);
  const size_t rowBytes = size_t(cinfo.output_width) * components;
  JSAMPARRAY buffer =
      (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, JDIMENSION(rowBytes), 1);
  const bool cmyk = components == 4 && !cinfo.quantize_colors;
  const bool rgb = components == 3 && !cinfo.quantize_colors;
  const size_t copy = rowBytes < GetEffWidth() ? rowBytes : GetEffWidth();
  uint8_t* bits = GetBits();
  const uint32_t height = GetHeight(), width = GetWidth();
  while (cinfo.output_scanline < cinfo.output_height) {
    uint32_t line = cinfo.output_scanline;
    if (jpeg_read_scanlines(&cinfo, buffer, 1) != 1) break;  // the finish reports the shortfall
    // The file's top scanline is the top row, which a bottom-up image keeps last.
    uint8_t* row = bits + uint64_t(height - 1 - line) * GetEffWidth();
    const uint8_t* in = buffer[0];
    if (cmyk) {
      for (uint32_t x = 0; x < width; ++x, in += 4, row += 3) {
        unsigned k = in[3];
        row[0] = uint8_t(in[2] * k / 255);
        row[1] = uint8_t(in[1] * k / 255);
        row[2] = uint8_t(in[0] * k / 255);
      }
    } else {
      std::memcpy(row, in, copy);
      if (rgb)  // the library gives red, green, blue; the rows hold blue, green, red
        for (size_t x = 0; x + 2 < copy; x += 3) std::swap(row[x], row[x + 2]);
    }
  }
  jpeg_finish_decompress(&cinfo);
  warnings_ = cinfo.err->num_warnings;
  jpeg_destroy_decompress(&cinfo);
  delete state->source;
  delete static_cast<State*>(state);
  return true;
}

}  // namespace gantrel
