/*
 * Connects the JPEG library to an ImageStream through one buffer, refilled from the stream when
 * decoding and written out to it when encoding. The library hands the callbacks its own struct,
 * and they reach the manager by the owner pointer kept beside pub; the casts need pub to come
 * first. The manager must therefore stay in place until the library is done, and serve one
 * direction at a time. Failures leave through ERREXIT, which does not return.
 */
#include "JPEGDataManager.h"

#include <jerror.h>

#include "brov/base/Alloc.h"

namespace gantrel {

JPEGDataManager::JPEGDataManager(ImageStream* stream, bool ownsStream)
    : stream_(stream), ownsStream_(ownsStream), buffer_(static_cast<JOCTET*>(Brov::Alloc::New(kBufferSize))) {
  source_.owner = this;
  destination_.owner = this;
}

JPEGDataManager::~JPEGDataManager() {
  Brov::Alloc::Delete(buffer_);
  if (stream_ && ownsStream_) {
    stream_->Close();
    delete stream_;
  }
}

void JPEGDataManager::AttachSource(j_decompress_ptr cinfo) {
  source_.pub.init_source = InitSource;
  source_.pub.fill_input_buffer = FillInputBuffer;
  source_.pub.skip_input_data = SkipInputData;
  source_.pub.resync_to_restart = jpeg_resync_to_restart;
  source_.pub.term_source = TermSource;
  // An empty buffer makes the library call FillInputBuffer for its first byte.
  source_.pub.bytes_in_buffer = 0;
  source_.pub.next_input_byte = nullptr;
  cinfo->src = &source_.pub;
}

void JPEGDataManager::AttachDestination(j_compress_ptr cinfo) {
  destination_.pub.init_destination = InitDestination;
  destination_.pub.empty_output_buffer = EmptyOutputBuffer;
  destination_.pub.term_destination = TermDestination;
  cinfo->dest = &destination_.pub;
}

void JPEGDataManager::InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<Source*>(cinfo->src)->owner->startOfFile_ = true;
}

boolean JPEGDataManager::FillInputBuffer(j_decompress_ptr cinfo) {
  JPEGDataManager* self = reinterpret_cast<Source*>(cinfo->src)->owner;
  size_t got = self->stream_ && self->buffer_ ? self->stream_->Read(self->buffer_, kBufferSize) : 0;
  if (got == 0) {
    // An empty stream is an error, as is a missing buffer, which also counts as nothing read; so
    // the marker below has a buffer to go into.
    if (self->startOfFile_) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // The data ended early: warn, and end the image with an end-of-image marker so that what
    // was read so far decodes.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    self->buffer_[0] = 0xFF;
    self->buffer_[1] = JPEG_EOI;
    got = 2;
  }
  self->source_.pub.next_input_byte = self->buffer_;
  self->source_.pub.bytes_in_buffer = got;
  self->startOfFile_ = false;
  return TRUE;
}

void JPEGDataManager::SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  // With 10 bytes buffered and 25 to skip, one refill follows and 15 are skipped in it. Past the
  // end each refill gives the two marker bytes, so the loop still ends.
  while (count > long(src->bytes_in_buffer)) {
    count -= long(src->bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= size_t(count);
}

void JPEGDataManager::TermSource(j_decompress_ptr) {}

void JPEGDataManager::InitDestination(j_compress_ptr cinfo) {
  JPEGDataManager* self = reinterpret_cast<Destination*>(cinfo->dest)->owner;
  if (!self->buffer_) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  self->destination_.pub.next_output_byte = self->buffer_;
  self->destination_.pub.free_in_buffer = kBufferSize;
}

boolean JPEGDataManager::EmptyOutputBuffer(j_compress_ptr cinfo) {
  JPEGDataManager* self = reinterpret_cast<Destination*>(cinfo->dest)->owner;
  // The library calls this with the buffer full, so all of it is written without looking at
  // free_in_buffer.
  if (!self->stream_ || self->stream_->Write(self->buffer_, kBufferSize) != kBufferSize)
    ERREXIT(cinfo, JERR_FILE_WRITE);
  self->destination_.pub.next_output_byte = self->buffer_;
  self->destination_.pub.free_in_buffer = kBufferSize;
  return TRUE;
}

void JPEGDataManager::TermDestination(j_compress_ptr cinfo) {
  JPEGDataManager* self = reinterpret_cast<Destination*>(cinfo->dest)->owner;
  // What was filled since the last full buffer still has to go out.
  size_t left = kBufferSize - self->destination_.pub.free_in_buffer;
  if (!self->stream_) ERREXIT(cinfo, JERR_FILE_WRITE);
  if (left > 0 && self->stream_->Write(self->buffer_, left) != left) ERREXIT(cinfo, JERR_FILE_WRITE);
  self->stream_->Flush();
  // Files only: a memory stream's Error is true whenever the position is at the end, as it is
  // after appending.
  if (self->stream_->GetKind() == ImageStream::kFile && self->stream_->Error())
    ERREXIT(cinfo, JERR_FILE_WRITE);
}

}  // namespace gantrel
