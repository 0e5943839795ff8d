// The decoder alone on arbitrary bytes: query, open, begin and rows until a
// call fails or every row is out, under several buffer layouts. Buffers are
// allocated at exactly the sizes the block states, so the sanitizers see any
// access beyond them, and the harness checks the contracts a caller relies on.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "pict/common/codec_block.h"
#include "pict/common/reason.h"
#include "pict/common/status.h"
#include "pict/decode/decode_open.h"
#include "pict/decode/quicktime_rows.h"
#include "pict/decode/row_loop.h"
#include "platform/images/image_decoders.h"

namespace {

constexpr uint32_t kPluginBufferBytes = 65535;  // the plug-in's I/O buffer and row limit

struct Layout {
  bool pluginSizes;   // I/O buffer of 65535 and as many rows as fit in 65535 bytes,
                      // else the sizes the open asks for and a row buffer of one row
  uint32_t maxChunk;  // 0: reads return all they may; else short reads of varying length
  uint16_t flags;     // flags for the rows
  bool secondPass;    // after a whole pass, begin again on the same open
  bool inPlace;       // the whole input handed over in memory, read where it lies
};

// The first and the last differ only in how the input comes: their rows
// must be the same, to the last.
const Layout kLayouts[] = {
    {true, 0, PictFlagPixelsBGR, false, false},
    {false, 61, PictFlagPixelsBGR, true, false},
    {false, 0, PictFlagPixelsPlanar | PictFlagPixelsBGR, false, false},
    {true, 0, PictFlagPixelsBGR, true, true},
};

struct Input {
  PictCodecBlock block;  // first, so that the read procedure finds the input
  const uint8_t* data;
  size_t length;
  size_t position;
  uint32_t maxChunk;
  uint32_t reads;
};

uint32_t ReadInput(void* buffer, uint32_t count, PictCodecBlock* block) {
  auto* input = reinterpret_cast<Input*>(block);
  // The decoder reads only into its own I/O buffer, never past its end.
  const auto start = reinterpret_cast<uintptr_t>(buffer);
  const auto io = reinterpret_cast<uintptr_t>(block->ioBuffer);
  FUZZ_CHECK(start >= io && start - io <= block->ioBufferSize &&
                 count <= block->ioBufferSize - (start - io),
             "read request lies inside the I/O buffer");
  FUZZ_CHECK(count != 0, "no read of nothing");
  size_t n = input->length - input->position;
  if (n > count) n = count;
  if (input->maxChunk != 0) {
    const uint32_t chunk = 1 + (input->reads * 37u) % input->maxChunk;
    if (n > chunk) n = chunk;
  }
  ++input->reads;
  if (n != 0) std::memcpy(buffer, input->data + input->position, n);
  input->position += n;
  return static_cast<uint32_t>(n);
}

// Exactly n bytes, left uninitialised as a caller's movable block may be.
using Buffer = std::unique_ptr<uint8_t[]>;
Buffer MakeBuffer(size_t n) {
  return Buffer(new uint8_t[n == 0 ? 1 : n]);
}

uint64_t HashRow(const uint8_t* row, uint32_t length) {
  uint64_t hash = 14695981039346656037ull;
  for (uint32_t i = 0; i < length; ++i) {
    hash = (hash ^ row[i]) * 1099511628211ull;
  }
  return hash;
}

// What the open of the last pass answered, and why.
struct OpenAnswer {
  PictStatus status;
  PictReason reason;
  bool operator==(const OpenAnswer& other) const {
    return status == other.status && reason == other.reason;
  }
};
OpenAnswer openAnswer{};

// One pass over the input; returns the hash of every row delivered.
std::vector<uint64_t> DecodeOnce(const uint8_t* data, size_t size, const Layout& layout) {
  std::vector<uint64_t> rows;
  Input input{};
  input.data = data;
  input.length = size;
  input.maxChunk = layout.maxChunk;
  PictCodecBlock& block = input.block;
  // QuickTime images go to the system's decoders, as the plug-in has them.
  static PictImageDecoder decoders{};
  if (decoders.start == nullptr) PlatImageDecoders(&decoders);
  block.imageDecoder = &decoders;

  FUZZ_CHECK(PictDecodeQuerySizes(&block) == PictStatus::kSuccess, "query succeeds");
  FUZZ_CHECK(block.ioBufferSize >= 4096 && block.paletteSize >= 768 &&
                 block.stateSize >= sizeof(PictDecodeState) && block.rowBufferSize == 0,
             "query sets the minimum sizes only");
  Buffer io = MakeBuffer(block.ioBufferSize);
  std::vector<uint8_t> state(block.stateSize, 0xA5);
  std::vector<uint8_t> palette(block.paletteSize);
  block.ioBuffer = io.get();
  block.stateBuffer = state.data();
  block.paletteBuffer = palette.data();
  block.readProc = ReadInput;
  if (layout.inPlace) {
    block.inputBytes = data;
    block.inputSize = static_cast<uint32_t>(size);
  }

  const PictStatus opened = PictDecodeOpen(&block);
  openAnswer = {opened, PictDecodeReason(&block)};
  FUZZ_CHECK(opened == PictStatus::kSuccess || opened == PictStatus::kDataFailure,
             "open of a well-set block fails only on the data");
  if (opened != PictStatus::kSuccess) return rows;

  const uint32_t rowBytes = block.rowBytes;
  FUZZ_CHECK(block.rowBufferSize == rowBytes, "open asks for one row");
  FUZZ_CHECK(block.ioBufferSize >= 4096 && block.ioBufferSize >= PictRowMinimum(rowBytes),
             "open asks for room for a row's packed form");
  FUZZ_CHECK(block.colourClass >= kPictClassNone && block.colourClass <= kPictClassDirect,
             "colour class is 0 to 3");
  if (block.colourClass == kPictClassDirect) {
    FUZZ_CHECK(block.stateSize >= sizeof(PictDecodeState) + rowBytes,
               "direct colour asks for a scratch row");
  }

  // Enlarge the buffers as the caller would, the state's bytes kept.
  uint32_t ioSize = block.ioBufferSize;
  if (layout.pluginSizes && ioSize < kPluginBufferBytes) ioSize = kPluginBufferBytes;
  Buffer bigIo = MakeBuffer(ioSize);
  std::vector<uint8_t> bigState(block.stateSize);
  std::memcpy(bigState.data(), state.data(), state.size());
  block.ioBuffer = bigIo.get();
  block.ioBufferSize = ioSize;
  block.stateBuffer = bigState.data();

  uint32_t rowsPerBuffer = 1;
  if (layout.pluginSizes && rowBytes != 0 && rowBytes < kPluginBufferBytes) {
    rowsPerBuffer = kPluginBufferBytes / rowBytes;
  }
  // At most 65535 bytes, or one row when a row is longer.
  const uint32_t rowBufferBytes = rowsPerBuffer * rowBytes;
  Buffer rowBuffer = MakeBuffer(rowBufferBytes);
  block.rowBuffer = rowBuffer.get();
  block.rowBufferSize = rowBufferBytes;
  block.flags = layout.flags;
  input.position = 0;

  const PictStatus begun = PictDecodeBegin(&block);
  if (begun != PictStatus::kSuccess) {
    const bool expected =
        (begun == PictStatus::kZeroWidth && block.width == 0) ||
        (begun == PictStatus::kMissingArgument && (block.height == 0 || rowBytes == 0)) ||
        (begun == PictStatus::kBadColourClass && block.colourClass == kPictClassNone);
    FUZZ_CHECK(expected, "begin refuses only what the picture lacks");
    return rows;
  }

  const uint32_t height = block.height;
  // One pass of rows from the begin on; the rows' hashes go to `out`.
  const auto pass = [&](std::vector<uint64_t>& out) {
    uint32_t delivered = 0;
    for (uint32_t calls = 1;; ++calls) {
      FUZZ_CHECK(calls <= height + 1, "the pass ends: every call delivers a row or fails");
      const PictStatus status = PictDecodeRows(&block);
      if (status != PictStatus::kSuccess) {
        FUZZ_CHECK(status == PictStatus::kDataFailure, "rows fail only on the data");
        break;
      }
      FUZZ_CHECK(block.rowCount != 0, "no call succeeds with 0 rows");
      FUZZ_CHECK(static_cast<uint64_t>(block.rowCount) * rowBytes <= block.rowBufferSize,
                 "rowCount rows of rowBytes fit the row buffer");
      FUZZ_CHECK(delivered + block.rowCount <= height, "never more rows than the picture has");
      for (uint32_t i = 0; i < block.rowCount; ++i) {
        out.push_back(HashRow(rowBuffer.get() + static_cast<size_t>(i) * rowBytes, rowBytes));
      }
      delivered += block.rowCount;
    }
    if (delivered == height) {
      FUZZ_CHECK(block.rowCount == 0, "a call after the last row reports no row");
    }
    return delivered;
  };
  const uint32_t delivered = pass(rows);
  if (layout.secondPass && delivered == height) {
    // The input put back at its start, a second begin gives the same rows.
    PictQuickTimeEnd(&block);
    input.position = 0;
    FUZZ_CHECK(PictDecodeBegin(&block) == PictStatus::kSuccess, "a second begin succeeds");
    std::vector<uint64_t> again;
    FUZZ_CHECK(pass(again) == height && again == rows, "a second pass gives the same rows");
  }
  // A pass that stopped early may leave a QuickTime image started.
  PictQuickTimeEnd(&block);
  FUZZ_CHECK(PictDecodeEnd(&block) == PictStatus::kSuccess, "end succeeds");
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint64_t> first;
  OpenAnswer firstOpen{};
  bool haveFirst = false;
  for (const Layout& layout : kLayouts) {
    const std::vector<uint64_t> rows = DecodeOnce(data, size, layout);
    if (layout.flags != PictFlagPixelsBGR) continue;
    if (!haveFirst) {
      first = rows;
      firstOpen = openAnswer;
      haveFirst = true;
      continue;
    }
    if (layout.inPlace) {
      FUZZ_CHECK(openAnswer == firstOpen, "the same open, read or in place");
      FUZZ_CHECK(rows == first, "the same rows, read or in place");
      continue;
    }
    // However the buffers and reads are cut, the rows that come out agree:
    // a layout may stop earlier on a damaged picture, never differ.
    const size_t common = rows.size() < first.size() ? rows.size() : first.size();
    for (size_t i = 0; i < common; ++i) {
      FUZZ_CHECK(rows[i] == first[i], "the same rows under every buffer layout");
    }
  }
  return 0;
}
