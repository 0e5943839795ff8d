#include "tests/support/fixtures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifndef KELPCT_TEST_DATA_DIR
#error "KELPCT_TEST_DATA_DIR must name tests/data"
#endif

std::string TestDataDir() {
  return KELPCT_TEST_DATA_DIR;
}

std::string FixturePath(const std::string& name) {
  // "legacy/NAME.pct": a picture of another folder of tests/data.
  if (name.find('/') != std::string::npos) return TestDataDir() + "/" + name;
  return TestDataDir() + "/fixtures/" + name;
}

namespace {

// The .pct files of tests/data/`folder`, sorted, each with `prefix`.
std::vector<std::string> PicturesIn(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TestDataDir() + "/" + folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pct") == 0) {
      names.push_back(prefix + name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> FixturePictures() {
  return PicturesIn("fixtures", "");
}

std::vector<std::string> LegacyPictures() {
  // Its QuickTime JPEG pictures are checked with the QuickTime ones, against
  // references of each build's JPEG decoder (tests/data/quicktime).
  std::vector<std::string> names;
  for (const std::string& name : PicturesIn("legacy", "legacy/")) {
    if (name != "legacy/im-jpeg-32x22.pct" && name != "legacy/qtjpeg-26x20.pct") {
      names.push_back(name);
    }
  }
  return names;
}

std::vector<std::string> AllPictures() {
  std::vector<std::string> names = FixturePictures();
  const std::vector<std::string> legacy = LegacyPictures();
  names.insert(names.end(), legacy.begin(), legacy.end());
  return names;
}

PictReason FixtureRefusal(const std::string& name) {
  static const struct {
    const char* name;
    PictReason reason;
  } kRefused[] = {
      {"legacy/bandsup-bits-66x26.pct", PictReason::kBandsDoNotStack},
      {"legacy/clipcut-bits-66x21.pct", PictReason::kClipped},
      {"legacy/down2-i8-26x18.pct", PictReason::kClipped},
      {"legacy/place-d32-24x16.pct", PictReason::kMapPlaced},
  };
  for (const auto& r : kRefused) {
    if (name == r.name) return r.reason;
  }
  return PictReason::kNone;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

namespace {

bool ReadPnmNumber(const std::vector<uint8_t>& data, size_t& pos, uint32_t& value) {
  while (pos < data.size()) {
    if (data[pos] == '#') {
      while (pos < data.size() && data[pos] != '\n') ++pos;
    } else if (data[pos] == ' ' || data[pos] == '\n' || data[pos] == '\r' || data[pos] == '\t') {
      ++pos;
    } else {
      break;
    }
  }
  if (pos >= data.size() || data[pos] < '0' || data[pos] > '9') return false;
  value = 0;
  while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') {
    value = value * 10 + static_cast<uint32_t>(data[pos] - '0');
    ++pos;
  }
  return true;
}

}  // namespace

bool ReadPnm(const std::string& path, RgbImage& image) {
  const std::vector<uint8_t> data = ReadFileBytes(path);
  if (data.size() < 2 || data[0] != 'P') return false;
  const char kind = static_cast<char>(data[1]);
  size_t pos = 2;
  uint32_t maxValue = 1;
  if (!ReadPnmNumber(data, pos, image.width) || !ReadPnmNumber(data, pos, image.height)) {
    return false;
  }
  if (kind != '4' && (!ReadPnmNumber(data, pos, maxValue) || maxValue != 255)) return false;
  ++pos;  // the single white-space byte before the raster
  const size_t pixels = static_cast<size_t>(image.width) * image.height;
  image.pixels.assign(pixels * 3, 0);
  if (kind == '6') {
    if (data.size() < pos + pixels * 3) return false;
    std::copy(data.begin() + static_cast<long>(pos),
              data.begin() + static_cast<long>(pos + pixels * 3), image.pixels.begin());
  } else if (kind == '5') {
    if (data.size() < pos + pixels) return false;
    for (size_t i = 0; i < pixels; ++i) {
      image.pixels[3 * i] = image.pixels[3 * i + 1] = image.pixels[3 * i + 2] = data[pos + i];
    }
  } else if (kind == '4') {
    const size_t rowBytes = (image.width + 7) / 8;
    if (data.size() < pos + rowBytes * image.height) return false;
    for (uint32_t y = 0; y < image.height; ++y) {
      for (uint32_t x = 0; x < image.width; ++x) {
        const bool black = (data[pos + y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
        const uint8_t v = black ? 0 : 255;
        const size_t i = (static_cast<size_t>(y) * image.width + x) * 3;
        image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = v;
      }
    }
  } else {
    return false;
  }
  return true;
}

PictReason DeliveryRefusal(const std::string& /*name*/) {
  return PictReason::kNone;
}

bool ReadDeliveredReference(const std::string& pictureName, RgbImage& image) {
  const std::string stem = pictureName.substr(0, pictureName.size() - 4);
  const size_t slash = stem.rfind('/');
  const std::string file = slash == std::string::npos ? stem : stem.substr(slash + 1);
  if (file.rfind("down2-", 0) == 0) return ReadPnm(FixturePath(stem + ".map.ppm"), image);
  if (std::filesystem::exists(FixturePath(stem + ".ref-hibyte.ppm"))) {
    return ReadPnm(FixturePath(stem + ".ref-hibyte.ppm"), image);
  }
  return ReadPnm(FixturePath(stem + ".ref.ppm"), image);
}

bool ReadReference(const std::string& pictureName, RgbImage& image) {
  const std::string stem = pictureName.substr(0, pictureName.size() - 4);
  // A masked map is delivered whole: its mask is drawn only on a canvas.
  if (std::filesystem::exists(FixturePath(stem + ".map.ppm"))) {
    return ReadPnm(FixturePath(stem + ".map.ppm"), image);
  }
  if (std::filesystem::exists(FixturePath(stem + ".ref-hibyte.ppm"))) {
    return ReadPnm(FixturePath(stem + ".ref-hibyte.ppm"), image);
  }
  return ReadPnm(FixturePath(stem + ".ref.ppm"), image);
}
