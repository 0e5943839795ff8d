#include "bench/bench_pictures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pict/common/big_endian.h"
#include "pict/common/codec_block.h"
#include "pict/encode/encode_setup.h"
#include "pict/encode/row_loop.h"

namespace {

constexpr uint32_t kPluginChunkBytes = 65535;  // the plug-in's row and I/O buffers
constexpr uint32_t kHeaderRoom = 4096;         // every header the encoder writes fits

// Deterministic noise of (x, y, salt): a small integer hash, so that every
// run and every machine sees the same pictures.
uint32_t Noise(uint32_t x, uint32_t y, uint32_t salt) {
  uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

uint8_t Clamp(int value) {
  return static_cast<uint8_t>(std::min(255, std::max(0, value)));
}

// Photo-like: a gradient per component with noise of +-16, so that three
// equal bytes in a row are rare.
uint8_t PhotoComponent(uint32_t x, uint32_t y, uint32_t c, BenchSize size) {
  const uint32_t w = size.width;
  const uint32_t h = size.height;
  uint32_t smooth = 0;
  switch (c) {
    case 0:
      smooth = x * 256 / w;
      break;
    case 1:
      smooth = y * 256 / h;
      break;
    default:
      smooth = 255 - (x + y) * 256 / (w + h);
      break;
  }
  const int noise = static_cast<int>(Noise(x, y, c) & 31) - 16;
  return Clamp(static_cast<int>(smooth) + noise);
}

// Flat: blocks of 1024 x 512 pixels of one colour each.
uint32_t FlatBlock(uint32_t x, uint32_t y) {
  return x / 1024 + 7 * (y / 512);
}

uint8_t FlatComponent(uint32_t x, uint32_t y, uint32_t c) {
  return static_cast<uint8_t>((FlatBlock(x, y) * 53 + c * 91 + 40) & 0xFF);
}

uint8_t Component(BenchContent content, uint32_t x, uint32_t y, uint32_t c, BenchSize size) {
  return content == BenchContent::kPhoto ? PhotoComponent(x, y, c, size) : FlatComponent(x, y, c);
}

// Palette index of an indexed pixel of `levels` colours.
uint32_t Index(BenchContent content, uint32_t x, uint32_t y, uint32_t levels, BenchSize size) {
  if (content == BenchContent::kFlat) return (FlatBlock(x, y) * 37 + 5) % levels;
  const int smooth = static_cast<int>((x + y) * levels / (size.width + size.height));
  const int spread = levels > 16 ? 16 : 2;
  const int noise = static_cast<int>(Noise(x, y, 7) % static_cast<uint32_t>(spread)) - spread / 2;
  return static_cast<uint32_t>(std::min(static_cast<int>(levels) - 1, std::max(0, smooth + noise)));
}

// Bit 1 is black. Photo-like: a dithered grey ramp; flat: black and white
// blocks.
bool BlackAt(BenchContent content, uint32_t x, uint32_t y, BenchSize size) {
  if (content == BenchContent::kFlat) return ((x / 512 + y / 512) & 1) != 0;
  return (Noise(x, y, 11) & 0xFF) < x * 256 / size.width;
}

uint32_t StoredRowBytes(uint32_t bits, uint32_t width) {
  return (bits * width + 7) / 8;
}

void Put(std::vector<uint8_t>& out, uint32_t value) {  // big-endian word
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}
void PutLong(std::vector<uint8_t>& out, uint32_t value) {
  Put(out, value >> 16);
  Put(out, value & 0xFFFFu);
}
void PutRect(std::vector<uint8_t>& out, uint32_t bottom, uint32_t right) {
  Put(out, 0);
  Put(out, 0);
  Put(out, bottom);
  Put(out, right);
}

// PackBits over 16-bit pixels: runs of two or more equal pixels as run
// packets, the rest as literals of up to 128 pixels.
void PackPixels16(const std::vector<uint16_t>& pixels, std::vector<uint8_t>& out) {
  size_t i = 0;
  const size_t n = pixels.size();
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && pixels[i + run] == pixels[i]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(257 - run));  // flag 1 - run
      Put(out, pixels[i]);
      i += run;
      continue;
    }
    const size_t start = i;
    while (i < n && i - start < 128 && !(i + 1 < n && pixels[i + 1] == pixels[i])) ++i;
    out.push_back(static_cast<uint8_t>(i - start - 1));
    for (size_t k = start; k < i; ++k) Put(out, pixels[k]);
  }
}

