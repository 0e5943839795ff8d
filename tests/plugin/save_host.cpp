/*
 * Builds synthetic pictures, drives them through the plug-in's two-step save, and decodes the same
 * pictures independently so that a test can compare results. A HostPicture comes either from the
 * seeded generator or from an earlier read. SaveThroughHandle then runs the header entry, the
 * storage set-up and one of the two pixel entries in that order on one file handle.
 * HostPictureImage never calls the plug-in, so its RGB output serves as the expected image.
 * Bottom-up rows and padding to four bytes are assumed throughout.
 */
#include "tests/plugin/save_host.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/temp_files.h"

namespace {

// Marks both the stride padding and the bytes in front of an offset picture, so either kind
// showing up in a file is recognisable.
constexpr uint8_t kHostFill = 0xEE;

// A linear congruential generator modulo 2^32, repeatable for a given seed. The low 8 bits are
// dropped because they have short periods; the 24 bits left are just enough for a 24-bit pixel.
struct Random {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// Below 24 bits the leftmost pixel takes the highest bits. At 4 bits, x = 2 gives bit 8 and shift
// 4, the high half of byte 1; x = 3 gives shift 0, the low half. The mask keeps the neighbouring
// pixels.
void SetPixel(uint8_t* row, int16_t bits, int32_t x, uint32_t value) {
  if (bits == 24) {
    row[3 * x] = static_cast<uint8_t>(value);
    row[3 * x + 1] = static_cast<uint8_t>(value >> 8);
    row[3 * x + 2] = static_cast<uint8_t>(value >> 16);
    return;
  }
  const auto b = static_cast<uint32_t>(bits);
  const uint32_t bit = static_cast<uint32_t>(x) * b;
  const uint32_t shift = 8 - b - bit % 8;
  uint8_t& byte = row[bit / 8];
  const auto mask = static_cast<uint8_t>(((1u << b) - 1) << shift);
  byte = static_cast<uint8_t>((byte & ~mask) | ((value << shift) & mask));
}

// Must mirror SetPixel's bit order; at 24 bits the first byte of the pixel ends up lowest in the
// value.
uint32_t GetPixel(const uint8_t* row, int16_t bits, int32_t x) {
  if (bits == 24) {
    return row[3 * x] | (row[3 * x + 1] << 8) | (static_cast<uint32_t>(row[3 * x + 2]) << 16);
  }
  const auto b = static_cast<uint32_t>(bits);
  const uint32_t bit = static_cast<uint32_t>(x) * b;
  return (row[bit / 8] >> (8 - b - bit % 8)) & ((1u << b) - 1);
}

// Rounds up to whole bytes without padding: 13 pixels of 4 bits are 52 bits, so 7 bytes.
uint32_t PixelBytes(int16_t bits, int32_t width) {
  return (static_cast<uint32_t>(width) * static_cast<uint32_t>(bits) + 7) / 8;
}

}  // namespace

ImageHeader HostHeader(int16_t bits, int32_t width, int32_t height) {
  ImageHeader header{};
  header.typeCode = 3;
  header.bitsPerPixel = bits;
  header.width = width;
  header.height = height;
  // Signed 64-bit arithmetic lets tests ask for absurd or negative widths without overflow. 10
  // pixels of 8 bits give 111 / 32 * 4 = 12; a width of -10 gives -4.
  header.rowStride = static_cast<int32_t>((static_cast<int64_t>(width) * bits + 31) / 32 * 4);
  header.xResolution = 72;
  header.yResolution = 72;
  return header;
}

HostPicture MakeHostPicture(int16_t bits, int32_t width, int32_t height, uint32_t seed,
                            Pixels pixels, bool blackFirst) {
  HostPicture p;
  p.bitsPerPixel = bits;
  p.width = width;
  p.height = height;
  p.stride = static_cast<int32_t>(
      (static_cast<uint32_t>(width) * static_cast<uint32_t>(bits) + 31) / 32 * 4);
  p.rows.assign(static_cast<size_t>(p.stride) * static_cast<size_t>(height), kHostFill);
  const uint32_t pixelBytes = PixelBytes(bits, width);
  const uint32_t values = bits == 24 ? 0x1000000u : 1u << bits;
  // The odd multiplier maps different seeds to different starting states.
  Random random{seed * 2654435761u + 1};
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = p.rows.data() + static_cast<size_t>(y) * static_cast<size_t>(p.stride);
    if (pixels == Pixels::kNoise) {
      // Bytes, not pixels: each differs from the one before it.
      for (uint32_t i = 0; i < pixelBytes; ++i) {
        uint8_t byte = static_cast<uint8_t>(random.Next());
        // 255 wraps to 0 here, which still differs from its neighbour. The spare bits of a partly
        // used last byte are noise as well.
        if (i > 0 && byte == row[i - 1]) byte = static_cast<uint8_t>(byte + 1);
        row[i] = byte;
      }
      continue;
    }
    // Clears only the pixel bytes, so unused bits in the last one are zero while the padding keeps
    // its fill.
    std::fill(row, row + pixelBytes, uint8_t{0});
    if (pixels == Pixels::kFlat) continue;
    uint32_t value = 0;
    uint32_t left = 0;
    for (int32_t x = 0; x < width; ++x) {
      if (left == 0) {
        value = random.Next() % values;
        left = 1 + random.Next() % 12;
      }
      SetPixel(row, bits, x, value);
      --left;
    }
  }
  if (bits == 1) {
    const PlatPaletteEntry black{0, 0, 0, 0};
    const PlatPaletteEntry white{255, 255, 255, 0};
    p.palette = blackFirst ? std::vector<PlatPaletteEntry>{black, white}
                           : std::vector<PlatPaletteEntry>{white, black};
  } else if (bits != 24) {
    // Green alone, 255 - j, already makes all entries distinct for up to 256 colours.
    for (uint32_t j = 0; j < values; ++j) {
      p.palette.push_back(PlatPaletteEntry{static_cast<uint8_t>(j * 37 + 11),
                                           static_cast<uint8_t>(255 - j),
                                           static_cast<uint8_t>((j * 91) ^ 0x5A), 0});
    }
  }
  return p;
}

