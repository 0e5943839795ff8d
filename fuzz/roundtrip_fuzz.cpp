// Encoder then decoder on pictures made from arbitrary bytes: the input
// chooses the kind, geometry, resolution, flags, buffer sizes, palette and
// pixels; the picture is encoded through the codec into memory and decoded
// again, and what comes back must be what went in.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "pict/common/codec_block.h"
#include "pict/common/status.h"
#include "pict/decode/decode_open.h"
#include "pict/decode/row_loop.h"
#include "pict/encode/encode_setup.h"
#include "pict/encode/row_loop.h"

namespace {

constexpr uint32_t kPluginBufferBytes = 65535;
constexpr uint32_t kPixelBudget = 1u << 13;  // bytes of rows per picture, keeps runs fast
constexpr uint16_t kDefaultDpi = 72;         // what the file says when no resolution is given

// Takes bytes off the front of the input; past its end everything is 0.
struct InputBytes {
  const uint8_t* data;
  size_t size;
  size_t position;

  uint8_t Byte() { return position < size ? data[position++] : 0; }
  uint16_t Word() {
    const uint16_t high = Byte();
    return static_cast<uint16_t>(high << 8 | Byte());
  }
  // Fills `out`, cycling over what is left of the input.
  void Fill(uint8_t* out, size_t n) {
    const size_t left = size - position;
    for (size_t i = 0; i < n; ++i) out[i] = left == 0 ? 0 : data[position + i % left];
  }
};

struct Kind {
  int16_t colourClass;
  int16_t bitsPerPixel;
  uint32_t bits;            // per pixel in a stored row
  uint32_t paletteColours;  // colours the file keeps
};

const Kind kKinds[] = {
    {kPictClassBilevel, 0, 1, 0},
    {kPictClassIndexed, 4, 4, 16},
    {kPictClassIndexed, 8, 8, 256},
    {kPictClassDirect, 0, 24, 0},
};

struct Output {
  PictCodecBlock block;  // first, so that the procedures find their context
  std::vector<uint8_t> file;
  const uint8_t* readFrom;
  size_t readPosition;
};

// The decoder reads only into its I/O buffer. (The encoder may write from
// elsewhere, a row count of its own say: a write procedure takes any address.)
void CheckInsideIo(const void* buffer, uint32_t count, const PictCodecBlock* block) {
  const auto start = reinterpret_cast<uintptr_t>(buffer);
  const auto io = reinterpret_cast<uintptr_t>(block->ioBuffer);
  FUZZ_CHECK(start >= io && start - io <= block->ioBufferSize &&
                 count <= block->ioBufferSize - (start - io),
             "read lies inside the I/O buffer");
}

uint32_t WriteOutput(const void* buffer, uint32_t count, PictCodecBlock* block) {
  auto* output = reinterpret_cast<Output*>(block);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  output->file.insert(output->file.end(), bytes, bytes + count);
  return count;
}

uint32_t ReadOutput(void* buffer, uint32_t count, PictCodecBlock* block) {
  CheckInsideIo(buffer, count, block);
  auto* output = reinterpret_cast<Output*>(block);
  size_t n = output->file.size() - output->readPosition;
  if (n > count) n = count;
  if (n != 0) std::memcpy(buffer, output->file.data() + output->readPosition, n);
  output->readPosition += n;
  return static_cast<uint32_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputBytes in{data, size, 0};
  const Kind& kind = kKinds[in.Byte() % 4];
  const uint8_t options = in.Byte();
  const bool direct = kind.colourClass == kPictClassDirect;
  const uint32_t widest = direct ? kPictLargestDirectWidth : kPictLargestSide;
  // Mostly narrow pictures, which run fast; the top bit asks for any width.
  const uint16_t widthWord = in.Word();
  const uint32_t widthRange = (widthWord & 0x8000) != 0 ? widest : 1024;
  const auto width = static_cast<uint16_t>(1 + (widthWord & 0x7FFF) % widthRange);
  const uint32_t storedRowBytes = (kind.bits * width + 7) / 8;
  uint32_t tallest = kPixelBudget / storedRowBytes;
  if (tallest == 0) tallest = 1;
  const auto height = static_cast<uint16_t>(1 + in.Word() % tallest);
  const uint16_t xRes = in.Word();
  const uint16_t yRes = in.Word();
  const auto paletteFlags = static_cast<uint16_t>(options & 3);
  const auto pixelFlags =
      static_cast<uint16_t>(options & (PictFlagPixelsPlanar | PictFlagPixelsBGR));
  const bool pluginIo = (options & 0x10) != 0;
  const uint32_t rowPad = (options >> 5) & 3;  // a host stride may run past the stored row
  const uint32_t chunkRows = 1 + in.Byte();    // rows handed over per call
  // Packed rows gathered across calls in the I/O buffer, written when it
  // fills and at the end.
  const uint16_t gathered = (options & 0x80) != 0 ? PictFlagWholeWrites : 0;
  const uint16_t flags = static_cast<uint16_t>(paletteFlags | pixelFlags | gathered);

  std::vector<uint8_t> palette(kPictPaletteBytes);
  in.Fill(palette.data(), palette.size());
  in.position += in.position < size ? 1 : 0;  // pixels start one byte on from the palette
  const uint32_t rowBytes = storedRowBytes + rowPad;
  std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * height);
  in.Fill(pixels.data(), pixels.size());

