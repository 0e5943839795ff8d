#include "tests/encode/encode_harness.h"

#include <algorithm>
#include <cstring>

#include "pict/common/big_endian.h"
#include "pict/encode/encode_setup.h"
#include "pict/encode/row_loop.h"

uint32_t StoredRowBytes(const EncoderSpec& spec) {
  uint32_t bits = 24;
  if (spec.colourClass == kPictClassBilevel) bits = 1;
  if (spec.colourClass == kPictClassIndexed) bits = static_cast<uint32_t>(spec.bitsPerPixel);
  return (bits * spec.width + 7) / 8;
}

uint32_t HeaderLength(const EncoderSpec& spec) {
  if (spec.colourClass == kPictClassBilevel) return 594;
  if (spec.colourClass == kPictClassDirect) return 634;
  return spec.bitsPerPixel == 4 ? 766 : 638 + 8 * 256;
}

PictStatus StartEncoder(Encoder& encoder, const EncoderSpec& spec,
                        const std::vector<uint8_t>& palette) {
  encoder.spec = spec;
  InitWriter(encoder.writer);
  PictCodecBlock& block = encoder.block();
  block.rowBytes = spec.rowBytes != 0 ? spec.rowBytes : StoredRowBytes(spec);
  block.width = spec.width;
  block.height = spec.height;
  block.xRes = spec.xRes;
  block.yRes = spec.yRes;
  block.colourClass = spec.colourClass;
  block.bitsPerPixel = spec.bitsPerPixel;
  block.flags = spec.flags;
  PictStatus status = PictEncodeQuerySizes(&block);
  if (status != PictStatus::kSuccess) return status;
  if (spec.ioSize != 0) block.ioBufferSize = spec.ioSize;
  if (block.ioBufferSize < spec.ioAtLeast) block.ioBufferSize = spec.ioAtLeast;
  const uint32_t chunkRows = spec.chunkRows != 0 ? spec.chunkRows : spec.height;
  block.rowBufferSize = block.rowBytes * chunkRows;
  encoder.rows.assign(block.rowBufferSize, 0);
  encoder.io.assign(block.ioBufferSize, 0);
  encoder.state.assign(block.stateSize, 0);
  encoder.palette.assign(std::max<uint32_t>(block.paletteSize, 768), 0);
  std::copy(palette.begin(), palette.begin() + std::min<size_t>(palette.size(), 768),
            encoder.palette.begin());
  block.rowBuffer = encoder.rows.data();
  block.ioBuffer = encoder.io.data();
  block.stateBuffer = encoder.state.data();
  block.paletteBuffer = encoder.palette.data();
  return PictEncodeBegin(&block);
}

PictStatus EncodeRowsAndEnd(Encoder& encoder, const std::vector<uint8_t>& pixels) {
  PictCodecBlock& block = encoder.block();
  const uint32_t chunkRows =
      encoder.spec.chunkRows != 0 ? encoder.spec.chunkRows : encoder.spec.height;
  const size_t rowBytes = block.rowBytes;
  PictStatus result = PictStatus::kSuccess;
  for (uint32_t top = 0; top < encoder.spec.height && result == PictStatus::kSuccess;
       top += chunkRows) {
    const uint32_t rows = std::min<uint32_t>(chunkRows, encoder.spec.height - top);
    std::memcpy(block.rowBuffer, pixels.data() + top * rowBytes, rows * rowBytes);
    block.rowCount = static_cast<uint16_t>(rows);
    result = PictEncodeRows(&block);
  }
  const PictStatus end = PictEncodeEnd(&block);
  return result != PictStatus::kSuccess ? result : end;
}

EncoderSpec PluginSpec(int16_t colourClass, int16_t bitsPerPixel, uint16_t width, uint16_t height) {
  EncoderSpec spec;
  spec.colourClass = colourClass;
  spec.bitsPerPixel = bitsPerPixel;
  spec.width = width;
  spec.height = height;
  spec.flags = PictFlagPixelsBGR;
  spec.rowBytes = StoredRowBytes(spec);
  if (colourClass == kPictClassIndexed && bitsPerPixel == 4) spec.rowBytes += spec.rowBytes % 2;
  spec.ioAtLeast = 65535;
  spec.chunkRows = std::max<uint32_t>(1, 65535 / spec.rowBytes);
  return spec;
}

std::vector<uint8_t> EncodePicture(const EncoderSpec& spec, const std::vector<uint8_t>& palette,
                                   const std::vector<uint8_t>& pixels) {
  Encoder e;
  if (StartEncoder(e, spec, palette) != PictStatus::kSuccess) return {};
  if (EncodeRowsAndEnd(e, pixels) != PictStatus::kSuccess) return {};
  return e.writer.bytes;
}

uint32_t UnpackForTest(const uint8_t* packets, uint32_t available, uint32_t length, uint8_t* out) {
  uint32_t in = 0;
  uint32_t made = 0;
  while (made < length) {
    if (in >= available) return 0;
    const auto flag = static_cast<int8_t>(packets[in++]);
    if (flag >= 0) {
      const uint32_t n = static_cast<uint32_t>(flag) + 1;
      if (available - in < n || length - made < n) return 0;
      std::memcpy(out + made, packets + in, n);
      in += n;
      made += n;
    } else {
      const uint32_t n = 1u + static_cast<uint32_t>(-flag);
      if (in >= available || length - made < n) return 0;
      std::memset(out + made, packets[in++], n);
      made += n;
    }
  }
  return in;
}

std::string ReadStoredRows(const std::vector<uint8_t>& file, uint32_t headerLength,
                           uint32_t storedRowBytes, bool packed, uint32_t rows,
                           std::vector<uint8_t>& out) {
  out.assign(static_cast<size_t>(rows) * storedRowBytes, 0);
  size_t pos = headerLength;
  const uint32_t countWidth = storedRowBytes > 250 ? 2 : 1;
  for (uint32_t r = 0; r < rows; ++r) {
    uint8_t* row = out.data() + static_cast<size_t>(r) * storedRowBytes;
    if (!packed) {
      if (file.size() - pos < storedRowBytes) return "plain row " + std::to_string(r) + " cut off";
      std::memcpy(row, file.data() + pos, storedRowBytes);
      pos += storedRowBytes;
      continue;
    }
    if (file.size() - pos < countWidth) return "count of row " + std::to_string(r) + " cut off";
    const uint32_t n = countWidth == 1 ? file[pos] : ReadBE16(file.data() + pos);
    pos += countWidth;
    if (file.size() - pos < n) return "row " + std::to_string(r) + " cut off";
    if (UnpackForTest(file.data() + pos, n, storedRowBytes, row) != n) {
      return "packets of row " + std::to_string(r) + " do not match its count " + std::to_string(n);
    }
    pos += n;
  }
  const std::vector<uint8_t> tail(file.begin() + static_cast<ptrdiff_t>(pos), file.end());
  const bool odd = ((pos - 512) & 1) != 0;
  const std::vector<uint8_t> want =
      odd ? std::vector<uint8_t>{0, 0, 0xFF} : std::vector<uint8_t>{0, 0xFF};
  if (tail != want) return "end of picture wrong after " + std::to_string(pos) + " bytes";
  return "";
}

std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  int high = -1;
  for (char c : text) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return bytes;
}

std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < count; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    uint8_t b = static_cast<uint8_t>(x >> 24);
    // Never three equal bytes in a row: such rows cannot compress at all.
    if (i >= 2 && bytes[i - 1] == b && bytes[i - 2] == b) b = static_cast<uint8_t>(b + 1);
    bytes[i] = b;
  }
  return bytes;
}
