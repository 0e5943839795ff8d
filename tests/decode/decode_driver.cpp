#include "tests/decode/decode_driver.h"

#include <cstdio>

#include "pict/decode/decode_open.h"
#include "pict/decode/quicktime_rows.h"
#include "pict/decode/row_loop.h"

DecodeResult DecodePicture(const std::vector<uint8_t>& file, const DecodeOptions& options) {
  DecodeResult result;
  MemoryReader reader;
  InitReader(reader, file, options.maxChunk);
  if (options.seek) reader.block.skipProc = MemorySkip;
  if (options.inMemory) {
    reader.block.inputBytes = file.data();
    reader.block.inputSize = static_cast<uint32_t>(file.size());
  }
  PictCodecBlock& block = reader.block;
  block.imageDecoder = options.imageDecoder;
  PictDecodeQuerySizes(&block);
  std::vector<uint8_t> io(block.ioBufferSize);
  std::vector<uint8_t> state(block.stateSize);
  std::vector<uint8_t> palette(block.paletteSize);
  block.ioBuffer = io.data();
  block.stateBuffer = state.data();
  block.paletteBuffer = palette.data();
  result.openStatus = PictDecodeOpen(&block);
  result.block = block;
  result.palette = palette;
  result.reason = PictDecodeReason(&block);
  result.openSkipped = reader.skipped;
  if (result.openStatus != PictStatus::kSuccess) return result;
  result.headerLength = DecodeState(&block)->headerLength;

  if (block.ioBufferSize < options.ioBufferSize) block.ioBufferSize = options.ioBufferSize;
  io.resize(block.ioBufferSize);
  block.ioBuffer = io.data();
  state.resize(block.stateSize);  // keeps the bytes, may move them
  block.stateBuffer = state.data();
  reader.position = 0;

  const uint32_t rowsFit = options.rowBufferLimit / block.rowBytes;
  const uint32_t rowCapacity = rowsFit == 0 ? 1 : rowsFit;
  std::vector<uint8_t> rowBuffer(static_cast<size_t>(rowCapacity) * block.rowBytes);
  block.rowBuffer = rowBuffer.data();
  block.rowBufferSize = static_cast<uint32_t>(rowBuffer.size());
  block.flags = options.flags;
  result.rowsStatus = PictDecodeBegin(&block);
  if (result.rowsStatus != PictStatus::kSuccess) return result;
  while (result.rows.size() < static_cast<size_t>(block.height) * block.rowBytes) {
    const PictStatus status = PictDecodeRows(&block);
    if (status != PictStatus::kSuccess) {
      result.rowsStatus = status;
      result.reason = PictDecodeReason(&block);
      break;
    }
    result.rowCounts.push_back(block.rowCount);
    const size_t have = result.rows.size() / block.rowBytes;
    if (block.rowCount == 0 || block.rowCount > rowCapacity ||
        block.rowCount > block.height - have) {
      result.rowCountsValid = false;
    }
    const size_t take = std::min<size_t>(block.rowCount, block.height - have);
    result.rows.insert(result.rows.end(), rowBuffer.begin(),
                       rowBuffer.begin() + static_cast<long>(take * block.rowBytes));
  }
  // A pass stopped early leaves a QuickTime image started.
  PictQuickTimeEnd(&block);
  PictDecodeEnd(&block);
  return result;
}

RgbImage RowsAsImage(const DecodeResult& result) {
  const PictCodecBlock& block = result.block;
  RgbImage image;
  image.width = block.width;
  image.height = static_cast<uint32_t>(result.rows.size() / (block.rowBytes ? block.rowBytes : 1));
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = result.rows.data() + static_cast<size_t>(y) * block.rowBytes;
    for (uint32_t x = 0; x < image.width; ++x) {
      uint8_t* out = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
      if (block.colourClass == 3) {
        out[0] = row[3 * x + 2];
        out[1] = row[3 * x + 1];
        out[2] = row[3 * x];
        continue;
      }
      const uint32_t bits = block.colourClass == 1 ? 1 : static_cast<uint32_t>(block.bitsPerPixel);
      const uint32_t bit = x * bits;
      const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      for (int c = 0; c < 3; ++c) out[c] = result.palette[3 * index + c];
    }
  }
  return image;
}

std::string ReasonText(const DecodeResult& result) {
  return to_string(result.reason);
}

std::string StatusText(PictStatus status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(status));
  return std::string(text) + " (" + to_string(status) + ")";
}
