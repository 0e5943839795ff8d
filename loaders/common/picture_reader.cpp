#include "loaders/common/picture_reader.h"

#include <kelpct32.h>
#include <kelpct32_host.h>

#include <algorithm>
#include <new>
#include <vector>

#include "loaders/common/plugin_lock.h"

namespace {

// A portion holds as many rows as fit in this many bytes of the plug-in's
// rows (at least one), so memory stays small whatever the picture's height.
constexpr uint64_t kPortionBytes = 1u << 20;

struct Description {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitsPerPixel = 0;
  uint32_t stride = 0;
  uint8_t palette[256][3] = {};
};

// The plug-in's rows are those of a device-independent bitmap: rows a
// multiple of 4 bytes, pixels packed from the high bits, direct colour as
// blue, green, red.
uint64_t HostStride(uint32_t width, uint32_t bits) {
  return (uint64_t{width} * bits + 31) / 32 * 4;
}

// Closes the file and, with no file open, releases the reader's buffers.
void CloseReading() {
  kelCloseFile();
  kelCloseFile();
}

LoaderError Describe(const char* path, Description* d) {
  if (kelOpenFile(path) != 1) return LoaderError::kCannotOpen;
  ImageInfo info{};
  if (kelGetImageInfo(&info) != 1) return LoaderError::kNotAPicture;
  if (info.palette != nullptr) {
    KelPaletteEntry entries[256];
    const uint32_t count = kelHostGetPaletteEntries(info.palette, 0, 256, entries);
    for (uint32_t i = 0; i < count; ++i) {
      d->palette[i][0] = entries[i].red;
      d->palette[i][1] = entries[i].green;
      d->palette[i][2] = entries[i].blue;
    }
    kelHostDeletePalette(info.palette);
  }
  const auto bits = static_cast<uint32_t>(info.bitsPerPixel);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return LoaderError::kNotAPicture;
  if (bits != 24 && info.palette == nullptr) return LoaderError::kNotAPicture;
  if (info.width == 0 || info.height == 0) return LoaderError::kNotAPicture;
  if (uint64_t{info.width} * info.height > kMaxLoaderPixels) return LoaderError::kTooLarge;
  d->width = info.width;
  d->height = info.height;
  d->bitsPerPixel = bits;
  d->stride = static_cast<uint32_t>(HostStride(info.width, bits));
  return LoaderError::kNone;
}

void RowToRgb(const Description& d, const uint8_t* row, uint8_t* rgb) {
  if (d.bitsPerPixel == 24) {
    for (uint32_t x = 0; x < d.width; ++x) {
      rgb[3 * x] = row[3 * x + 2];
      rgb[3 * x + 1] = row[3 * x + 1];
      rgb[3 * x + 2] = row[3 * x];
    }
    return;
  }
  const uint32_t bits = d.bitsPerPixel;
  const uint32_t perByte = 8 / bits;
  const uint32_t mask = (1u << bits) - 1;
  for (uint32_t x = 0; x < d.width; ++x) {
    const uint32_t shift = 8 - bits * (x % perByte + 1);
    const uint32_t index = (row[x / perByte] >> shift) & mask;
    std::copy(d.palette[index], d.palette[index] + 3, rgb + 3 * x);
  }
}

LoaderError ReadRows(const Description& d, const RgbRowSink& sink) {
  const uint32_t portionRows = static_cast<uint32_t>(
      std::min<uint64_t>(d.height, std::max<uint64_t>(1, kPortionBytes / d.stride)));
  const size_t rgbStride = size_t{d.width} * 3;
  std::vector<uint8_t> block;
  std::vector<uint8_t> rgb;
  try {
    block.resize(size_t{portionRows} * d.stride);
    rgb.resize(size_t{portionRows} * rgbStride);
  } catch (const std::bad_alloc&) {
    return LoaderError::kNoMemory;
  }
  if (!sink.begin(sink.context, d.width, d.height)) return LoaderError::kStopped;
  for (uint32_t first = 0; first < d.height; first += portionRows) {
    const uint32_t count = std::min(portionRows, d.height - first);
    if (kelGetImagePortailData(block.data(), static_cast<int32_t>(count)) != 1) {
      return LoaderError::kDamagedRows;
    }
    // The block is bottom-up: its last slot holds the portion's first row.
    for (uint32_t i = 0; i < count; ++i) {
      RowToRgb(d, block.data() + size_t{count - 1 - i} * d.stride, rgb.data() + i * rgbStride);
    }
    if (!sink.rows(sink.context, first, count, rgb.data(), rgbStride)) {
      return LoaderError::kStopped;
    }
  }
  return LoaderError::kNone;
}

}  // namespace

LoaderError ReadPictureFile(const char* path, const RgbRowSink& sink) {
  std::lock_guard<std::mutex> guard(PluginLock());
  Description d;
  LoaderError error = Describe(path, &d);
  if (error == LoaderError::kNone) error = ReadRows(d, sink);
  CloseReading();
  return error;
}

LoaderError ReadPictureSize(const char* path, PictureSize* size) {
  std::lock_guard<std::mutex> guard(PluginLock());
  Description d;
  const LoaderError error = Describe(path, &d);
  CloseReading();
  if (error == LoaderError::kNone) *size = PictureSize{d.width, d.height};
  return error;
}
