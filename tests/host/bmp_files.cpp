#include "tests/host/bmp_files.h"

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
uint32_t Get16(const std::vector<uint8_t>& in, size_t at) {
  return static_cast<uint32_t>(in[at] | (in[at + 1] << 8));
}
uint32_t Get32(const std::vector<uint8_t>& in, size_t at) {
  return Get16(in, at) | (Get16(in, at + 2) << 16);
}

uint32_t Stride(uint32_t width, uint32_t bits) {
  return (width * bits + 31) / 32 * 4;
}

}  // namespace

TestBitmap PatternBitmap(uint32_t width, uint32_t height, uint32_t bits, uint32_t colours) {
  TestBitmap b;
  b.width = width;
  b.height = height;
  b.bits = bits;
  uint32_t seed = width * 7919u + height * 104729u + bits;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0xFFu;
  };
  if (bits == 24) {
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        b.rgb.push_back(static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1)));
        b.rgb.push_back(static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1)));
        b.rgb.push_back(static_cast<uint8_t>(next()));
      }
    }
    return b;
  }
  const uint32_t count = colours != 0 ? colours : 1u << bits;
  for (uint32_t i = 0; i < count; ++i) {
    b.palette.push_back(TestColour{static_cast<uint8_t>(next()), static_cast<uint8_t>(i * 37),
                                   static_cast<uint8_t>(255 - i)});
  }
  // Distinct colours, so that comparing colours compares indexes.
  if (bits == 1 && count == 2) b.palette = {{250, 240, 10}, {5, 20, 200}};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      b.indexes.push_back(static_cast<uint8_t>((x + y * 3 + next() % 2) % count));
    }
  }
  return b;
}

RgbImage BitmapPixels(const TestBitmap& b) {
  RgbImage image;
  image.width = b.width;
  image.height = b.height;
  if (b.bits == 24) {
    image.pixels = b.rgb;
    return image;
  }
  for (const uint8_t index : b.indexes) {
    const TestColour c = b.palette[index];
    image.pixels.insert(image.pixels.end(), {c.red, c.green, c.blue});
  }
  return image;
}

std::vector<uint8_t> MakeBmp(const TestBitmap& b, const BmpLayoutOptions& o) {
  const bool core = o.infoHeaderBytes == 12;
  const uint32_t entryBytes = core ? 3 : 4;
  const auto colours = static_cast<uint32_t>(b.palette.size());
  const uint32_t stride = Stride(b.width, b.bits);
  const uint32_t bitsOffset = 14 + o.infoHeaderBytes + colours * entryBytes + o.gapBytes;
  std::vector<uint8_t> out;
  Put16(out, 0x4D42);
  Put32(out, bitsOffset + stride * b.height);
  Put32(out, 0);
  Put32(out, bitsOffset);
  Put32(out, o.infoHeaderBytes);
  if (core) {
    Put16(out, b.width);
    Put16(out, b.height);
    Put16(out, 1);
    Put16(out, b.bits);
  } else {
    Put32(out, b.width);
    Put32(out, o.topDown ? static_cast<uint32_t>(-static_cast<int32_t>(b.height)) : b.height);
    Put16(out, 1);
    Put16(out, b.bits);
    Put32(out, 0);  // no compression
    Put32(out, stride * b.height);
    Put32(out, 3780);  // 96 dpi
    Put32(out, 3780);
    Put32(out, o.declareColours ? colours : 0);
    Put32(out, 0);
    // The later header versions: masks, colour space, end points, gamma,
    // intent and profile, all zero for an uncompressed indexed or 24-bit file.
    out.resize(14 + o.infoHeaderBytes, 0);
  }
  for (const TestColour& c : b.palette) {
    out.insert(out.end(), {c.blue, c.green, c.red});
    if (!core) out.push_back(0);
  }
  out.resize(bitsOffset, 0xA5);  // the gap holds something that is not pixels
  for (uint32_t slot = 0; slot < b.height; ++slot) {
    const uint32_t y = o.topDown ? slot : b.height - 1 - slot;
    std::vector<uint8_t> row(stride, 0);
    for (uint32_t x = 0; x < b.width; ++x) {
      const size_t i = size_t{y} * b.width + x;
      if (b.bits == 24) {
        row[3 * x] = b.rgb[3 * i + 2];
        row[3 * x + 1] = b.rgb[3 * i + 1];
        row[3 * x + 2] = b.rgb[3 * i];
      } else {
        const uint32_t bit = x * b.bits;
        const uint32_t shift = 8 - b.bits - bit % 8;
        row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | (b.indexes[i] << shift));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

bool ReadDecodedBmp(const std::vector<uint8_t>& f, RgbImage& image, uint32_t& bits,
                    std::string& why) {
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') {
    why = "no BMP file header";
    return false;
  }
  bits = Get16(f, 28);
  const uint32_t width = Get32(f, 18);
  const auto height = static_cast<int32_t>(Get32(f, 22));
  const uint32_t colours = bits <= 8 ? 1u << bits : 0;
  const uint32_t stride = Stride(width, bits);
  const uint32_t bitsOffset = 54 + 4 * colours;
  const std::pair<const char*, bool> checks[] = {
      {"file size field", Get32(f, 2) == f.size()},
      {"bits offset", Get32(f, 10) == bitsOffset},
      {"40-byte info header", Get32(f, 14) == 40},
      {"bottom-up rows", height > 0},
      {"one plane", Get16(f, 26) == 1},
      {"depth 1, 4, 8 or 24", bits == 1 || bits == 4 || bits == 8 || bits == 24},
      {"no compression", Get32(f, 30) == 0},
      {"image size field", Get32(f, 34) == stride * static_cast<uint32_t>(height)},
      {"colours used", Get32(f, 46) == colours},
      {"file length", f.size() == bitsOffset + size_t{stride} * static_cast<uint32_t>(height)},
  };
  for (const auto& check : checks) {
    if (!check.second) {
      why = std::string("wrong ") + check.first;
      return false;
    }
  }
  image.width = width;
  image.height = static_cast<uint32_t>(height);
  image.pixels.assign(size_t{width} * image.height * 3, 0);
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = f.data() + bitsOffset + size_t{stride} * (image.height - 1 - y);
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* pixel = image.pixels.data() + (size_t{y} * width + x) * 3;
      if (bits == 24) {
        pixel[0] = row[3 * x + 2];
        pixel[1] = row[3 * x + 1];
        pixel[2] = row[3 * x];
        continue;
      }
      const uint32_t bit = x * bits;
      const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      const size_t entry = 54 + 4 * size_t{index};
      pixel[0] = f[entry + 2];
      pixel[1] = f[entry + 1];
      pixel[2] = f[entry];
    }
  }
  return true;
}

int32_t BmpPixelsPerMetre(const std::vector<uint8_t>& file) {
  return file.size() < 54 ? -1 : static_cast<int32_t>(Get32(file, 38));
}
