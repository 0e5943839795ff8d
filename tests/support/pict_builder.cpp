#include "tests/support/pict_builder.h"

#include <algorithm>
#include <cstdint>

Bytes PackBits(const Bytes& row) {
  Bytes out;
  size_t i = 0;
  while (i < row.size()) {
    size_t run = 1;
    while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    size_t start = i;
    size_t length = 0;
    while (i < row.size() && length < 128) {
      if (i + 2 < row.size() && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
      ++i;
      ++length;
    }
    out.push_back(static_cast<uint8_t>(length - 1));
    out.insert(out.end(), row.begin() + static_cast<long>(start),
               row.begin() + static_cast<long>(start + length));
  }
  return out;
}

Bytes PackBits16(const std::vector<uint16_t>& pixels) {
  Bytes out;
  size_t i = 0;
  while (i < pixels.size()) {
    const size_t length = pixels.size() - i < 128 ? pixels.size() - i : 128;
    out.push_back(static_cast<uint8_t>(length - 1));
    for (size_t k = 0; k < length; ++k, ++i) {
      out.push_back(static_cast<uint8_t>(pixels[i] >> 8));
      out.push_back(static_cast<uint8_t>(pixels[i]));
    }
  }
  return out;
}

void PutWord(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void PutLong(Bytes& out, uint32_t value) {
  PutWord(out, value >> 16);
  PutWord(out, value);
}

void PutRect(Bytes& out, int top, int left, int bottom, int right) {
  for (const int v : {top, left, bottom, right}) PutWord(out, static_cast<uint32_t>(v));
}

namespace {

constexpr size_t kFrameAt = 514;  // after the preamble and the picture size

}  // namespace

PictureBuilder::PictureBuilder() {
  bytes.assign(512, 0);
  Word(0);           // picture size, not examined
  Rect(0, 0, 0, 0);  // frame: Frame sets it
  Word(0x0011).Word(0x02FF);
}

PictureBuilder& PictureBuilder::Frame(int top, int left, int bottom, int right) {
  Bytes frame;
  PutRect(frame, top, left, bottom, right);
  std::copy(frame.begin(), frame.end(), bytes.begin() + kFrameAt);
  return *this;
}

PictureBuilder& PictureBuilder::Word(uint32_t value) {
  PutWord(bytes, value);
  return *this;
}

PictureBuilder& PictureBuilder::Long(uint32_t value) {
  return Word(value >> 16).Word(value);
}

PictureBuilder& PictureBuilder::Append(const Bytes& data) {
  bytes.insert(bytes.end(), data.begin(), data.end());
  return *this;
}

PictureBuilder& PictureBuilder::Rect(int top, int left, int bottom, int right) {
  return Word(static_cast<uint32_t>(top))
      .Word(static_cast<uint32_t>(left))
      .Word(static_cast<uint32_t>(bottom))
      .Word(static_cast<uint32_t>(right));
}

PictureBuilder& PictureBuilder::Header(int dpi, int top, int left, int bottom, int right) {
  Word(0x0C00).Word(0xFFFE).Word(0);
  Word(static_cast<uint32_t>(dpi)).Word(0).Word(static_cast<uint32_t>(dpi)).Word(0);
  return Rect(top, left, bottom, right).Long(0);
}

PictureBuilder& PictureBuilder::ClipRegion(int height, int width) {
  return Word(0x0001).Word(10).Rect(0, 0, height, width);
}

PictureBuilder& PictureBuilder::LongComment(uint32_t length) {
  Word(0x00A1).Word(100).Word(length);
  for (uint32_t i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(i * 7 + 1));
  if (bytes.size() % 2 != 0) bytes.push_back(0);
  return *this;
}

PictureBuilder& PictureBuilder::PixMap(int height, int width, int pixelType, int pixelSize,
                                       int componentCount, int componentSize, int dpi) {
  return PixMapAt(0, 0, height, width, pixelType == 0 ? 0 : 4, pixelType, pixelSize, componentCount,
                  componentSize, dpi);
}

PictureBuilder& PictureBuilder::PixMapAt(int top, int left, int bottom, int right, int packType,
                                         int pixelType, int pixelSize, int componentCount,
                                         int componentSize, int dpi) {
  Rect(top, left, bottom, right);
  Word(0).Word(static_cast<uint32_t>(packType)).Long(0);  // version, packing type, packed size
  Word(static_cast<uint32_t>(dpi)).Word(0).Word(static_cast<uint32_t>(dpi)).Word(0);
  Word(static_cast<uint32_t>(pixelType)).Word(static_cast<uint32_t>(pixelSize));
  Word(static_cast<uint32_t>(componentCount)).Word(static_cast<uint32_t>(componentSize));
  return Long(0).Long(0).Long(0);  // plane bytes, table handle, reserved
}

PictureBuilder& PictureBuilder::ColourTable(const std::vector<uint16_t>& rgb16) {
  const uint32_t entries = static_cast<uint32_t>(rgb16.size() / 3);
  Long(0).Word(0).Word(entries - 1);
  for (uint32_t i = 0; i < entries; ++i) {
    Word(i).Word(rgb16[3 * i]).Word(rgb16[3 * i + 1]).Word(rgb16[3 * i + 2]);
  }
  return *this;
}

PictureBuilder& PictureBuilder::SourceDestMode(int height, int width) {
  return Rect(0, 0, height, width).Rect(0, 0, height, width).Word(0);
}

PictureBuilder& PictureBuilder::PackedRow(const Bytes& packets, bool twoByteCount) {
  if (twoByteCount) {
    Word(static_cast<uint32_t>(packets.size()));
  } else {
    bytes.push_back(static_cast<uint8_t>(packets.size()));
  }
  return Append(packets);
}

PictureBuilder& PictureBuilder::End() {
  if (bytes.size() % 2 != 0) bytes.push_back(0);
  return Word(0x00FF);
}

uint8_t TestIndex(uint32_t x, uint32_t y, uint32_t colours) {
  // Runs and literals alike: every fourth stretch of a row is one colour.
  const uint32_t value = (x / 5) % 4 == 0 ? y : x * 3 + y * 7;
  return static_cast<uint8_t>(value % colours);
}

uint8_t TestComponent(uint32_t x, uint32_t y, uint32_t component) {
  return static_cast<uint8_t>((x / 6) % 3 == 0 ? 40 * component + y
                                               : x * 5 + y * 11 + component * 71);
}

namespace {

void Comments(PictureBuilder& picture, const std::vector<uint32_t>& commentBytes) {
  for (const uint32_t length : commentBytes) picture.LongComment(length);
}

}  // namespace

Bytes Indexed8Picture(uint32_t width, uint32_t height, uint32_t colours,
                      const std::vector<uint32_t>& commentBytes) {
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  PictureBuilder picture;
  picture.Header(72, 0, 0, h, w).ClipRegion(h, w);
  Comments(picture, commentBytes);
  picture.Word(0x0098).Word(0x8000 | width).PixMap(h, w, 0, 8, 1, 8);
  std::vector<uint16_t> table;
  for (uint32_t i = 0; i < colours; ++i) {
    const auto grey = static_cast<uint16_t>(((i * 255) / (colours - 1)) * 257);
    table.insert(table.end(),
                 {grey, static_cast<uint16_t>(grey ^ 0x5A5A), static_cast<uint16_t>(~grey)});
  }
  picture.ColourTable(table).SourceDestMode(h, w);
  for (uint32_t y = 0; y < height; ++y) {
    Bytes row(width);
    for (uint32_t x = 0; x < width; ++x) row[x] = TestIndex(x, y, colours);
    picture.PackedRow(PackBits(row), width > 250);
  }
  return picture.End().bytes;
}

Bytes Direct32Picture(uint32_t width, uint32_t height, const std::vector<uint32_t>& commentBytes,
                      uint32_t regionBytes) {
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  PictureBuilder picture;
  picture.Header(72, 0, 0, h, w).ClipRegion(h, w);
  Comments(picture, commentBytes);
  picture.Word(regionBytes != 0 ? 0x009B : 0x009A).Long(0xFF);
  picture.Word(0x8000 | ((4 * width) & 0x7FFF)).PixMap(h, w, 16, 32, 3, 8);
  picture.SourceDestMode(h, w);
  if (regionBytes != 0) {
    picture.Word(regionBytes).Rect(0, 0, h, w);
    for (uint32_t i = 10; i < regionBytes; ++i) picture.bytes.push_back(0x7F);
  }
  for (uint32_t y = 0; y < height; ++y) {
    Bytes row(3 * width);
    for (uint32_t c = 0; c < 3; ++c) {
      for (uint32_t x = 0; x < width; ++x) row[c * width + x] = TestComponent(x, y, c);
    }
    picture.PackedRow(PackBits(row), 3 * width > 250);
  }
  return picture.End().bytes;
}

namespace {

// Everything BuildPicture writes before the pixel opcode: the frame is the
// picture's, and the comments' data bytes count on from one to the next.
PictureBuilder SpecHeader(const PictureSpec& spec) {
  const int h = spec.height;
  const int w = spec.width;
  PictureBuilder picture;
  picture.Frame(0, 0, h, w).Header(spec.resolution, 0, 0, h, w);
  uint8_t fill = 0;
  for (uint16_t length : spec.comments) {
    picture.Word(0x00A1).Word(100).Word(length);
    for (uint32_t i = 0; i < length; ++i) picture.bytes.push_back(fill++);
    if (length % 2 != 0) picture.bytes.push_back(0);
  }
  return picture;
}

}  // namespace

uint32_t StoredRowBytes(const PictureSpec& spec) {
  if (spec.rowBytes != 0) return spec.rowBytes;
  switch (spec.kind) {
    case PictureSpec::kBitmap:
      return (spec.width + 7u) / 8u;
    case PictureSpec::kIndexed:
      return (spec.width * spec.depth + 7u) / 8u;
    case PictureSpec::kDirect32:
      return 3u * spec.width;
  }
  return 0;
}

uint32_t PixelDataOffset(const PictureSpec& spec) {
  const uint32_t header = SpecHeader(spec).size();
  constexpr uint32_t kPixelMap = 46;
  constexpr uint32_t kRectsAndMode = 18;
  switch (spec.kind) {
    case PictureSpec::kBitmap:
      return header + 2 + 2 + 8 + kRectsAndMode;
    case PictureSpec::kIndexed:
      return header + 2 + kPixelMap + 8 + 8 * static_cast<uint32_t>(spec.colours.size() / 3) +
             kRectsAndMode;
    case PictureSpec::kDirect32:
      return header + 2 + 4 + kPixelMap + kRectsAndMode + spec.regionBytes;
  }
  return 0;
}

bool PlacePixelDataAt(PictureSpec& spec, uint32_t offset) {
  constexpr uint32_t kCommentHead = 6;  // opcode, kind, length
  constexpr uint16_t kPiece = 16000;
  spec.comments.clear();
  const uint32_t base = PixelDataOffset(spec);
  if (offset < base || (offset - base) % 2 != 0) return false;
  uint32_t left = offset - base;
  while (left > 2 * (kCommentHead + kPiece)) {
    spec.comments.push_back(kPiece);
    left -= kCommentHead + kPiece;
  }
  if (left == 0) return true;
  if (left < kCommentHead) return false;
  spec.comments.push_back(static_cast<uint16_t>(left - kCommentHead));
  return true;
}

std::vector<uint8_t> BuildPicture(const PictureSpec& spec, const std::vector<uint8_t>& rows) {
  PictureBuilder picture = SpecHeader(spec);
  const uint32_t stored = StoredRowBytes(spec);
  const int h = spec.height;
  const int w = spec.width;
  if (spec.kind == PictureSpec::kBitmap) {
    picture.Word(0x0090).Word(stored).Rect(0, 0, h, w).SourceDestMode(h, w);  // plain rows
    picture.Append(rows);
  } else if (spec.kind == PictureSpec::kIndexed) {
    picture.Word(0x0090).Word(0x8000u | (stored & 0x7FFFu));
    picture.PixMap(h, w, 0, spec.depth, 1, spec.depth, spec.resolution);
    std::vector<uint16_t> table(spec.colours.size());
    for (size_t i = 0; i < table.size(); ++i) {
      table[i] = static_cast<uint16_t>(spec.colours[i] * 257u);
    }
    picture.ColourTable(table).SourceDestMode(h, w);
    picture.Append(rows);
  } else {
    picture.Word(spec.regionBytes != 0 ? 0x009B : 0x009A).Long(0x000000FF);
    picture.Word(0x8000u | ((4u * spec.width) & 0x7FFFu));
    picture.PixMap(h, w, 16, 32, 3, 8, spec.resolution).SourceDestMode(h, w);
    if (spec.regionBytes != 0) {
      picture.Word(spec.regionBytes).Rect(0, 0, h, w);
      picture.bytes.resize(picture.bytes.size() + spec.regionBytes - 10, 0);
    }
    for (uint32_t y = 0; y < spec.height; ++y) {
      const auto row = rows.begin() + static_cast<ptrdiff_t>(y) * stored;
      picture.PackedRow(PackBits(Bytes(row, row + stored)), stored > 250);
    }
  }
  // Opcodes start at even offsets from the picture's start (after the
  // 512-byte preamble).
  return picture.End().bytes;
}

std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count);
  uint32_t x = seed * 2654435761u + 12345u;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

std::vector<uint8_t> PatternRows(const PictureSpec& spec, uint32_t seed) {
  const uint32_t stored = StoredRowBytes(spec);
  std::vector<uint8_t> rows = PatternBytes(static_cast<size_t>(stored) * spec.height, seed);
  if (spec.kind != PictureSpec::kIndexed) return rows;
  const auto entries = static_cast<uint32_t>(spec.colours.size() / 3);
  const uint32_t depth = spec.depth;
  const uint32_t mask = (1u << depth) - 1;
  for (uint32_t y = 0; y < spec.height; ++y) {
    uint8_t* row = rows.data() + static_cast<size_t>(y) * stored;
    for (uint32_t x = 0; x < spec.width; ++x) {
      const uint32_t bit = x * depth;
      const uint32_t shift = 8 - depth - bit % 8;
      const uint32_t index = ((row[bit / 8] >> shift) & mask) % (entries == 0 ? 1 : entries);
      row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~(mask << shift)) | (index << shift));
    }
  }
  return rows;
}

