#include "loaders/common/picture_writer.h"

#include <kelpct32.h>
#include <kelpct32_host.h>

#include <new>
#include <vector>

#include "loaders/common/plugin_lock.h"

namespace {

// The plug-in takes the rows of one whole picture from memory; above this
// the copy is refused rather than tried.
constexpr uint64_t kMaxSaveBytes = uint64_t{1} << 30;
// PICT coordinates are signed 16-bit.
constexpr uint32_t kMaxSide = 32767;

bool ValidImage(const SaveImage& image) {
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide ||
      image.pixels == nullptr) {
    return false;
  }
  if (image.paletteCount == 0) {
    return (image.pixelBytes == 3 || image.pixelBytes == 4) &&
           image.stride >= size_t{image.width} * image.pixelBytes;
  }
  return image.paletteCount <= 256 && image.palette != nullptr && image.pixelBytes == 1 &&
         image.stride >= image.width;
}

// One row in the plug-in's bottom-up layout: blue, green, red for direct
// colour, indices packed from the high bits otherwise.
void StoreRow(const SaveImage& image, uint32_t bits, const uint8_t* source, uint8_t* row) {
  if (bits == 24) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* pixel = source + size_t{x} * image.pixelBytes;
      row[3 * x] = pixel[2];
      row[3 * x + 1] = pixel[1];
      row[3 * x + 2] = pixel[0];
    }
    return;
  }
  for (uint32_t x = 0; x < image.width; ++x) {
    // An index outside the palette takes its first colour.
    const uint8_t index = source[x] < image.paletteCount ? source[x] : 0;
    if (bits == 8) {
      row[x] = index;
    } else if (x % 2 == 0) {
      row[x / 2] = static_cast<uint8_t>(index << 4);
    } else {
      row[x / 2] = static_cast<uint8_t>(row[x / 2] | index);
    }
  }
}

}  // namespace

LoaderError WritePictureFile(int file, const SaveImage& image) {
  if (!ValidImage(image)) return LoaderError::kBadImage;
  const uint32_t bits = image.paletteCount == 0 ? 24 : image.paletteCount <= 16 ? 4 : 8;
  const uint64_t stride = (uint64_t{image.width} * bits + 31) / 32 * 4;
  if (stride * image.height > kMaxSaveBytes) return LoaderError::kTooLarge;
  std::vector<uint8_t> rows;
  try {
    rows.assign(static_cast<size_t>(stride * image.height), 0);
  } catch (const std::bad_alloc&) {
    return LoaderError::kNoMemory;
  }
  for (uint32_t y = 0; y < image.height; ++y) {
    StoreRow(image, bits, image.pixels + y * image.stride,
             rows.data() + (image.height - 1 - y) * stride);
  }

  std::lock_guard<std::mutex> guard(PluginLock());
  KelPalette palette = nullptr;
  if (bits != 24) {
    KelPaletteEntry entries[256] = {};
    const uint32_t count = 1u << bits;
    for (uint32_t i = 0; i < image.paletteCount; ++i) {
      entries[i] =
          KelPaletteEntry{image.palette[i].red, image.palette[i].green, image.palette[i].blue, 0};
    }
    palette = kelHostCreatePalette(entries, count);
    if (palette == nullptr) return LoaderError::kNoMemory;
  }
  const uint32_t dpi = image.dotsPerInch != 0 ? image.dotsPerInch : 72;
  ImageHeader header{};
  header.typeCode = static_cast<int16_t>(bits == 24  ? KEL_TYPE_DIRECT24
                                         : bits == 8 ? KEL_TYPE_INDEXED8
                                                     : KEL_TYPE_INDEXED4);
  header.width = static_cast<int32_t>(image.width);
  header.height = static_cast<int32_t>(image.height);
  header.rowStride = static_cast<int32_t>(stride);
  header.bitsPerPixel = static_cast<int16_t>(bits);
  header.xResolution = dpi;
  header.yResolution = dpi;
  header.palette = palette;
  TransferDesc transfer{};
  transfer.totalSize = static_cast<int32_t>(rows.size());
  transfer.bufferKind = KEL_BUFFER_ADDRESS;
  transfer.buffer = rows.data();
  transfer.storageKind = KEL_STORAGE_MEMORY;
  const bool saved = kelSaveHeader(file, &header, palette != nullptr ? 1 : 0, 0) == 1 &&
                     kelSaveImg(file, &transfer) == 1;
  if (palette != nullptr) kelHostDeletePalette(palette);
  return saved ? LoaderError::kNone : LoaderError::kCannotWrite;
}
