#pragma once
// Pictures for round trips: host rows of each kind with contents that
// compress well, badly or not at all, and the RGB image they stand for.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/encode/encode_harness.h"
#include "tests/support/fixtures.h"

enum class Content { kFlat, kShortRuns, kNoise };

struct TestPicture {
  EncoderSpec spec;
  std::vector<uint8_t> palette;  // triples, red first
  std::vector<uint8_t> rows;     // height rows, spec.rowBytes apart
  RgbImage image;                // what the rows show
};

// A picture as the plug-in's save side hands it over. Bilevel pictures get a
// palette of black and white (in the order `blackFirst` says), so that every
// reader's two colours match it.
TestPicture MakePicture(int16_t colourClass, int16_t bitsPerPixel, uint16_t width, uint16_t height,
                        Content content, uint32_t seed, bool blackFirst = false);

std::string ContentName(Content content);
