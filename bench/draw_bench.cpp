// Drawing: a picture of mixed shapes (rectangles, rounded rectangles,
// ovals, arcs, polygons and lines, every verb, patterns, pens and colours)
// rendered through both passes of the renderer onto a 2000 x 2000 canvas,
// beside a memset fill of the same canvas in the same loop. A shape costs
// what it covers, so the whole picture stays within a small multiple of
// the fill ("of_fill": the picture's time over the fill's). The same
// picture drawn one kind of shape at a time (`draw/kind/...`) shows where
// its time goes.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "pict/render/render.h"
#include "tests/support/pict_builder.h"

namespace {

constexpr int kCanvasSide = 2000;
constexpr int kShapes = 10000;

struct Random {
  uint32_t state;
  uint32_t Next(uint32_t below) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
  }
};

// Side of the canvas for this run: 2000 points, or the run's smaller
// picture size (the test command's quick run), with shapes in proportion.
int Side() {
  const BenchSize size = RunPictureSize();
  return std::min<int>(kCanvasSide, std::min(size.width, size.height));
}

// Shape kinds as the picture draws them (the order of the switch below).
constexpr const char* kKinds[] = {"rect", "round_rect", "oval", "arc", "poly", "line"};
constexpr int kAllKinds = -1;

// A drawn shape's rectangle (a line's: from its start to its end).
struct ShapeBox {
  int left, top, width, height;
};

// The picture of `shapes` mixed shapes; with `kind` set, only the shapes of
// that kind (from the same draws, so each is the shape the mixed picture
// holds) and every change of colour, pattern and pen. `boxes` gets each
// drawn shape's rectangle.
std::vector<uint8_t> MixedShapes(int side, int shapes, int kind, int* drawnShapes,
                                 std::vector<ShapeBox>* boxes) {
  DrawingPicture p = BeginDrawing(2, 0, 0, static_cast<int16_t>(side), static_cast<int16_t>(side));
  Random random{12345};
  // Sides of 4 to 63 points: the clip art and diagrams of old archives
  // drawn on a large page.
  const int most = std::max(4, std::min(60, side / 2));
  for (int i = 0; i < shapes; ++i) {
    if (i % 16 == 0) {  // colours, patterns and pens change now and then
      DrawOp(p, 0x1A);
      for (int c = 0; c < 3; ++c) DrawWord(p, static_cast<int32_t>(random.Next(256) * 257));
      DrawOp(p, 0x09);
      const uint8_t a = static_cast<uint8_t>(random.Next(256));
      for (int r = 0; r < 8; ++r) DrawByte(p, r % 2 ? a : static_cast<uint8_t>(~a));
      DrawOp(p, 0x07);
      DrawPoint(p, static_cast<int16_t>(1 + random.Next(4)),
                static_cast<int16_t>(1 + random.Next(4)));
      DrawOp(p, 0x08);
      DrawWord(p, static_cast<int32_t>(8 + random.Next(4)));
    }
    const auto w = static_cast<int16_t>(4 + random.Next(static_cast<uint32_t>(most)));
    const auto h = static_cast<int16_t>(4 + random.Next(static_cast<uint32_t>(most)));
    const auto l = static_cast<int16_t>(random.Next(static_cast<uint32_t>(side)) - w / 2);
    const auto t = static_cast<int16_t>(random.Next(static_cast<uint32_t>(side)) - h / 2);
    const uint16_t verb = static_cast<uint16_t>(random.Next(5));
    const uint32_t drawn = random.Next(6);
    if (kind != kAllKinds && static_cast<uint32_t>(kind) != drawn) {
      // The draws the shape would take, taken.
      if (drawn == 3) random.Next(360), random.Next(300);
      if (drawn == 4) {
        const uint32_t n = 3 + random.Next(4);
        for (uint32_t k = 0; k < 2 * n; ++k) random.Next(1);
      }
      continue;
    }
    ++*drawnShapes;
    boxes->push_back(ShapeBox{l, t, w, h});
    switch (drawn) {
      case 0:
        DrawOp(p, 0x30 + verb);
        DrawRect(p, l, t, static_cast<int16_t>(l + w), static_cast<int16_t>(t + h));
        break;
      case 1:
        DrawOp(p, 0x0B);
        DrawPoint(p, static_cast<int16_t>(w / 3), static_cast<int16_t>(h / 3));
        DrawOp(p, 0x40 + verb);
        DrawRect(p, l, t, static_cast<int16_t>(l + w), static_cast<int16_t>(t + h));
        break;
      case 2:
        DrawOp(p, 0x50 + verb);
        DrawRect(p, l, t, static_cast<int16_t>(l + w), static_cast<int16_t>(t + h));
        break;
      case 3:
        DrawOp(p, 0x60 + verb);
        DrawRect(p, l, t, static_cast<int16_t>(l + w), static_cast<int16_t>(t + h));
        DrawWord(p, static_cast<int32_t>(random.Next(360)));
        DrawWord(p, static_cast<int32_t>(30 + random.Next(300)));
        break;
      case 4: {
        std::vector<std::pair<int16_t, int16_t>> points;
        const uint32_t n = 3 + random.Next(4);
        for (uint32_t k = 0; k < n; ++k) {
          points.push_back({static_cast<int16_t>(l + random.Next(static_cast<uint32_t>(w))),
                            static_cast<int16_t>(t + random.Next(static_cast<uint32_t>(h)))});
        }
        DrawOp(p, 0x70 + verb);
        DrawBytes(p, PolygonBytes(points));
        break;
      }
      default:
        DrawOp(p, 0x20);
        DrawPoint(p, l, t);
        DrawPoint(p, static_cast<int16_t>(l + w), static_cast<int16_t>(t + h));
        break;
    }
  }
  return EndDrawing(p);
}

