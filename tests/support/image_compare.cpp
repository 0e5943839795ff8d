#include "tests/support/image_compare.h"

#include <cstdio>

::testing::AssertionResult SameImage(const RgbImage& have, const RgbImage& want) {
  if (have.width != want.width || have.height != want.height) {
    return ::testing::AssertionFailure() << "size: have " << have.width << "x" << have.height
                                         << ", want " << want.width << "x" << want.height;
  }
  if (have.pixels.size() != want.pixels.size()) {
    return ::testing::AssertionFailure()
           << "pixel bytes: have " << have.pixels.size() << ", want " << want.pixels.size();
  }
  for (size_t i = 0; i < have.pixels.size(); i += 3) {
    if (have.pixels[i] != want.pixels[i] || have.pixels[i + 1] != want.pixels[i + 1] ||
        have.pixels[i + 2] != want.pixels[i + 2]) {
      char text[160];
      const size_t pixel = i / 3;
      std::snprintf(text, sizeof text, "pixel (%zu, %zu): have %02X %02X %02X, want %02X %02X %02X",
                    pixel % have.width, pixel / have.width, have.pixels[i], have.pixels[i + 1],
                    have.pixels[i + 2], want.pixels[i], want.pixels[i + 1], want.pixels[i + 2]);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult CloseImage(const RgbImage& have, const RgbImage& want,
                                      ImageTolerance tolerance) {
  if (tolerance.largest == 0) return SameImage(have, want);
  if (have.width != want.width || have.height != want.height ||
      have.pixels.size() != want.pixels.size()) {
    return ::testing::AssertionFailure() << "size: have " << have.width << "x" << have.height
                                         << ", want " << want.width << "x" << want.height;
  }
  double sum = 0;
  for (size_t i = 0; i < have.pixels.size(); ++i) {
    const int difference = have.pixels[i] > want.pixels[i] ? have.pixels[i] - want.pixels[i]
                                                           : want.pixels[i] - have.pixels[i];
    if (difference > tolerance.largest) {
      const size_t pixel = i / 3;
      return ::testing::AssertionFailure()
             << "pixel (" << pixel % have.width << ", " << pixel / have.width << ") component "
             << i % 3 << ": have " << int{have.pixels[i]} << ", want " << int{want.pixels[i]}
             << ", more than " << tolerance.largest << " apart";
    }
    sum += difference;
  }
  const double mean = have.pixels.empty() ? 0 : sum / static_cast<double>(have.pixels.size());
  if (mean > tolerance.mean) {
    return ::testing::AssertionFailure()
           << "mean difference " << mean << ", more than " << tolerance.mean;
  }
  return ::testing::AssertionSuccess();
}

ImageTolerance FixtureTolerance(const std::string& pictureName) {
  const size_t slash = pictureName.rfind('/');
  const std::string name = slash == std::string::npos ? pictureName : pictureName.substr(slash + 1);
  const bool jpeg = name.rfind("im-jpeg", 0) == 0 || name.rfind("qtjpeg", 0) == 0;
  return jpeg ? kJpegTolerance : ImageTolerance{0, 0.0};
}

RgbImage DrawnOver(const RgbImage& under, const RgbImage& colour, const RgbImage& alpha, uint32_t x,
                   uint32_t y) {
  RgbImage out = under;
  for (uint32_t py = 0; py < colour.height; ++py) {
    for (uint32_t px = 0; px < colour.width; ++px) {
      if (x + px >= out.width || y + py >= out.height) continue;
      const uint32_t a = alpha.pixels[(py * alpha.width + px) * 3];
      for (uint32_t c = 0; c < 3; ++c) {
        uint8_t& u = out.pixels[((y + py) * out.width + x + px) * 3 + c];
        const uint32_t v = colour.pixels[(py * colour.width + px) * 3 + c];
        u = static_cast<uint8_t>((v * a + u * (255 - a) + 127) / 255);
      }
    }
  }
  return out;
}
