// The codec alone: every row of a picture decoded out of an in-memory file,
// and every row of a host image encoded into an in-memory file, with the
// buffers the plug-in gives it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "pict/common/codec_block.h"
#include "pict/decode/decode_open.h"
#include "pict/decode/row_loop.h"

namespace {

constexpr uint32_t kPluginChunkBytes = 65535;

struct MemoryInput {
  PictCodecBlock block;  // first member: the read procedure finds the rest through it
  const uint8_t* data;
  size_t length;
  size_t position;
};

uint32_t ReadFromMemory(void* buffer, uint32_t count, PictCodecBlock* block) {
  auto* in = reinterpret_cast<MemoryInput*>(block);
  const size_t n = std::min<size_t>(count, in->length - in->position);
  std::memcpy(buffer, in->data + in->position, n);
  in->position += n;
  return static_cast<uint32_t>(n);
}

// The plug-in seeks its file; here the position moves on.
uint32_t SkipInMemory(uint32_t count, PictCodecBlock* block) {
  auto* in = reinterpret_cast<MemoryInput*>(block);
  const size_t n = std::min<size_t>(count, in->length - in->position);
  in->position += n;
  return static_cast<uint32_t>(n);
}

// Buffers kept from one pass to the next, as large as the passes need.
struct DecodeBuffers {
  std::vector<uint8_t> io;
  std::vector<uint8_t> state;
  std::vector<uint8_t> palette;
  std::vector<uint8_t> rows;
};

void Fit(std::vector<uint8_t>& buffer, uint32_t size) {
  if (buffer.size() < size) buffer.resize(size);
}

// One pass as the plug-in makes it: open with the queried buffers, enlarge
// the I/O buffer to 65535 bytes, rewind, then rows into a buffer of as many
// whole rows as fit in 65535 bytes until the picture's height is there.
// Returns the bytes of rows delivered, 0 on any failure.
size_t DecodeOnce(const std::vector<uint8_t>& file, DecodeBuffers& buffers) {
  MemoryInput input{};
  input.data = file.data();
  input.length = file.size();
  PictCodecBlock& block = input.block;
  block.readProc = ReadFromMemory;
  block.skipProc = SkipInMemory;
  // The file is in memory: the decoder reads it in place, as the plug-in
  // reads a file it has mapped.
  block.inputBytes = file.data();
  block.inputSize = static_cast<uint32_t>(file.size());
  PictDecodeQuerySizes(&block);
  Fit(buffers.io, std::max(block.ioBufferSize, kPluginChunkBytes));
  Fit(buffers.state, block.stateSize);
  Fit(buffers.palette, block.paletteSize);
  block.ioBuffer = buffers.io.data();
  block.stateBuffer = buffers.state.data();
  block.paletteBuffer = buffers.palette.data();
  if (PictDecodeOpen(&block) != PictStatus::kSuccess) return 0;

  const uint32_t ioSize = std::max(block.ioBufferSize, kPluginChunkBytes);
  Fit(buffers.io, ioSize);
  Fit(buffers.state, block.stateSize);  // the state's bytes survive a move
  block.ioBuffer = buffers.io.data();
  block.ioBufferSize = ioSize;
  block.stateBuffer = buffers.state.data();
  input.position = 0;

  const uint32_t rowsPerChunk = std::max<uint32_t>(1, kPluginChunkBytes / block.rowBytes);
  Fit(buffers.rows, rowsPerChunk * block.rowBytes);
  block.rowBuffer = buffers.rows.data();
  block.rowBufferSize = rowsPerChunk * block.rowBytes;
  block.flags = PictFlagPixelsBGR;
  if (PictDecodeBegin(&block) != PictStatus::kSuccess) return 0;
  uint32_t rows = 0;
  while (rows < block.height) {
    if (PictDecodeRows(&block) != PictStatus::kSuccess || block.rowCount == 0) return 0;
    rows += block.rowCount;
  }
  PictDecodeEnd(&block);
  benchmark::DoNotOptimize(buffers.rows.data());
  return static_cast<size_t>(block.height) * block.rowBytes;
}

void Decode(benchmark::State& state, BenchKind kind, BenchContent content) {
  const std::vector<uint8_t>& file = CachedPictFile(kind, content);
  DecodeBuffers buffers;
  const size_t bytes = file.empty() ? 0 : DecodeOnce(file, buffers);
  if (bytes == 0) {
    state.SkipWithError("the picture does not decode");
    return;
  }
  MemcpyCeiling ceiling(bytes);
  for (auto _ : state) {
    if (!ceiling.Measure(state, [&] { return DecodeOnce(file, buffers) == bytes; })) {
      state.SkipWithError("a pass failed");
      return;
    }
  }
  ceiling.Report(state);
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void Encode(benchmark::State& state, BenchKind kind, BenchContent content) {
  const HostImage& image = CachedHostImage(kind, content);
  std::vector<uint8_t> out;
  size_t length = EncodeHostImage(image, out);
  if (length == 0) {
    state.SkipWithError("the image does not encode");
    return;
  }
  const size_t bytes = image.rows.size();
  MemcpyCeiling ceiling(bytes);
  for (auto _ : state) {
    const bool ok = ceiling.Measure(state, [&] {
      length = EncodeHostImage(image, out);
      benchmark::DoNotOptimize(out.data());
      return length != 0;
    });
    if (!ok) {
      state.SkipWithError("a pass failed");
      return;
    }
  }
  ceiling.Report(state);
  state.counters["file_bytes"] = static_cast<double>(length);
}

const BenchKind kKinds[] = {BenchKind::kBilevel, BenchKind::kIndexed4, BenchKind::kIndexed8,
                            BenchKind::kDirect24, BenchKind::kDirect16};
const BenchContent kContents[] = {BenchContent::kPhoto, BenchContent::kFlat};

}  // namespace

void RegisterCodecBenchmarks() {
  for (const BenchKind kind : kKinds) {
    for (const BenchContent content : kContents) {
      const std::string suffix = std::string(KindName(kind)) + "/" + ContentName(content);
      benchmark::RegisterBenchmark(("decode/" + suffix).c_str(), Decode, kind, content)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  for (const BenchKind kind : kKinds) {
    if (!EncoderWrites(kind)) continue;
    for (const BenchContent content : kContents) {
      const std::string suffix = std::string(KindName(kind)) + "/" + ContentName(content);
      benchmark::RegisterBenchmark(("encode/" + suffix).c_str(), Encode, kind, content)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}