// A DirectBitsRect picture of 16-bit pixels (x RRRRR GGGGG BBBBB), rows
// PackBits-packed in pixel units.
std::vector<uint8_t> Direct16File(BenchContent content, BenchSize size) {
  const uint32_t w = size.width;
  const uint32_t h = size.height;
  const uint32_t rowBytes = 2 * w;
  std::vector<uint8_t> out(512, 0);  // preamble
  Put(out, 0);                       // picture size: unused in version 2
  PutRect(out, h, w);                // frame at 72 dpi
  Put(out, 0x0011);                  // version 2
  Put(out, 0x02FF);
  Put(out, 0x0C00);  // extended header: version -2, 72 dpi, source rectangle
  Put(out, 0xFFFE);
  Put(out, 0);
  PutLong(out, 72u << 16);
  PutLong(out, 72u << 16);
  PutRect(out, h, w);
  PutLong(out, 0);
  Put(out, 0x0001);  // clip region: the frame
  Put(out, 10);
  PutRect(out, h, w);
  Put(out, 0x009A);    // DirectBitsRect
  PutLong(out, 0xFF);  // base address
  Put(out, rowBytes | 0x8000u);
  PutRect(out, h, w);  // bounds
  Put(out, 0);         // version
  Put(out, 3);         // packing: PackBits of 16-bit pixels
  PutLong(out, 0);     // packed size
  PutLong(out, 72u << 16);
  PutLong(out, 72u << 16);
  Put(out, 16);        // direct pixels
  Put(out, 16);        // bits per pixel
  Put(out, 3);         // components
  Put(out, 5);         // bits per component
  PutLong(out, 0);     // plane bytes
  PutLong(out, 0);     // colour table
  PutLong(out, 0);     // reserved
  PutRect(out, h, w);  // source
  PutRect(out, h, w);  // destination
  Put(out, 0);         // source copy

  std::vector<uint16_t> pixels(w);
  std::vector<uint8_t> packed;
  const bool twoByteCount = rowBytes > 250;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t r = Component(content, x, y, 0, size) >> 3;
      const uint32_t g = Component(content, x, y, 1, size) >> 3;
      const uint32_t b = Component(content, x, y, 2, size) >> 3;
      pixels[x] = static_cast<uint16_t>(r << 10 | g << 5 | b);
    }
    packed.clear();
    PackPixels16(pixels, packed);
    if (twoByteCount) {
      Put(out, static_cast<uint32_t>(packed.size()));
    } else {
      out.push_back(static_cast<uint8_t>(packed.size()));
    }
    out.insert(out.end(), packed.begin(), packed.end());
  }
  if (((out.size() - 512) & 1) != 0) out.push_back(0);
  Put(out, 0x00FF);
  return out;
}

struct MemoryOutput {
  PictCodecBlock block;  // first member: the write procedure finds the rest through it
  uint8_t* data;
  size_t capacity;
  size_t length;
};

uint32_t WriteToMemory(const void* buffer, uint32_t count, PictCodecBlock* block) {
  auto* out = reinterpret_cast<MemoryOutput*>(block);
  if (count > out->capacity - out->length) return 0;
  std::memcpy(out->data + out->length, buffer, count);
  out->length += count;
  return count;
}

}  // namespace

bool ParseBenchSize(const char* text, BenchSize* size, std::string* error) {
  unsigned long width = 0;
  unsigned long height = 0;
  char* end = nullptr;
  width = std::strtoul(text, &end, 10);
  if (end == text || (*end != 'x' && *end != 'X')) {
    *error = std::string("picture size '") + text + "' is not WIDTHxHEIGHT";
    return false;
  }
  const char* second = end + 1;
  height = std::strtoul(second, &end, 10);
  if (end == second || *end != '\0') {
    *error = std::string("picture size '") + text + "' is not WIDTHxHEIGHT";
    return false;
  }
  // Widest direct-colour row whose packed form fits its 16-bit count.
  if (width < 1 || height < 1 || width > kPictLargestDirectWidth || height > kPictLargestSide) {
    *error = std::string("picture size '") + text + "' is outside 1x1 to 21675x32767";
    return false;
  }
  size->width = static_cast<uint16_t>(width);
  size->height = static_cast<uint16_t>(height);
  return true;
}

const char* KindName(BenchKind kind) {
  switch (kind) {
    case BenchKind::kBilevel:
      return "bilevel";
    case BenchKind::kIndexed4:
      return "indexed4";
    case BenchKind::kIndexed8:
      return "indexed8";
    case BenchKind::kDirect24:
      return "direct24";
    case BenchKind::kDirect16:
      return "direct16";
  }
  return "?";
}

const char* ContentName(BenchContent content) {
  return content == BenchContent::kPhoto ? "photo" : "flat";
}

bool EncoderWrites(BenchKind kind) {
  return kind != BenchKind::kDirect16;
}

