// PNG files to encode, decoded row by row with libspng: palette pictures and
// plain greys stay indexed, the rest becomes 24-bit; 16-bit samples are
// reduced to 8, and alpha or transparency is put on white.
#include <spng.h>

#include <cstring>

#include "host/picture_input.h"

namespace {

spng_ctx* Decoder(PictureInput& input) {
  return static_cast<spng_ctx*>(input.png);
}

int ReadFromStream(spng_ctx*, void* user, void* bytes, size_t length) {
  auto* input = static_cast<PictureInput*>(user);
  if (InputRead(input->stream, bytes, length)) return 0;
  return input->stream.error.empty() ? SPNG_IO_EOF : SPNG_IO_ERROR;
}

bool Refused(PictureInput& input, int code) {
  if (!input.stream.error.empty()) {
    input.error = "cannot read: " + input.stream.error;
  } else if (code == SPNG_IO_EOF) {
    input.error = "truncated: the PNG file ends early";
  } else {
    input.error = std::string("damaged PNG: ") + spng_strerror(code);
  }
  return false;
}

// Ancillary chunks kept in memory are bounded: text and profiles of any
// size are no reason to hold megabytes.
constexpr size_t kLargestChunk = 1 << 20;
constexpr size_t kChunkCache = 4 << 20;

}  // namespace

bool OpenPngInput(PictureInput& input) {
  spng_ctx* png = spng_ctx_new(0);
  if (png == nullptr) {
    input.error = "not enough memory for the PNG decoder";
    return false;
  }
  input.png = png;
  int code = spng_set_png_stream(png, &ReadFromStream, &input);
  if (code == 0) code = spng_set_chunk_limits(png, kLargestChunk, kChunkCache);
  if (code == 0) code = spng_set_image_limits(png, kLargestPictSide, kLargestPictSide);
  spng_ihdr ihdr{};
  if (code == 0) code = spng_get_ihdr(png, &ihdr);
  if (code == SPNG_EUSER_WIDTH || code == SPNG_EUSER_HEIGHT) {
    input.error = "too large for a PICT picture (at most " + std::to_string(kLargestPictSide) +
                  " pixels a side)";
    return false;
  }
  if (code != 0) return Refused(input, code);
  RasterLayout& l = input.layout;
  l.width = ihdr.width;
  l.height = ihdr.height;
  if (l.width > kLargestPictSide || l.height > kLargestPictSide)
    return true;  // refused by the caller
  if (ihdr.interlace_method != SPNG_INTERLACE_NONE) {
    input.error =
        "an interlaced PNG: its rows come in seven passes, which would need the whole "
        "picture in memory (write it without interlacing)";
    return false;
  }
  // Asking for a chunk reads the file up to the pixels: a failure other than
  // the chunk's absence is a damaged file.
  spng_phys phys{};
  code = spng_get_phys(png, &phys);
  if (code != 0 && code != SPNG_ECHUNKAVAIL) return Refused(input, code);
  if (code == 0 && phys.unit_specifier == 1) {
    l.xDpi = DotsPerInch(static_cast<int32_t>(phys.ppu_x > 0x7FFFFFFF ? 0 : phys.ppu_x));
    l.yDpi = DotsPerInch(static_cast<int32_t>(phys.ppu_y > 0x7FFFFFFF ? 0 : phys.ppu_y));
  }
  spng_trns trns{};
  code = spng_get_trns(png, &trns);
  if (code != 0 && code != SPNG_ECHUNKAVAIL) return Refused(input, code);
  const bool transparency = code == 0;
  input.pngBits = ihdr.bit_depth;
  input.pngColourType = ihdr.color_type;
  const bool grey = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE && !transparency;
  if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED || grey) {
    input.pngFormat = SPNG_FMT_RAW;  // as stored: 16-bit samples big-endian
    l.bits = ihdr.bit_depth == 2 ? 4 : ihdr.bit_depth > 8 ? 8 : ihdr.bit_depth;
    if (grey) {
      const uint32_t levels = ihdr.bit_depth >= 8 ? 256 : 1u << ihdr.bit_depth;
      for (uint32_t i = 0; i < levels; ++i) {
        const auto v = static_cast<uint8_t>(i * 255 / (levels - 1));
        l.palette.push_back(PlatPaletteEntry{v, v, v, 0});
      }
    } else {
      spng_plte plte{};
      code = spng_get_plte(png, &plte);
      if (code != 0) return Refused(input, code);
      for (uint32_t i = 0; i < plte.n_entries; ++i) {
        PlatPaletteEntry e{plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue, 0};
        if (transparency && i < trns.n_type3_entries) {
          const uint32_t a = trns.type3_alpha[i];
          e.red = static_cast<uint8_t>(OnWhite(e.red, a, 255));
          e.green = static_cast<uint8_t>(OnWhite(e.green, a, 255));
          e.blue = static_cast<uint8_t>(OnWhite(e.blue, a, 255));
        }
        l.palette.push_back(e);
      }
      input.composited = transparency;
    }
    l.palette.resize(size_t{1} << l.bits, PlatPaletteEntry{0, 0, 0, 0});
  } else {
    // Decoded to 16-bit RGBA, transparency applied, then put on white.
    input.pngFormat = SPNG_FMT_RGBA16;
    l.bits = 24;
    input.composited = transparency || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                       ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  }
  l.stride = static_cast<uint32_t>(DibRowStride(l.width, l.bits));
  const int flags = SPNG_DECODE_PROGRESSIVE | (transparency ? SPNG_DECODE_TRNS : 0);
  code = spng_decode_image(png, nullptr, 0, input.pngFormat, flags);
  if (code != 0) return Refused(input, code);
  size_t imageBytes = 0;
  code = spng_decoded_image_size(png, input.pngFormat, &imageBytes);
  if (code != 0) return Refused(input, code);
  input.raw.resize(imageBytes / l.height);
  return true;
}

