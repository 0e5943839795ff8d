#pragma once
// Reading a PICT file for a desktop framework's loader: through the
// plug-in's reader by file name, the same entries and decoder a host
// application on Windows drives, with the rows handed on as RGB.
#include <cstddef>
#include <cstdint>

#include "loaders/common/loader_error.h"

// The loader's side of a reading. `begin` is called once with the picture's
// size before any row; `rows` then takes `count` rows from `firstRow` on
// (top row first), 3 bytes a pixel in red, green, blue order, `stride` bytes
// apart. Either answers false to stop the reading, which then fails with
// `LoaderError::kStopped` (or the error the loader kept for itself).
struct RgbRowSink {
  void* context;
  bool (*begin)(void* context, uint32_t width, uint32_t height);
  bool (*rows)(void* context, uint32_t firstRow, uint32_t count, const uint8_t* rgb, size_t stride);
};

struct PictureSize {
  uint32_t width;
  uint32_t height;
};

// The largest picture a loader makes, in pixels: 16384 x 16384, 768 MiB of
// RGB. A header can claim up to 32767 x 32767 in a file of a few bytes.
constexpr uint64_t kMaxLoaderPixels = uint64_t{1} << 28;

// Reads the picture in the file at `path` to its last row. A picture is
// either read whole or refused: after a failure the rows handed on so far
// must be thrown away. Readings of one process run one at a time, since the
// plug-in has one session.
LoaderError ReadPictureFile(const char* path, const RgbRowSink& sink);

// The size of the picture at `path`, from its header alone.
LoaderError ReadPictureSize(const char* path, PictureSize* size);