HostImage MakeHostImage(BenchKind kind, BenchContent content, BenchSize size) {
  HostImage image;
  image.width = size.width;
  image.height = size.height;
  image.palette.assign(kPictPaletteBytes, 0);
  uint32_t bits = 24;
  switch (kind) {
    case BenchKind::kBilevel:
      image.colourClass = kPictClassBilevel;
      bits = 1;
      // White at 0, black at 1: the bits are stored as they stand.
      std::memset(image.palette.data(), 255, 3);
      break;
    case BenchKind::kIndexed4:
    case BenchKind::kIndexed8: {
      image.colourClass = kPictClassIndexed;
      bits = kind == BenchKind::kIndexed4 ? 4 : 8;
      image.bitsPerPixel = static_cast<int16_t>(bits);
      const uint32_t levels = 1u << bits;
      for (uint32_t i = 0; i < levels; ++i) {
        const uint32_t v = i * 255 / (levels - 1);
        image.palette[3 * i] = static_cast<uint8_t>(v);
        image.palette[3 * i + 1] = static_cast<uint8_t>(255 - v);
        image.palette[3 * i + 2] = static_cast<uint8_t>((v * 3) & 0xFF);
      }
      break;
    }
    case BenchKind::kDirect24:
    case BenchKind::kDirect16:
      image.colourClass = kPictClassDirect;
      break;
  }
  image.rowBytes = StoredRowBytes(bits, size.width);
  image.rows.assign(static_cast<size_t>(image.rowBytes) * size.height, 0);
  for (uint32_t y = 0; y < size.height; ++y) {
    uint8_t* row = image.rows.data() + static_cast<size_t>(y) * image.rowBytes;
    for (uint32_t x = 0; x < size.width; ++x) {
      switch (bits) {
        case 1:
          if (BlackAt(content, x, y, size)) row[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
          break;
        case 4:
          row[x / 2] |=
              static_cast<uint8_t>(Index(content, x, y, 16, size) << (x % 2 == 0 ? 4 : 0));
          break;
        case 8:
          row[x] = static_cast<uint8_t>(Index(content, x, y, 256, size));
          break;
        default:  // blue, green, red
          row[3 * x] = Component(content, x, y, 2, size);
          row[3 * x + 1] = Component(content, x, y, 1, size);
          row[3 * x + 2] = Component(content, x, y, 0, size);
          break;
      }
    }
  }
  return image;
}

size_t EncodeHostImage(const HostImage& image, std::vector<uint8_t>& out) {
  const size_t worst =
      kHeaderRoom + static_cast<size_t>(image.height) * (PictRowMinimum(image.rowBytes) + 2) + 4;
  if (out.size() < worst) out.resize(worst);
  MemoryOutput output{};
  output.data = out.data();
  output.capacity = out.size();
  PictCodecBlock& block = output.block;
  block.writeProc = WriteToMemory;
  block.width = image.width;
  block.height = image.height;
  block.xRes = 72;
  block.yRes = 72;
  block.colourClass = image.colourClass;
  block.bitsPerPixel = image.bitsPerPixel;
  block.rowBytes = image.rowBytes;
  block.flags = PictFlagPixelsBGR;
  if (PictEncodeQuerySizes(&block) != PictStatus::kSuccess) return 0;

  const uint32_t rowsPerChunk = std::max<uint32_t>(1, kPluginChunkBytes / image.rowBytes);
  std::vector<uint8_t> rowBuffer(static_cast<size_t>(rowsPerChunk) * image.rowBytes);
  std::vector<uint8_t> io(std::max(block.ioBufferSize, kPluginChunkBytes));
  std::vector<uint8_t> state(block.stateSize);
  std::vector<uint8_t> palette = image.palette;  // the encoder turns it into planes
  block.rowBuffer = rowBuffer.data();
  block.rowBufferSize = static_cast<uint32_t>(rowBuffer.size());
  block.ioBuffer = io.data();
  block.ioBufferSize = static_cast<uint32_t>(io.size());
  block.stateBuffer = state.data();
  block.stateSize = static_cast<uint32_t>(state.size());
  block.paletteBuffer = palette.data();
  block.paletteSize = static_cast<uint32_t>(palette.size());
  if (PictEncodeBegin(&block) != PictStatus::kSuccess) return 0;

  // The encoder converts rows in place, so each chunk is copied into the row
  // buffer first, as the plug-in does from the host's storage.
  for (uint32_t top = 0; top < image.height; top += rowsPerChunk) {
    const uint32_t rows = std::min<uint32_t>(rowsPerChunk, image.height - top);
    std::memcpy(rowBuffer.data(), image.rows.data() + static_cast<size_t>(top) * image.rowBytes,
                static_cast<size_t>(rows) * image.rowBytes);
    block.rowCount = static_cast<uint16_t>(rows);
    if (PictEncodeRows(&block) != PictStatus::kSuccess) return 0;
  }
  if (PictEncodeEnd(&block) != PictStatus::kSuccess) return 0;
  return output.length;
}

std::vector<uint8_t> MakePictFile(BenchKind kind, BenchContent content, BenchSize size) {
  if (kind == BenchKind::kDirect16) return Direct16File(content, size);
  std::vector<uint8_t> file;
  const size_t length = EncodeHostImage(MakeHostImage(kind, content, size), file);
  file.resize(length);
  return file;
}
