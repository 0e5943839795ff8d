#include "host/bmp_format.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kBmpMagic = 0x4D42;  // "BM"
constexpr uint32_t kCoreHeaderBytes = 12;

// The info-header versions in use: the OS/2 1.x core header, the Windows
// header and its later extensions, and the OS/2 2.x header.
const uint32_t kInfoHeaderSizes[] = {12, 40, 52, 56, 64, 108, 124};

uint32_t Le16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void PutLe16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  PutLe16(out, value & 0xFFFFu);
  PutLe16(out, value >> 16);
}

const char* CompressionName(uint32_t compression) {
  switch (compression) {
    case 1:
      return "RLE8";
    case 2:
      return "RLE4";
    case 3:
      return "bit fields";
    case 4:
      return "JPEG";
    case 5:
      return "PNG";
    case 6:
      return "alpha bit fields";
    default:
      return nullptr;
  }
}

}  // namespace

uint64_t BmpRowStride(uint64_t width, uint32_t bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}

int32_t PixelsPerMetre(uint32_t dotsPerInch) {
  // 1 inch = 0.0254 m.
  return static_cast<int32_t>((uint64_t{dotsPerInch} * 10000 + 127) / 254);
}

uint32_t DotsPerInch(int32_t pixelsPerMetre) {
  if (pixelsPerMetre <= 0) return 0;
  const uint64_t dpi = (static_cast<uint64_t>(pixelsPerMetre) * 254 + 5000) / 10000;
  return dpi > 0xFFFF ? 0xFFFF : static_cast<uint32_t>(dpi);
}

std::vector<uint8_t> BmpHeaderBytes(uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                                    uint32_t xDpi, uint32_t yDpi,
                                    const std::vector<PlatPaletteEntry>& palette) {
  const uint32_t colours = bitsPerPixel <= 8 ? 1u << bitsPerPixel : 0u;
  const uint32_t bitsOffset = kBmpFileHeaderBytes + kBmpInfoHeaderBytes + 4 * colours;
  const auto imageBytes = static_cast<uint32_t>(BmpRowStride(width, bitsPerPixel) * height);
  std::vector<uint8_t> out;
  out.reserve(bitsOffset);
  PutLe16(out, kBmpMagic);
  PutLe32(out, bitsOffset + imageBytes);
  PutLe32(out, 0);
  PutLe32(out, bitsOffset);
  PutLe32(out, kBmpInfoHeaderBytes);
  PutLe32(out, width);
  PutLe32(out, height);  // positive: bottom-up
  PutLe16(out, 1);       // planes
  PutLe16(out, bitsPerPixel);
  PutLe32(out, 0);  // no compression
  PutLe32(out, imageBytes);
  PutLe32(out, static_cast<uint32_t>(PixelsPerMetre(xDpi)));
  PutLe32(out, static_cast<uint32_t>(PixelsPerMetre(yDpi)));
  PutLe32(out, colours);
  PutLe32(out, 0);
  for (uint32_t i = 0; i < colours; ++i) {
    const PlatPaletteEntry e = i < palette.size() ? palette[i] : PlatPaletteEntry{0, 0, 0, 0};
    out.push_back(e.blue);
    out.push_back(e.green);
    out.push_back(e.red);
    out.push_back(0);
  }
  return out;
}