bool ReadPngRow(PictureInput& input, uint8_t* row) {
  const int code = spng_decode_row(Decoder(input), input.raw.data(), input.raw.size());
  // The last row answers that the image is complete; the chunks after it
  // must be whole too (the last pixel data's checksum, the end chunk), or
  // the file is damaged or cut.
  if (code == SPNG_EOI) {
    const int end = spng_decode_chunks(Decoder(input));
    if (end != 0) return Refused(input, end);
  } else if (code != 0) {
    return Refused(input, code);
  }
  const RasterLayout& l = input.layout;
  const uint8_t* raw = input.raw.data();
  if (input.pngFormat == SPNG_FMT_RAW) {
    if (input.pngBits == 16) {
      for (uint32_t x = 0; x < l.width; ++x) {
        row[x] = ToEightBits((uint32_t{raw[2 * x]} << 8) | raw[2 * x + 1], 0xFFFF);
      }
    } else if (input.pngBits == 2) {
      // Two-bit indices widened to four.
      for (uint32_t x = 0; x < l.width; ++x) {
        const uint32_t index = (raw[x >> 2] >> (6 - 2 * (x & 3))) & 3u;
        row[x >> 1] = static_cast<uint8_t>(row[x >> 1] | ((x & 1) == 0 ? index << 4 : index));
      }
    } else {
      std::memcpy(row, raw, (size_t{l.width} * l.bits + 7) / 8);
    }
    return true;
  }
  uint16_t sample[4];
  for (uint32_t x = 0; x < l.width; ++x) {
    std::memcpy(sample, raw + 8 * size_t{x}, sizeof sample);
    for (int i = 0; i < 3; ++i) {
      const uint16_t on = OnWhite(sample[i], sample[3], 0xFFFF);
      row[3 * x + 2 - i] = ToEightBits(on, 0xFFFF);
    }
  }
  return true;
}

void ClosePngInput(PictureInput& input) {
  if (input.png != nullptr) spng_ctx_free(Decoder(input));
  input.png = nullptr;
}
