// PNG images through libspng, with their alpha. Rows of a plain PNG are
// decoded as they are asked for; an interlaced one is decoded whole first, within the limit.
#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/images/decoders_native.h"

namespace {

constexpr size_t kChunkLimit = 64u << 20;

struct PngImage {
  spng_ctx* context;
  PictImageStream* stream;
  uint32_t width;
  uint32_t height;
  uint32_t nextRow;
  bool bgr;
  uint8_t* whole;  // interlaced images only: every row, 4 * width bytes each
};

// The library asks for exact amounts: anything less is the end of the data.
int ReadStream(spng_ctx*, void* user, void* destination, size_t length) {
  auto* image = static_cast<PngImage*>(user);
  auto* out = static_cast<uint8_t*>(destination);
  while (length != 0) {
    const uint32_t want = length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
    const uint32_t got = image->stream->read(out, want, image->stream);
    if (got == 0 || got > want) return SPNG_IO_EOF;
    out += got;
    length -= got;
  }
  return 0;
}

// Rows come with their alpha: 4 bytes a pixel.
constexpr size_t kPixelBytes = 4;

void SwapOuter(uint8_t* row, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, row += kPixelBytes) {
    const uint8_t red = row[0];
    row[0] = row[2];
    row[2] = red;
  }
}

PictImageResult Damaged(int error) {
  return error == SPNG_EMEM ? PictImageResult::kNoMemory : PictImageResult::kDamaged;
}

}  // namespace

namespace kelplat {

PictImageResult StartPng(PictImageStream* stream, int32_t bgr, PictImageInfo* info, void** out) {
  *out = nullptr;
  auto* image = new (std::nothrow) PngImage{};
  if (image == nullptr) return PictImageResult::kNoMemory;
  image->stream = stream;
  image->bgr = bgr != 0;
  image->context = spng_ctx_new(0);
  PictImageResult result = PictImageResult::kNoMemory;
  spng_ihdr header{};
  if (image->context != nullptr) {
    spng_set_image_limits(image->context, 0xFFFF, 0xFFFF);
    spng_set_chunk_limits(image->context, kChunkLimit, kChunkLimit);
    int error = spng_set_png_stream(image->context, ReadStream, image);
    if (error == 0) error = spng_get_ihdr(image->context, &header);
    result = error == 0 ? PictImageResult::kOk : Damaged(error);
  }
  if (result == PictImageResult::kOk) {
    image->width = header.width;
    image->height = header.height;
    size_t bytes = 0;
    int error = spng_decoded_image_size(image->context, SPNG_FMT_RGBA8, &bytes);
    if (error != 0) {
      result = Damaged(error);
    } else if (header.interlace_method != SPNG_INTERLACE_NONE) {
      if (bytes > kImageMemoryLimit) {
        result = PictImageResult::kTooLarge;
      } else {
        image->whole = static_cast<uint8_t*>(std::malloc(bytes));
        error = image->whole == nullptr ? SPNG_EMEM
                                        : spng_decode_image(image->context, image->whole, bytes,
                                                            SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
        if (error != 0) result = Damaged(error);
      }
    } else {
      error = spng_decode_image(image->context, nullptr, 0, SPNG_FMT_RGBA8,
                                SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
      if (error != 0) result = Damaged(error);
    }
  }
  if (result != PictImageResult::kOk) {
    FinishPng(image);
    return result;
  }
  info->width = image->width;
  info->height = image->height;
  // Every PNG is handed over with alpha (opaque where it has none): its
  // transparency, from an alpha channel or a transparent colour, is drawn.
  info->alpha = 1;
  *out = image;
  return PictImageResult::kOk;
}

PictImageResult PngRows(void* opaque, uint8_t* destination, uint32_t stride, uint32_t count) {
  auto* image = static_cast<PngImage*>(opaque);
  const size_t rowLength = static_cast<size_t>(image->width) * kPixelBytes;
  for (uint32_t i = 0; i < count; ++i) {
    if (image->nextRow >= image->height) return PictImageResult::kDamaged;
    uint8_t* row = destination + static_cast<size_t>(i) * stride;
    if (image->whole != nullptr) {
      std::memcpy(row, image->whole + image->nextRow * rowLength, rowLength);
    } else {
      const int error = spng_decode_row(image->context, row, rowLength);
      // The last row answers the end of the image instead of 0.
      const bool last = image->nextRow + 1 == image->height;
      if (error != 0 && !(last && error == SPNG_EOI)) return Damaged(error);
    }
    if (image->bgr) SwapOuter(row, image->width);
    ++image->nextRow;
    // The chunks after the pixels hold the last check sums and the end
    // chunk: a file without them is cut short, whatever its rows showed.
    if (image->nextRow == image->height) {
      const int error = spng_decode_chunks(image->context);
      if (error != 0) return Damaged(error);
    }
  }
  return PictImageResult::kOk;
}

void FinishPng(void* opaque) {
  auto* image = static_cast<PngImage*>(opaque);
  if (image == nullptr) return;
  spng_ctx_free(image->context);
  std::free(image->whole);
  delete image;
}

}  // namespace kelplat
