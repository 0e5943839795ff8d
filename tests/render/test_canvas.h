#pragma once
// A canvas over memory of its own for the renderer's tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "pict/render/canvas.h"

constexpr PictRgb kBlack{0, 0, 0};
constexpr PictRgb kWhite{255, 255, 255};

// A canvas over its own memory.
struct TestCanvas {
  PictCanvas canvas{};
  std::vector<uint8_t> memory;
  std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);

  TestCanvas(uint8_t format, int32_t width, int32_t height, PictRect frame = {0, 0, 0, 0},
             uint32_t xNum = 1, uint32_t xDen = 1, uint32_t yNum = 1, uint32_t yDen = 1) {
    if (frame.bottom <= frame.top) {
      frame = PictRect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    }
    uint64_t bytes = 0;
    EXPECT_TRUE(PictCanvasBytes(format, width, height, &bytes));
    memory.assign(static_cast<size_t>(bytes), 0x5A);
    canvas.pixels = memory.data();
    canvas.format = format;
    canvas.width = width;
    canvas.height = height;
    canvas.frame = frame;
    canvas.xNum = xNum;
    canvas.xDen = xDen;
    canvas.yNum = yNum;
    canvas.yDen = yDen;
    if (format == kPictCanvasIndexed) {
      // white, black, red, green, blue, cyan
      const uint8_t entries[] = {255, 255, 255, 0, 0, 0,   255, 0,   0,
                                 0,   255, 0,   0, 0, 255, 0,   255, 255};
      std::copy(std::begin(entries), std::end(entries), palette.begin());
      canvas.palette = palette.data();
      canvas.paletteEntries = 6;
      canvas.whiteIndex = 0;
    }
    EXPECT_TRUE(PictCanvasInit(&canvas, bytes));
  }
};

inline bool Same(PictRgb a, PictRgb b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

inline std::string Describe(PictRgb c) {
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

// What each mode does to a pixel where the pattern bit is 1 and where it is
// 0: F fore colour, B back colour, D unchanged, I inverted.
struct ModeCase {
  uint16_t mode;
  char one;
  char zero;
};
inline const ModeCase kModes[] = {
    {0, 'F', 'B'},  {1, 'F', 'D'},  {2, 'I', 'D'},  {3, 'B', 'D'},  {4, 'B', 'F'},  {5, 'D', 'F'},
    {6, 'D', 'I'},  {7, 'D', 'B'},  {8, 'F', 'B'},  {9, 'F', 'D'},  {10, 'I', 'D'}, {11, 'B', 'D'},
    {12, 'B', 'F'}, {13, 'D', 'F'}, {14, 'D', 'I'}, {15, 'D', 'B'}, {36, 'F', 'D'}, {64, 'F', 'B'},
    {65, 'F', 'D'}, {32, 'F', 'B'}, {50, 'F', 'B'},
};

inline PictRgb Expected(char rule, PictRgb fore, PictRgb back, PictRgb before) {
  switch (rule) {
    case 'F':
      return fore;
    case 'B':
      return back;
    case 'I':
      return PictRgb{static_cast<uint8_t>(255 - before.red),
                     static_cast<uint8_t>(255 - before.green),
                     static_cast<uint8_t>(255 - before.blue)};
    default:
      return before;
  }
}