  // Encode.
  Output out{};
  PictCodecBlock& enc = out.block;
  enc.width = width;
  enc.height = height;
  enc.xRes = xRes;
  enc.yRes = yRes;
  enc.colourClass = kind.colourClass;
  enc.bitsPerPixel = kind.bitsPerPixel;
  enc.rowBytes = rowBytes;
  enc.flags = flags;
  enc.writeProc = WriteOutput;
  FUZZ_CHECK(PictEncodeQuerySizes(&enc) == PictStatus::kSuccess, "encoder query succeeds");
  if (pluginIo && enc.ioBufferSize < kPluginBufferBytes) enc.ioBufferSize = kPluginBufferBytes;
  uint32_t rowsPerChunk = chunkRows;
  if (rowsPerChunk > height) rowsPerChunk = height;
  enc.rowBufferSize = rowsPerChunk * rowBytes;
  std::vector<uint8_t> encIo(enc.ioBufferSize);
  std::vector<uint8_t> encRows(enc.rowBufferSize);
  std::vector<uint8_t> encState(enc.stateSize);
  std::vector<uint8_t> encPalette(palette);
  enc.ioBuffer = encIo.data();
  enc.rowBuffer = encRows.data();
  enc.stateBuffer = encState.data();
  enc.paletteBuffer = encPalette.data();
  FUZZ_CHECK(PictEncodeBegin(&enc) == PictStatus::kSuccess,
             "encoder takes every picture it can hold");
  for (uint32_t row = 0; row < height; row += rowsPerChunk) {
    const uint32_t n = height - row < rowsPerChunk ? height - row : rowsPerChunk;
    std::memcpy(encRows.data(), pixels.data() + static_cast<size_t>(row) * rowBytes,
                static_cast<size_t>(n) * rowBytes);
    enc.rowCount = static_cast<uint16_t>(n);
    FUZZ_CHECK(PictEncodeRows(&enc) == PictStatus::kSuccess, "rows encode");
  }
  FUZZ_CHECK(PictEncodeEnd(&enc) == PictStatus::kSuccess, "end encodes");
  const std::vector<uint8_t>& file = out.file;
  FUZZ_CHECK(file.size() >= kPictPreambleBytes + 2 && file[file.size() - 2] == 0x00 &&
                 file[file.size() - 1] == 0xFF && (file.size() - kPictPreambleBytes) % 2 == 0,
             "the picture ends with the end opcode at an even offset");

