// The renderer against the streaming decoder: the same photo-like 24-bit
// pixels decoded as one streamed picture, and drawn on a canvas from a
// picture of 12 tiles (4 across, 3 down), each pass ending with every row
// in the host's form (blue, green, red). The canvas is allocated in every
// pass, as the plug-in does for every read.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_common.h"
#include "pict/decode/decode_open.h"
#include "pict/decode/row_loop.h"
#include "pict/encode/pack.h"
#include "pict/render/render.h"

namespace {

constexpr uint32_t kChunkBytes = 65535;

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

void Word(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void Long(std::vector<uint8_t>& out, uint32_t v) {
  Word(out, v >> 16);
  Word(out, v & 0xFFFFu);
}
void Rect(std::vector<uint8_t>& out, uint32_t top, uint32_t left, uint32_t bottom, uint32_t right) {
  Word(out, top);
  Word(out, left);
  Word(out, bottom);
  Word(out, right);
}

// The frame and the extended header at 72 dpi, up to the first opcode after
// them.
std::vector<uint8_t> PictureStart(uint32_t w, uint32_t h) {
  std::vector<uint8_t> out(512, 0);
  Word(out, 0);
  Rect(out, 0, 0, h, w);
  Word(out, 0x0011);
  Word(out, 0x02FF);
  Word(out, 0x0C00);
  Word(out, 0xFFFE);
  Word(out, 0);
  Long(out, 72u << 16);
  Long(out, 72u << 16);
  Rect(out, 0, 0, h, w);
  Long(out, 0);
  Word(out, 0x001E);
  return out;
}

// The host image's pixels as 12 DirectBitsRect tiles, rows packed plane by
// plane (pack type 4), each tile with its own bounds.
std::vector<uint8_t> TiledFile(const HostImage& image) {
  const uint32_t w = image.width;
  const uint32_t h = image.height;
  std::vector<uint8_t> out = PictureStart(w, h);
  std::vector<uint8_t> planes;
  std::vector<uint8_t> packed;
  for (uint32_t ty = 0; ty < 3; ++ty) {
    for (uint32_t tx = 0; tx < 4; ++tx) {
      const uint32_t left = w * tx / 4;
      const uint32_t right = w * (tx + 1) / 4;
      const uint32_t top = h * ty / 3;
      const uint32_t bottom = h * (ty + 1) / 3;
      const uint32_t tw = right - left;
      if ((out.size() & 1u) != 0) out.push_back(0);
      Word(out, 0x009A);
      Long(out, 0xFF);
      Word(out, 0x8000 | (4 * tw));
      Rect(out, top, left, bottom, right);
      Word(out, 0);  // version
      Word(out, 4);  // pack type: planes
      Long(out, 0);
      Long(out, 72u << 16);
      Long(out, 72u << 16);
      Word(out, 16);
      Word(out, 32);
      Word(out, 3);
      Word(out, 8);
      Long(out, 0);
      Long(out, 0);
      Long(out, 0);
      Rect(out, top, left, bottom, right);
      Rect(out, top, left, bottom, right);
      Word(out, 0);
      planes.resize(3 * tw);
      packed.resize(PictRowMinimum(3 * tw));
      for (uint32_t y = top; y < bottom; ++y) {
        const uint8_t* bgr = image.rows.data() + static_cast<size_t>(y) * image.rowBytes;
        for (uint32_t x = 0; x < tw; ++x) {
          planes[x] = bgr[3 * (left + x) + 2];
          planes[tw + x] = bgr[3 * (left + x) + 1];
          planes[2 * tw + x] = bgr[3 * (left + x)];
        }
        uint8_t* end = PackBitsRow(planes.data(), packed.data(), 3 * tw);
        const auto count = static_cast<uint32_t>(end - packed.data());
        if (4 * tw > kPictOneByteCountLimit) {
          Word(out, count);
        } else {
          out.push_back(static_cast<uint8_t>(count));
        }
        out.insert(out.end(), packed.data(), end);
      }
    }
  }
  if ((out.size() & 1u) != 0) out.push_back(0);
  Word(out, 0x00FF);
  return out;
}

// The top-left quarter of the host image's pixels as one DirectBitsRect
// drawn at twice its size over the whole frame: the canvas takes the
// frame's pixels, two columns and two rows of it for each of the map's.
std::vector<uint8_t> ScaledFile(const HostImage& image) {
  const uint32_t w = image.width;
  const uint32_t h = image.height;
  const uint32_t mw = w / 2;
  const uint32_t mh = h / 2;
  std::vector<uint8_t> out = PictureStart(w, h);
  Word(out, 0x009A);
  Long(out, 0xFF);
  Word(out, 0x8000 | (4 * mw));
  Rect(out, 0, 0, mh, mw);
  Word(out, 0);  // version
  Word(out, 4);  // pack type: planes
  Long(out, 0);
  Long(out, 72u << 16);
  Long(out, 72u << 16);
  Word(out, 16);
  Word(out, 32);
  Word(out, 3);
  Word(out, 8);
  Long(out, 0);
  Long(out, 0);
  Long(out, 0);
  Rect(out, 0, 0, mh, mw);
  Rect(out, 0, 0, h, w);
  Word(out, 0);
  std::vector<uint8_t> planes(3 * mw);
  std::vector<uint8_t> packed(PictRowMinimum(3 * mw));
  for (uint32_t y = 0; y < mh; ++y) {
    const uint8_t* bgr = image.rows.data() + static_cast<size_t>(y) * image.rowBytes;
    for (uint32_t x = 0; x < mw; ++x) {
      planes[x] = bgr[3 * x + 2];
      planes[mw + x] = bgr[3 * x + 1];
      planes[2 * mw + x] = bgr[3 * x];
    }
    uint8_t* end = PackBitsRow(planes.data(), packed.data(), 3 * mw);
    const auto count = static_cast<uint32_t>(end - packed.data());
    if (4 * mw > kPictOneByteCountLimit) {
      Word(out, count);
    } else {
      out.push_back(static_cast<uint8_t>(count));
    }
    out.insert(out.end(), packed.data(), end);
  }
  if ((out.size() & 1u) != 0) out.push_back(0);
  Word(out, 0x00FF);
  return out;
}

// The bilevel host image's bits as 12 PackBitsRect bitmaps (4 across, 3
// down), each tile's columns starting on a byte of its own.
std::vector<uint8_t> BitmapTilesFile(const HostImage& image) {
  const uint32_t w = image.width / 32 * 32;
  const uint32_t h = image.height;
  std::vector<uint8_t> out = PictureStart(w, h);
  std::vector<uint8_t> packed;
  for (uint32_t ty = 0; ty < 3; ++ty) {
    for (uint32_t tx = 0; tx < 4; ++tx) {
      const uint32_t left = w * tx / 4;
      const uint32_t right = w * (tx + 1) / 4;
      const uint32_t top = h * ty / 3;
      const uint32_t bottom = h * (ty + 1) / 3;
      const uint32_t rowBytes = (right - left) / 8;
      Word(out, 0x0098);
      Word(out, rowBytes);
      Rect(out, top, left, bottom, right);
      Rect(out, top, left, bottom, right);
      Rect(out, top, left, bottom, right);
      Word(out, 0);
      packed.resize(PictRowMinimum(rowBytes));
      for (uint32_t y = top; y < bottom; ++y) {
        const uint8_t* bits =
            image.rows.data() + static_cast<size_t>(y) * image.rowBytes + left / 8;
        uint8_t* end = PackBitsRow(bits, packed.data(), rowBytes);
        const auto count = static_cast<uint32_t>(end - packed.data());
        if (rowBytes > kPictOneByteCountLimit) {
          Word(out, count);
        } else {
          out.push_back(static_cast<uint8_t>(count));
        }
        out.insert(out.end(), packed.data(), end);
      }
      if ((out.size() & 1u) != 0) out.push_back(0);
    }
  }
  Word(out, 0x00FF);
  return out;
}

// The streamed picture through the decoder with the plug-in's buffers.
size_t StreamOnce(const std::vector<uint8_t>& file, std::vector<uint8_t>& io,
                  std::vector<uint8_t>& stateBuffer, std::vector<uint8_t>& palette,
                  std::vector<uint8_t>& rows) {
  MemoryInput input{};
  input.data = file.data();
  input.length = file.size();
  PictCodecBlock& block = input.block;
  block.readProc = ReadFromMemory;
  PictDecodeQuerySizes(&block);
  io.resize(std::max<size_t>(io.size(), std::max(block.ioBufferSize, kChunkBytes)));
  stateBuffer.resize(std::max<size_t>(stateBuffer.size(), block.stateSize));
  palette.resize(std::max<size_t>(palette.size(), block.paletteSize));
  block.ioBuffer = io.data();
  block.stateBuffer = stateBuffer.data();
  block.paletteBuffer = palette.data();
  if (PictDecodeOpen(&block) != PictStatus::kSuccess) return 0;
  const uint32_t ioSize = std::max(block.ioBufferSize, kChunkBytes);
  io.resize(std::max<size_t>(io.size(), ioSize));
  stateBuffer.resize(std::max<size_t>(stateBuffer.size(), block.stateSize));
  block.ioBuffer = io.data();
  block.ioBufferSize = ioSize;
  block.stateBuffer = stateBuffer.data();
  input.position = 0;
  const uint32_t perChunk = std::max<uint32_t>(1, kChunkBytes / block.rowBytes);
  rows.resize(std::max<size_t>(rows.size(), perChunk * block.rowBytes));
  block.rowBuffer = rows.data();
  block.rowBufferSize = perChunk * block.rowBytes;
  block.flags = PictFlagPixelsBGR;
  if (PictDecodeBegin(&block) != PictStatus::kSuccess) return 0;
  uint32_t done = 0;
  while (done < block.height) {
    if (PictDecodeRows(&block) != PictStatus::kSuccess || block.rowCount == 0) return 0;
    done += block.rowCount;
    benchmark::DoNotOptimize(rows.data());
  }
  PictDecodeEnd(&block);
  return static_cast<size_t>(block.height) * block.rowBytes;
}

// Both passes of the renderer. With `kept` null the canvas and the scratch
// are allocated for the pass, as the plug-in allocates them for a read;
// otherwise they are kept from pass to pass, as the streamed pass keeps its
// buffers.
struct KeptMemory {
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> scratch;
};

size_t RenderOnce(const std::vector<uint8_t>& file, std::vector<uint8_t>& io, KeptMemory* kept) {
  MemoryInput input{};
  input.data = file.data();
  input.length = file.size();
  input.block.readProc = ReadFromMemory;
  io.resize(std::max<size_t>(io.size(), kPictRenderWindowBytes));
  const auto capacity = static_cast<uint32_t>(io.size());
  PictByteWindow w = PictWindowOverInput(io.data(), capacity, 0, 0, &input.block);
  PictWindowSkip(&w, 512);
  PictRenderPlan plan;
  if (PictPlanPicture(&w, 512, &plan) != PictReason::kNone) return 0;
  std::unique_ptr<uint8_t[]> fresh;
  std::unique_ptr<uint32_t[]> freshScratch;
  uint8_t* pixels = nullptr;
  uint32_t* scratch = nullptr;
  if (kept == nullptr) {
    fresh.reset(new uint8_t[static_cast<size_t>(plan.canvasBytes)]);
    freshScratch.reset(new uint32_t[plan.scratchBytes / 4 + 1]);
    pixels = fresh.get();
    scratch = freshScratch.get();
  } else {
    kept->pixels.resize(
        std::max<size_t>(kept->pixels.size(), static_cast<size_t>(plan.canvasBytes)));
    kept->scratch.resize(std::max<size_t>(kept->scratch.size(), plan.scratchBytes / 4 + 1));
    pixels = kept->pixels.data();
    scratch = kept->scratch.data();
  }
  PictCanvas canvas;
  if (!PictCanvasFromPlan(plan, pixels, plan.palette, &canvas)) return 0;
  input.position = 0;
  w = PictWindowOverInput(io.data(), capacity, 0, 0, &input.block);
  PictWindowSkip(&w, 512);
  if (PictRenderPicture(&w, 512, &plan, &canvas, reinterpret_cast<uint8_t*>(scratch),
                        plan.scratchBytes) != PictReason::kNone) {
    return 0;
  }
  // The direct canvas's rows are the host's rows (blue, green, red, padded
  // with zeros): they go out as they lie, as the streamed rows do.
  benchmark::DoNotOptimize(canvas.pixels);
  return static_cast<size_t>(canvas.height) * canvas.stride;
}

void Streamed(benchmark::State& state) {
  const std::vector<uint8_t>& file = CachedPictFile(BenchKind::kDirect24, BenchContent::kPhoto);
  std::vector<uint8_t> io, stateBuffer, palette, rows;
  const size_t bytes = StreamOnce(file, io, stateBuffer, palette, rows);
  if (bytes == 0) {
    state.SkipWithError("the streamed picture does not decode");
    return;
  }
  for (auto _ : state) {
    if (StreamOnce(file, io, stateBuffer, palette, rows) != bytes) {
      state.SkipWithError("a pass failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

enum class Layout { kTiles, kScaled, kBitmapTiles };

void Tiles(benchmark::State& state, bool keep, Layout layout) {
  const std::vector<uint8_t> file =
      layout == Layout::kScaled
          ? ScaledFile(CachedHostImage(BenchKind::kDirect24, BenchContent::kPhoto))
      : layout == Layout::kBitmapTiles
          ? BitmapTilesFile(CachedHostImage(BenchKind::kBilevel, BenchContent::kPhoto))
          : TiledFile(CachedHostImage(BenchKind::kDirect24, BenchContent::kPhoto));
  std::vector<uint8_t> io;
  KeptMemory memory;
  KeptMemory* kept = keep ? &memory : nullptr;
  const size_t bytes = RenderOnce(file, io, kept);
  if (bytes == 0) {
    state.SkipWithError("the tiled picture does not render");
    return;
  }
  for (auto _ : state) {
    if (RenderOnce(file, io, kept) != bytes) {
      state.SkipWithError("a pass failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

// What a host gets: the tiled picture read through the plug-in (kelReadHeader
// and kelReadImg into a movable block, the canvas as the plug-in allocates
// it), timed; and in the same loop, with the clock paused, the streamed
// picture read the same way. "of_streamed" is the ratio of the two times
// (the aim: 1.5 at most).
void PluginTiles(benchmark::State& state) {
  const std::vector<uint8_t> tiled =
      TiledFile(CachedHostImage(BenchKind::kDirect24, BenchContent::kPhoto));
  PluginReadsSideBySide reads;
  if (!reads.Prepare({CachedPictFile(BenchKind::kDirect24, BenchContent::kPhoto), tiled}) ||
      !reads.Read(0) || !reads.Read(1)) {
    state.SkipWithError("the pictures do not read through the plug-in");
    return;
  }
  double tiledSeconds = 0;
  double streamedSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool tiledRead = reads.Read(1);
    const auto middle = std::chrono::steady_clock::now();
    state.PauseTiming();
    const bool streamedRead = reads.Read(0);
    const auto end = std::chrono::steady_clock::now();
    state.ResumeTiming();
    if (!tiledRead || !streamedRead) {
      state.SkipWithError("a read failed");
      return;
    }
    tiledSeconds += std::chrono::duration<double>(middle - start).count();
    streamedSeconds += std::chrono::duration<double>(end - middle).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reads.RowBytes(1)));
  if (tiledSeconds > 0 && streamedSeconds > 0) {
    state.counters["streamed_ms"] =
        1000 * streamedSeconds / static_cast<double>(state.iterations());
    state.counters["of_streamed"] = tiledSeconds / streamedSeconds;
  }
}

}  // namespace

void RegisterRenderBenchmarks() {
  benchmark::RegisterBenchmark("render/streamed/direct24/photo", Streamed)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("render/tiles12/direct24/photo", Tiles, false, Layout::kTiles)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("render/tiles12-canvas-kept/direct24/photo", Tiles, true,
                               Layout::kTiles)
      ->Unit(benchmark::kMillisecond);
  // The drawing alone, on a canvas kept from pass to pass: a map drawn at
  // twice its size, and bitmaps.
  benchmark::RegisterBenchmark("render/scaled2x-canvas-kept/direct24/photo", Tiles, true,
                               Layout::kScaled)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("render/tiles12-canvas-kept/bilevel/photo", Tiles, true,
                               Layout::kBitmapTiles)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("render/plugin/tiles12/direct24/photo", PluginTiles)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}