void DrawShapes(benchmark::State& state, int kind) {
  const int side = Side();
  const int shapes = std::max(
      10, static_cast<int>(int64_t{kShapes} * side * side / (int64_t{kCanvasSide} * kCanvasSide)));
  int drawnShapes = 0;
  std::vector<ShapeBox> boxes;
  const std::vector<uint8_t> file = MixedShapes(side, shapes, kind, &drawnShapes, &boxes);
  auto window = [&] {
    return PictWindowOverBytes(file.data() + 512, static_cast<uint32_t>(file.size() - 512), 512);
  };
  PictByteWindow w = window();
  PictRenderPlan plan;
  if (PictPlanPicture(&w, 512, &plan) != PictReason::kNone) {
    state.SkipWithError(to_string(plan.reason));
    return;
  }
  if (plan.format != kPictCanvasRgb) {  // the rows below are stored 3 bytes a pixel
    state.SkipWithError("the picture should draw on a canvas of 3 bytes a pixel");
    return;
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(plan.canvasBytes));
  std::vector<uint32_t> scratch(plan.scratchBytes / 4 + 1);
  double drawSeconds = 0;
  double fillSeconds = 0;
  double planSeconds = 0;   // the first pass
  double whiteSeconds = 0;  // the canvas painted white
  double rowsSeconds = 0;   // every shape's rows stored with memset
  uint64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    PictByteWindow planWindow = window();
    PictRenderPlan timed;
    PictPlanPicture(&planWindow, 512, &timed);
    const auto planned = std::chrono::steady_clock::now();
    PictCanvas canvas;
    PictCanvasFromPlan(timed, pixels.data(), timed.palette, &canvas);
    const auto painted = std::chrono::steady_clock::now();
    PictByteWindow drawWindow = window();
    const PictReason r =
        PictRenderPicture(&drawWindow, 512, &timed, &canvas,
                          reinterpret_cast<uint8_t*>(scratch.data()), timed.scratchBytes);
    benchmark::DoNotOptimize(pixels.data());
    const auto middle = std::chrono::steady_clock::now();
    state.PauseTiming();
    std::memset(pixels.data(), static_cast<int>(middle.time_since_epoch().count() & 0x7F),
                pixels.size());
    benchmark::ClobberMemory();
    const auto end = std::chrono::steady_clock::now();
    // What the canvas alone costs: each shape's rows, as wide as its
    // rectangle, stored one memset a row in the picture's order, with
    // nothing worked out and no pattern. These are the canvas lines the
    // shapes' scattered rows touch, stored at the C library's speed.
    const int fillByte = static_cast<int>(end.time_since_epoch().count() & 0x7F);
    for (const ShapeBox& box : boxes) {
      const int x0 = std::max(box.left, 0);
      const int x1 = std::min(box.left + box.width, timed.width);
      const int y0 = std::max(box.top, 0);
      const int y1 = std::min(box.top + box.height, timed.height);
      for (int y = y0; y < y1 && x0 < x1; ++y) {
        std::memset(
            pixels.data() + static_cast<size_t>(y) * canvas.stride + 3 * static_cast<size_t>(x0),
            fillByte, 3 * static_cast<size_t>(x1 - x0));
      }
    }
    benchmark::ClobberMemory();
    const auto rowsEnd = std::chrono::steady_clock::now();
    state.ResumeTiming();
    rowsSeconds += std::chrono::duration<double>(rowsEnd - end).count();
    drawSeconds += std::chrono::duration<double>(middle - start).count();
    planSeconds += std::chrono::duration<double>(planned - start).count();
    whiteSeconds += std::chrono::duration<double>(painted - planned).count();
    fillSeconds += std::chrono::duration<double>(end - middle).count();
    if (r != PictReason::kNone) {
      state.SkipWithError(to_string(r));
      return;
    }
    ++runs;
  }
  state.counters["shapes"] = drawnShapes;
  state.counters["canvas_bytes"] = static_cast<double>(pixels.size());
  if (fillSeconds > 0) state.counters["of_fill"] = drawSeconds / fillSeconds;
  // Where the time goes, per picture: the plan, the white canvas, the
  // drawing pass; and the drawing's counted work in canvases.
  if (runs > 0) {
    state.counters["plan_ms"] = 1e3 * planSeconds / static_cast<double>(runs);
    state.counters["white_ms"] = 1e3 * whiteSeconds / static_cast<double>(runs);
    state.counters["pass_ms"] =
        1e3 * (drawSeconds - planSeconds - whiteSeconds) / static_cast<double>(runs);
    state.counters["fill_ms"] = 1e3 * fillSeconds / static_cast<double>(runs);
  }
  if (fillSeconds > 0) state.counters["rows_of_fill"] = rowsSeconds / fillSeconds;
  // The canvas of one more run, hashed (32-bit FNV-1a), so that two builds
  // can be shown to draw the same pixels.
  {
    PictByteWindow planWindow = window();
    PictRenderPlan again;
    PictPlanPicture(&planWindow, 512, &again);
    PictCanvas canvas;
    PictCanvasFromPlan(again, pixels.data(), again.palette, &canvas);
    PictByteWindow drawWindow = window();
    PictRenderPicture(&drawWindow, 512, &again, &canvas, reinterpret_cast<uint8_t*>(scratch.data()),
                      again.scratchBytes);
    uint32_t hash = 2166136261u;
    for (const uint8_t b : pixels) hash = (hash ^ b) * 16777619u;
    state.counters["canvas_hash"] = hash;
  }
  state.counters["work_covers"] =
      static_cast<double>(plan.drawingWork) / (static_cast<double>(plan.width) * plan.height);
}

}  // namespace

void RegisterDrawBenchmarks() {
  benchmark::RegisterBenchmark("draw/mixed_shapes", DrawShapes, kAllKinds)
      ->Unit(benchmark::kMillisecond);
  // Where the mixed picture's time goes: the same shapes, one kind at a
  // time, with all the picture's changes of colour, pattern and pen.
  for (int kind = 0; kind < static_cast<int>(sizeof kKinds / sizeof kKinds[0]); ++kind) {
    benchmark::RegisterBenchmark((std::string("draw/kind/") + kKinds[kind]).c_str(), DrawShapes,
                                 kind)
        ->Unit(benchmark::kMillisecond);
  }
}