RgbImage HostPictureImage(const HostPicture& p) {
  RgbImage image;
  image.width = static_cast<uint32_t>(p.width);
  image.height = static_cast<uint32_t>(p.height);
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
  for (int32_t y = 0; y < p.height; ++y) {
    // Output row 0 reads stored row height - 1, turning the bottom-up picture upright.
    const uint8_t* row =
        p.rows.data() + static_cast<size_t>(p.stride) * static_cast<size_t>(p.height - 1 - y);
    for (int32_t x = 0; x < p.width; ++x) {
      uint8_t* out =
          &image.pixels[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 3];
      const uint32_t value = GetPixel(row, p.bitsPerPixel, x);
      if (p.bitsPerPixel == 24) {
        out[0] = static_cast<uint8_t>(value >> 16);
        out[1] = static_cast<uint8_t>(value >> 8);
        out[2] = static_cast<uint8_t>(value);
      } else {
        // An index past the palette's end shows as black, matching the black entries the encoder
        // holds for colours not given.
        const PlatPaletteEntry colour =
            value < p.palette.size() ? p.palette[value] : PlatPaletteEntry{0, 0, 0, 0};
        out[0] = colour.red;
        out[1] = colour.green;
        out[2] = colour.blue;
      }
    }
  }
  return image;
}

HostPicture PictureFromRead(const HostImage& image) {
  HostPicture p;
  p.bitsPerPixel = image.header.bitsPerPixel;
  p.width = image.header.width;
  p.height = image.header.height;
  p.stride = image.header.rowStride;
  p.xResolution = image.header.xResolution;
  p.yResolution = image.header.yResolution;
  p.palette = image.palette;
  // The rows start bitsOffset bytes into the storage, which must hold stride * height bytes from
  // there.
  const auto from = image.storage.begin() + image.bitsOffset;
  p.rows.assign(from, from + static_cast<long>(p.stride) * p.height);
  return p;
}

SaveOutcome SaveThroughHandle(const SaveEntries& entries, const HostPicture& picture,
                              const std::string& path, const SaveRequest& request) {
  SaveOutcome outcome;
  const PlatFile file = HostCreateFile(path.c_str());
  if (file == kPlatNoFile) {
    ADD_FAILURE() << "cannot create " << path;
    return outcome;
  }
  ImageHeader header{};
  header.typeCode = 0;
  header.width = picture.width;
  header.height = picture.height;
  header.rowStride = picture.stride;
  header.bitsPerPixel = picture.bitsPerPixel;
  header.xResolution = picture.xResolution;
  header.yResolution = picture.yResolution;
  if (!picture.palette.empty()) {
    header.palette =
        HostCreatePalette(picture.palette.data(), static_cast<uint32_t>(picture.palette.size()));
    EXPECT_NE(header.palette, nullptr);
  }
  outcome.headerResult = entries.saveHeader(file, &header, request.usePalette, 0);
  // The palette goes before the pixel save starts, so the header step has to have taken its
  // colours by then.
  if (header.palette != nullptr) {
    EXPECT_TRUE(HostDeletePalette(header.palette));
  }
  // After a refused header no pixel save is tried and saveResult stays 0.
  if (outcome.headerResult != 1) {
    HostCloseFile(file);
    if (request.keepFile) outcome.file = ReadFileBytes(path);
    return outcome;
  }

  const size_t offset = static_cast<size_t>(request.bitsOffset > 0 ? request.bitsOffset : 0);
  std::vector<uint8_t> memory(offset, kHostFill);
  memory.insert(memory.end(), picture.rows.begin(), picture.rows.end());
  // The cut is capped at the storage's size, so the subtraction cannot wrap.
  memory.resize(memory.size() - std::min<size_t>(request.cutStorage, memory.size()));
  // Copied before the bytes are moved into the storage, for the comparison at the end.
  const std::vector<uint8_t> before = memory;
  HostStorage storage;
  OpenHostStorage(storage, request.storage, std::move(memory), request.granularity);
  TransferDesc& transfer = storage.transfer;
  if (request.totalSize >= 0) transfer.totalSize = request.totalSize;

  if (request.noteFile != nullptr) *request.noteFile = file;
  // A non-zero offset or argument selects the DIB entry by itself; dibArgument 0 means that
  // bitsOffset is passed.
  const bool dib = request.dibEntry || request.bitsOffset != 0 || request.dibArgument != 0;
  const int32_t argument = request.dibArgument != 0 ? request.dibArgument : request.bitsOffset;
  // Armed only around the pixel save, so the header's buffers and the storage's own allocations
  // are not counted.
  if (request.saveAllocations >= 0) HostFailMemoryAfter(request.saveAllocations);
  outcome.saveResult =
      dib ? entries.saveDIBImg(file, &transfer, argument) : entries.saveImg(file, &transfer);
  if (request.saveAllocations >= 0) HostFailMemoryAfter(-1);
  if (request.noteFile != nullptr) *request.noteFile = kPlatNoFile;
  HostCloseFile(file);
  const std::vector<uint8_t> after = CloseHostStorage(storage);
  EXPECT_TRUE(after == before) << "the save changed the host's storage";
  if (request.keepFile) outcome.file = ReadFileBytes(path);
  return outcome;
}
