// JPEG images through libjpeg-turbo, pulling the compressed bytes from the
// codec's stream and handing out rows as they are decoded.
#include <csetjmp>
#include <cstdio>
#include <new>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "platform/images/decoders_native.h"

namespace {

constexpr uint32_t kInputBytes = 16384;
constexpr int kMaxScans = 1000;  // a progressive file of more is an attack, not a photo

struct JpegImage {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  jpeg_source_mgr source;
  jpeg_progress_mgr progress;
  std::jmp_buf escape;
  PictImageStream* stream;
  bool damaged;     // a warning: data corrupt or cut short
  bool inputEnded;  // the stream ran dry and an end marker was made up
  bool tooLarge;
  bool unsupported;
  bool created;
  JOCTET input[kInputBytes];
};

JpegImage* Of(j_common_ptr info) {
  return static_cast<JpegImage*>(info->client_data);
}

void OnError(j_common_ptr info) {
  JpegImage* image = Of(info);
  const int code = info->err->msg_code;
  image->tooLarge =
      code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE || code == JERR_IMAGE_TOO_BIG;
  image->unsupported =
      code == JERR_CONVERSION_NOTIMPL || code == JERR_NOT_COMPILED || code == JERR_BAD_PRECISION;
  std::longjmp(image->escape, 1);
}

// Warnings are corrupt data; the library would go on with grey blocks, but
// a picture is never delivered with pixels made up. Trace messages are
// ignored. Stray bytes before a marker lose nothing and are tolerated.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code != JWRN_EXTRANEOUS_DATA) Of(info)->damaged = true;
}

void OnProgress(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxScans) {
    Of(info)->damaged = true;
    std::longjmp(Of(info)->escape, 1);
  }
}

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
  JpegImage* image = Of(reinterpret_cast<j_common_ptr>(info));
  const uint32_t got = image->stream->read(image->input, kInputBytes, image->stream);
  if (got == 0 || got > kInputBytes) {
    // The usual made-up end marker: the decoder warns where it needed more.
    image->inputEnded = true;
    image->input[0] = 0xFF;
    image->input[1] = JPEG_EOI;
    info->src->next_input_byte = image->input;
    info->src->bytes_in_buffer = 2;
    return TRUE;
  }
  info->src->next_input_byte = image->input;
  info->src->bytes_in_buffer = got;
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  auto left = static_cast<size_t>(count);
  while (left > info->src->bytes_in_buffer) {
    left -= info->src->bytes_in_buffer;
    info->src->bytes_in_buffer = 0;
    FillInput(info);
    if (Of(reinterpret_cast<j_common_ptr>(info))->inputEnded) return;
  }
  info->src->next_input_byte += left;
  info->src->bytes_in_buffer -= left;
}

void TermSource(j_decompress_ptr) {}

PictImageResult Failure(const JpegImage& image) {
  if (image.tooLarge) return PictImageResult::kTooLarge;
  if (image.unsupported) return PictImageResult::kUnsupported;
  return PictImageResult::kDamaged;
}

// Everything that may jump out of the library runs in functions without
// objects that need destroying.
PictImageResult Start(JpegImage* image, int32_t bgr, PictImageInfo* info) {
  if (setjmp(image->escape) != 0) return Failure(*image);
  jpeg_create_decompress(&image->info);
  image->created = true;
  image->info.mem->max_memory_to_use = kelplat::kImageMemoryLimit;
  image->info.src = &image->source;
  image->info.progress = &image->progress;
  jpeg_read_header(&image->info, TRUE);
  image->info.out_color_space = bgr != 0 ? JCS_EXT_BGR : JCS_RGB;
  if (image->info.num_components != 1 && image->info.num_components != 3) {
    return PictImageResult::kUnsupported;
  }
  jpeg_start_decompress(&image->info);
  // Images of several scans are read whole by the start: one that ran out
  // of data there is cut short, whatever the decoder made of it.
  if (image->damaged || (jpeg_has_multiple_scans(&image->info) && image->inputEnded)) {
    return PictImageResult::kDamaged;
  }
  if (image->info.output_components != 3) return PictImageResult::kUnsupported;
  info->width = image->info.output_width;
  info->height = image->info.output_height;
  return PictImageResult::kOk;
}

PictImageResult Rows(JpegImage* image, uint8_t* destination, uint32_t stride, uint32_t count) {
  if (setjmp(image->escape) != 0) return Failure(*image);
  uint32_t done = 0;
  while (done < count) {
    if (image->info.output_scanline >= image->info.output_height) {
      return PictImageResult::kDamaged;
    }
    JSAMPROW row = destination + static_cast<size_t>(done) * stride;
    const JDIMENSION got = jpeg_read_scanlines(&image->info, &row, 1);
    if (got != 1 || image->damaged) return PictImageResult::kDamaged;
    ++done;
  }
  return PictImageResult::kOk;
}

}  // namespace

namespace kelplat {

PictImageResult StartJpeg(PictImageStream* stream, int32_t bgr, PictImageInfo* info, void** out) {
  *out = nullptr;
  auto* image = new (std::nothrow) JpegImage{};
  if (image == nullptr) return PictImageResult::kNoMemory;
  image->stream = stream;
  image->info.client_data = image;
  image->info.err = jpeg_std_error(&image->errors);
  image->errors.error_exit = OnError;
  image->errors.emit_message = OnMessage;
  image->source.init_source = InitSource;
  image->source.fill_input_buffer = FillInput;
  image->source.skip_input_data = SkipInput;
  image->source.resync_to_restart = jpeg_resync_to_restart;
  image->source.term_source = TermSource;
  image->progress.progress_monitor = OnProgress;
  const PictImageResult result = Start(image, bgr, info);
  if (result != PictImageResult::kOk) {
    FinishJpeg(image);
    return result;
  }
  *out = image;
  return PictImageResult::kOk;
}

PictImageResult JpegRows(void* image, uint8_t* destination, uint32_t stride, uint32_t count) {
  return Rows(static_cast<JpegImage*>(image), destination, stride, count);
}

void FinishJpeg(void* opaque) {
  auto* image = static_cast<JpegImage*>(opaque);
  if (image == nullptr) return;
  if (image->created) jpeg_destroy_decompress(&image->info);
  delete image;
}

}  // namespace kelplat