  // Decode, as the plug-in does: query, open, enlarge, rewind, rows.
  PictCodecBlock& dec = out.block;
  dec = PictCodecBlock{};
  out.readPosition = 0;
  dec.readProc = ReadOutput;
  dec.flags = paletteFlags;
  FUZZ_CHECK(PictDecodeQuerySizes(&dec) == PictStatus::kSuccess, "decoder query succeeds");
  std::vector<uint8_t> decIo(dec.ioBufferSize);
  std::vector<uint8_t> decState(dec.stateSize);
  std::vector<uint8_t> decPalette(dec.paletteSize);
  dec.ioBuffer = decIo.data();
  dec.stateBuffer = decState.data();
  dec.paletteBuffer = decPalette.data();
  FUZZ_CHECK(PictDecodeOpen(&dec) == PictStatus::kSuccess, "our own picture opens");
  FUZZ_CHECK(dec.width == width && dec.height == height, "geometry comes back");
  FUZZ_CHECK(
      dec.xRes == (xRes != 0 ? xRes : kDefaultDpi) && dec.yRes == (yRes != 0 ? yRes : kDefaultDpi),
      "resolution comes back");
  FUZZ_CHECK(dec.colourClass == kind.colourClass, "colour class comes back");
  FUZZ_CHECK(dec.rowBytes == storedRowBytes, "rows come back at their stored length");
  if (kind.colourClass == kPictClassIndexed) {
    FUZZ_CHECK(dec.bitsPerPixel == kind.bitsPerPixel, "depth comes back");
    // Same palette flags both ways: the same layout of the colours kept.
    for (uint32_t i = 0; i < kind.paletteColours; ++i) {
      for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t at = (paletteFlags & PictFlagPalettePlanar) != 0 ? c * 256 + i : 3 * i + c;
        FUZZ_CHECK(decPalette[at] == palette[at], "palette comes back");
      }
    }
  }

  // A bilevel picture reads back as white on black: rows whose colour 0 was
  // the darker come back inverted.
  bool inverted = false;
  if (kind.colourClass == kPictClassBilevel) {
    uint32_t sum[2] = {0, 0};
    for (uint32_t i = 0; i < 2; ++i) {
      for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t at = (paletteFlags & PictFlagPalettePlanar) != 0 ? c * 256 + i : 3 * i + c;
        sum[i] += palette[at];
      }
    }
    inverted = sum[0] < sum[1];
  }

  std::vector<uint8_t> bigIo(pluginIo && dec.ioBufferSize < kPluginBufferBytes ? kPluginBufferBytes
                                                                               : dec.ioBufferSize);
  std::vector<uint8_t> bigState(dec.stateSize);
  std::memcpy(bigState.data(), decState.data(), decState.size());
  dec.ioBuffer = bigIo.data();
  dec.ioBufferSize = static_cast<uint32_t>(bigIo.size());
  dec.stateBuffer = bigState.data();
  const uint32_t decRowsPerBuffer =
      storedRowBytes < kPluginBufferBytes ? kPluginBufferBytes / storedRowBytes : 1;
  std::vector<uint8_t> decRows(static_cast<size_t>(decRowsPerBuffer) * storedRowBytes);
  dec.rowBuffer = decRows.data();
  dec.rowBufferSize = static_cast<uint32_t>(decRows.size());
  dec.flags = pixelFlags;
  out.readPosition = 0;
  FUZZ_CHECK(PictDecodeBegin(&dec) == PictStatus::kSuccess, "decoder begins");
  uint32_t row = 0;
  while (row < height) {
    FUZZ_CHECK(PictDecodeRows(&dec) == PictStatus::kSuccess, "every row decodes");
    FUZZ_CHECK(dec.rowCount != 0 && row + dec.rowCount <= height, "rows delivered in bounds");
    for (uint32_t i = 0; i < dec.rowCount; ++i, ++row) {
      const uint8_t* have = decRows.data() + static_cast<size_t>(i) * storedRowBytes;
      const uint8_t* want = pixels.data() + static_cast<size_t>(row) * rowBytes;
      for (uint32_t b = 0; b < storedRowBytes; ++b) {
        const uint8_t expected = inverted ? static_cast<uint8_t>(~want[b]) : want[b];
        FUZZ_CHECK(have[b] == expected, "pixels come back");
      }
    }
  }
  FUZZ_CHECK(PictDecodeRows(&dec) == PictStatus::kDataFailure && dec.rowCount == 0,
             "nothing after the last row");
  return 0;
}
