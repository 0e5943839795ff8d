#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixtures.h"

// Equal size and pixels; on a difference names the first differing pixel as
// "have X, want Y".
::testing::AssertionResult SameImage(const RgbImage& have, const RgbImage& want);

// How far a decoder other than the reference's may stray: per component at
// most `largest` levels, and on average over all components `mean` levels.
// {0, 0} asks for the same image.
struct ImageTolerance {
  int largest;
  double mean;
};

// The tolerance for JPEG images against libjpeg-turbo's own decode. The
// native build uses that very library with the same settings: exact. Under
// wine the system component decodes 4:4:4 and grey images exactly too, but
// upsamples 4:2:0 chroma without libjpeg-turbo's smoothing filter: at sharp
// colour edges of the test images that moves a component by up to 25 levels,
// 3 on average.
#if defined(_WIN32)
constexpr ImageTolerance kJpegTolerance{32, 4.0};
#else
constexpr ImageTolerance kJpegTolerance{0, 0.0};
#endif

// The tolerance for a fixture: kJpegTolerance for the pictures whose pixels
// are a QuickTime JPEG image (names starting "im-jpeg" or "qtjpeg"), else
// none.
ImageTolerance FixtureTolerance(const std::string& pictureName);

// Equal size, and pixels within `tolerance`; on a difference names the
// first pixel out of bounds or the mean.
::testing::AssertionResult CloseImage(const RgbImage& have, const RgbImage& want,
                                      ImageTolerance tolerance);

// `under` with `colour` drawn over it at (x, y) by `alpha` (a grey image of
// colour's size, its red read as alpha: 255 opaque), each component
// (c a + u (255 - a)) / 255 rounded to nearest, as a straight alpha image
// is composited; the parts outside `under` are dropped.
RgbImage DrawnOver(const RgbImage& under, const RgbImage& colour, const RgbImage& alpha,
                   uint32_t x = 0, uint32_t y = 0);