namespace {

// The fields of the info header, whichever version it is.
struct BmpFields {
  uint32_t bitsOffset = 0;
  uint32_t infoBytes = 0;
  uint32_t headersEnd = 0;
  int64_t width = 0;
  int64_t height = 0;
  uint32_t planes = 0;
  uint32_t bits = 0;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
  int32_t xPpm = 0;
  int32_t yPpm = 0;
  uint32_t entryBytes = 4;  // colour table entry: 3 bytes in the core header
};

bool ReadHeaders(const uint8_t* p, uint64_t have, BmpFields& f, std::string& error) {
  if (have < 2 || Le16(p) != kBmpMagic) {
    error = "not a BMP file";
    return false;
  }
  if (have < kBmpFileHeaderBytes + 4) {
    error = "truncated: the BMP headers end early";
    return false;
  }
  f.bitsOffset = Le32(p + 10);
  f.infoBytes = Le32(p + 14);
  bool known = false;
  for (uint32_t size : kInfoHeaderSizes) known = known || size == f.infoBytes;
  if (!known) {
    error = "unsupported BMP info header of " + std::to_string(f.infoBytes) + " bytes";
    return false;
  }
  f.headersEnd = kBmpFileHeaderBytes + f.infoBytes;
  if (have < f.headersEnd) {
    error = "truncated: the BMP headers end early";
    return false;
  }
  const uint8_t* info = p + kBmpFileHeaderBytes;
  if (f.infoBytes == kCoreHeaderBytes) {
    f.width = Le16(info + 4);
    f.height = Le16(info + 6);
    f.planes = Le16(info + 8);
    f.bits = Le16(info + 10);
    f.entryBytes = 3;
  } else {
    f.width = static_cast<int32_t>(Le32(info + 4));
    f.height = static_cast<int32_t>(Le32(info + 8));
    f.planes = Le16(info + 12);
    f.bits = Le16(info + 14);
    f.compression = Le32(info + 16);
    f.xPpm = static_cast<int32_t>(Le32(info + 24));
    f.yPpm = static_cast<int32_t>(Le32(info + 28));
    f.coloursUsed = Le32(info + 32);
  }
  return true;
}

bool CheckPixelFormat(BmpFields& f, BmpLayout& layout, std::string& error) {
  if (f.bits != 1 && f.bits != 4 && f.bits != 8 && f.bits != 24) {
    error = "unsupported BMP depth: " + std::to_string(f.bits) +
            " bits per pixel (1, 4, 8 and 24 are supported)";
    return false;
  }
  const bool rle8 = f.compression == 1 && f.bits == 8;
  const bool rle4 = f.compression == 2 && f.bits == 4;
  if (f.compression != 0 && !rle8 && !rle4) {
    const char* name = CompressionName(f.compression);
    error = std::string("unsupported BMP compression: ") +
            (name != nullptr ? name : "type " + std::to_string(f.compression)) + " at " +
            std::to_string(f.bits) + " bits (uncompressed, RLE8 and RLE4 are supported)";
    return false;
  }
  if (f.planes != 1) {
    error = "damaged BMP header: " + std::to_string(f.planes) + " colour planes";
    return false;
  }
  layout.topDown = f.height < 0;
  if (layout.topDown) f.height = -f.height;
  if (f.width <= 0 || f.height <= 0) {
    error =
        "damaged BMP header: size " + std::to_string(f.width) + " x " + std::to_string(f.height);
    return false;
  }
  if (layout.topDown && f.compression != 0) {
    error = "damaged BMP header: a top-down BMP cannot be run-length encoded";
    return false;
  }
  layout.compression = rle8   ? BmpCompression::kRle8
                       : rle4 ? BmpCompression::kRle4
                              : BmpCompression::kNone;
  return true;
}

// The colour table lies between the headers and the rows.
bool ReadColourTable(const uint8_t* p, uint64_t have, const BmpFields& f, BmpLayout& layout,
                     std::string& error) {
  const uint32_t tableRoom = f.bitsOffset > f.headersEnd ? f.bitsOffset - f.headersEnd : 0;
  if (f.bits > 8) return true;
  const uint32_t most = 1u << f.bits;
  uint32_t entries = f.coloursUsed == 0 || f.coloursUsed > most ? most : f.coloursUsed;
  // Some writers declare more colours than they store: take what is there.
  if (entries > tableRoom / f.entryBytes) entries = tableRoom / f.entryBytes;
  if (entries == 0) {
    error = "damaged BMP: an indexed picture without a colour table";
    return false;
  }
  if (have < f.headersEnd + uint64_t{entries} * f.entryBytes) {
    error = "truncated: the BMP colour table ends early";
    return false;
  }
  const uint8_t* table = p + f.headersEnd;
  for (uint32_t i = 0; i < entries; ++i, table += f.entryBytes) {
    layout.palette.push_back(PlatPaletteEntry{table[2], table[1], table[0], 0});
  }
  return true;
}

// Sizes from the header are checked before they are multiplied.
bool CheckPixelData(const BmpFields& f, uint64_t fileSize, BmpLayout& layout, std::string& error) {
  if (f.bitsOffset < f.headersEnd) {
    error = "damaged BMP header: the pixel data starts inside the headers";
    return false;
  }
  const auto width = static_cast<uint64_t>(f.width);
  const auto height = static_cast<uint64_t>(f.height);
  const uint64_t stride = BmpRowStride(width, f.bits);
  const uint64_t room = f.bitsOffset < kBmpLargestFile ? kBmpLargestFile - f.bitsOffset : 0;
  if (stride > room || height > room / stride) {
    error = "too large: a BMP of " + std::to_string(width) + " x " + std::to_string(height) +
            " at " + std::to_string(f.bits) + " bits takes more than " +
            std::to_string(kBmpLargestFile) + " bytes";
    return false;
  }
  if (layout.compression == BmpCompression::kNone) {
    const uint64_t imageEnd = f.bitsOffset + stride * height;
    if (imageEnd > fileSize) {
      error = "truncated: the pixel data needs " + std::to_string(imageEnd) +
              " bytes, the file has " + std::to_string(fileSize);
      return false;
    }
    layout.dataBytes = static_cast<uint32_t>(stride * height);
  } else {
    if (fileSize <= f.bitsOffset) {
      error = "truncated: the file ends before its pixel data";
      return false;
    }
    layout.dataBytes =
        static_cast<uint32_t>(std::min<uint64_t>(fileSize - f.bitsOffset, kBmpLargestFile));
  }
  layout.width = static_cast<uint32_t>(width);
  layout.height = static_cast<uint32_t>(height);
  layout.stride = static_cast<uint32_t>(stride);
  return true;
}

}  // namespace

bool ParseBmp(const std::vector<uint8_t>& head, uint64_t fileSize, BmpLayout& layout,
              std::string& error) {
  layout = BmpLayout{};
  const uint64_t have = head.size() < fileSize ? head.size() : fileSize;
  BmpFields fields;
  if (!ReadHeaders(head.data(), have, fields, error) || !CheckPixelFormat(fields, layout, error) ||
      !ReadColourTable(head.data(), have, fields, layout, error) ||
      !CheckPixelData(fields, fileSize, layout, error)) {
    layout = BmpLayout{};
    return false;
  }
  layout.bitsPerPixel = fields.bits;
  layout.bitsOffset = fields.bitsOffset;
  layout.xDpi = DotsPerInch(fields.xPpm);
  layout.yDpi = DotsPerInch(fields.yPpm);
  return true;
}