DrawingPicture BeginDrawing(uint8_t version, int16_t left, int16_t top, int16_t right,
                            int16_t bottom, bool clipToFrame) {
  DrawingPicture p;
  p.version = version;
  if (version == 1) {
    p.bytes.assign(512, 0);
    DrawWord(p, 0);  // picture size, unused
    DrawRect(p, left, top, right, bottom);
    p.bytes.push_back(0x11);
    p.bytes.push_back(0x01);
  } else {
    PictureBuilder header;
    header.Frame(top, left, bottom, right).Header(72, top, left, bottom, right);
    p.bytes = header.bytes;
  }
  if (clipToFrame) {
    DrawOp(p, 0x0001);
    DrawWord(p, 10);  // a rectangular region: its size and bounds
    DrawRect(p, left, top, right, bottom);
  }
  return p;
}

void DrawOp(DrawingPicture& p, uint16_t opcode) {
  if (p.version == 1) {
    p.bytes.push_back(static_cast<uint8_t>(opcode));
    return;
  }
  if ((p.bytes.size() - 512) % 2 != 0) p.bytes.push_back(0);
  PutWord(p.bytes, opcode);
}

void DrawByte(DrawingPicture& p, uint32_t value) {
  p.bytes.push_back(static_cast<uint8_t>(value));
}
void DrawWord(DrawingPicture& p, int32_t value) {
  PutWord(p.bytes, static_cast<uint32_t>(value));
}
void DrawLong(DrawingPicture& p, uint32_t value) {
  PutLong(p.bytes, value);
}

void DrawRect(DrawingPicture& p, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  DrawWord(p, top);
  DrawWord(p, left);
  DrawWord(p, bottom);
  DrawWord(p, right);
}

void DrawPoint(DrawingPicture& p, int16_t h, int16_t v) {
  DrawWord(p, v);
  DrawWord(p, h);
}

void DrawBytes(DrawingPicture& p, const std::vector<uint8_t>& bytes) {
  p.bytes.insert(p.bytes.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> EndDrawing(DrawingPicture& p) {
  DrawOp(p, 0x00FF);
  return p.bytes;
}

std::vector<uint8_t> PolygonBytes(const std::vector<std::pair<int16_t, int16_t>>& points) {
  int16_t left = INT16_MAX, top = INT16_MAX, right = INT16_MIN, bottom = INT16_MIN;
  for (auto [h, v] : points) {
    left = std::min(left, h), right = std::max(right, h);
    top = std::min(top, v), bottom = std::max(bottom, v);
  }
  std::vector<uint8_t> out;
  PutWord(out, static_cast<uint32_t>(10 + 4 * points.size()));
  for (int16_t v : {top, left, bottom, right}) PutWord(out, static_cast<uint16_t>(v));
  for (auto [h, v] : points) {
    PutWord(out, static_cast<uint16_t>(v));
    PutWord(out, static_cast<uint16_t>(h));
  }
  return out;
}
