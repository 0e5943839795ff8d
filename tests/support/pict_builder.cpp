#include "tests/support/pict_builder.h"

#include <algorithm>
#include <cstdint>

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value >> 16);
  Put16(out, value);
}
void PutRect(std::vector<uint8_t>& out, uint16_t width, uint16_t height) {
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, height);
  Put16(out, width);
}
void PutFixed(std::vector<uint8_t>& out, uint16_t whole) {
  Put16(out, whole);
  Put16(out, 0);
}

void PutPixelMap(std::vector<uint8_t>& out, const PictureSpec& spec, uint32_t rowBytesField,
                 uint16_t pixelType, uint16_t pixelSize, uint16_t components,
                 uint16_t componentSize, uint16_t packType) {
  Put16(out, 0x8000u | (rowBytesField & 0x7FFFu));
  PutRect(out, spec.width, spec.height);
  Put16(out, 0);  // version
  Put16(out, packType);
  Put32(out, 0);  // packed size
  PutFixed(out, spec.resolution);
  PutFixed(out, spec.resolution);
  Put16(out, pixelType);
  Put16(out, pixelSize);
  Put16(out, components);
  Put16(out, componentSize);
  Put32(out, 0);  // plane bytes
  Put32(out, 0);  // colour table handle
  Put32(out, 0);  // reserved
}

void PutSourceDestinationMode(std::vector<uint8_t>& out, const PictureSpec& spec) {
  PutRect(out, spec.width, spec.height);
  PutRect(out, spec.width, spec.height);
  Put16(out, 0);  // copy
}

// Bytes of the header up to the pixel opcode.
std::vector<uint8_t> Header(const PictureSpec& spec) {
  std::vector<uint8_t> out(512, 0);
  Put16(out, 0);  // picture size, unused
  PutRect(out, spec.width, spec.height);
  Put16(out, 0x0011);
  Put16(out, 0x02FF);
  Put16(out, 0x0C00);  // header: extended version 2 with resolution
  Put16(out, 0xFFFE);
  Put16(out, 0);
  PutFixed(out, spec.resolution);
  PutFixed(out, spec.resolution);
  PutRect(out, spec.width, spec.height);
  Put32(out, 0);
  uint8_t fill = 0;
  for (uint16_t length : spec.comments) {
    Put16(out, 0x00A1);
    Put16(out, 100);  // kind
    Put16(out, length);
    for (uint32_t i = 0; i < length; ++i) out.push_back(fill++);
    if (length % 2 != 0) out.push_back(0);
  }
  return out;
}

// PackBits: runs of three or more equal bytes as run packets, the rest as
// literals, each packet at most 128 bytes; then the row's byte count.
void PutPackedRow(std::vector<uint8_t>& out, const uint8_t* row, uint32_t length) {
  std::vector<uint8_t> packed;
  uint32_t at = 0;
  while (at < length) {
    uint32_t run = 1;
    while (at + run < length && run < 128 && row[at + run] == row[at]) ++run;
    if (run >= 3) {
      packed.push_back(static_cast<uint8_t>(257 - run));
      packed.push_back(row[at]);
      at += run;
      continue;
    }
    uint32_t n = 0;
    while (at + n < length && n < 128) {
      if (at + n + 2 < length && row[at + n] == row[at + n + 1] && row[at + n] == row[at + n + 2]) {
        break;
      }
      ++n;
    }
    packed.push_back(static_cast<uint8_t>(n - 1));
    packed.insert(packed.end(), row + at, row + at + n);
    at += n;
  }
  if (length > 250) {
    Put16(out, static_cast<uint32_t>(packed.size()));
  } else {
    out.push_back(static_cast<uint8_t>(packed.size()));
  }
  out.insert(out.end(), packed.begin(), packed.end());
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
  const auto header = static_cast<uint32_t>(Header(spec).size());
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
  std::vector<uint8_t> out = Header(spec);
  const uint32_t stored = StoredRowBytes(spec);
  if (spec.kind == PictureSpec::kBitmap) {
    Put16(out, 0x0090);  // bits rect, plain rows
    Put16(out, stored);
    PutRect(out, spec.width, spec.height);
    PutSourceDestinationMode(out, spec);
    out.insert(out.end(), rows.begin(), rows.end());
  } else if (spec.kind == PictureSpec::kIndexed) {
    Put16(out, 0x0090);
    PutPixelMap(out, spec, stored, 0, spec.depth, 1, spec.depth, 0);
    const uint32_t entries = static_cast<uint32_t>(spec.colours.size() / 3);
    Put32(out, 0);  // seed
    Put16(out, 0);  // flags
    Put16(out, entries - 1);
    for (uint32_t i = 0; i < entries; ++i) {
      Put16(out, i);
      for (int c = 0; c < 3; ++c) Put16(out, spec.colours[3 * i + c] * 257u);
    }
    PutSourceDestinationMode(out, spec);
    out.insert(out.end(), rows.begin(), rows.end());
  } else {
    Put16(out, spec.regionBytes != 0 ? 0x009B : 0x009A);  // direct bits region or rect
    Put32(out, 0x000000FF);
    PutPixelMap(out, spec, 4u * spec.width, 16, 32, 3, 8, 4);
    PutSourceDestinationMode(out, spec);
    if (spec.regionBytes != 0) {
      Put16(out, spec.regionBytes);
      PutRect(out, spec.width, spec.height);
      out.resize(out.size() + spec.regionBytes - 10, 0);
    }
    for (uint32_t y = 0; y < spec.height; ++y) {
      PutPackedRow(out, rows.data() + static_cast<size_t>(y) * stored, stored);
    }
  }
  // Opcodes start at even offsets from the picture's start (after the
  // 512-byte preamble).
  if ((out.size() - 512) % 2 != 0) out.push_back(0);
  Put16(out, 0x00FF);
  return out;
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
  p.bytes.assign(512, 0);
  Put16(p.bytes, 0);  // picture size, unused
  DrawRect(p, left, top, right, bottom);
  if (version == 1) {
    p.bytes.push_back(0x11);
    p.bytes.push_back(0x01);
  } else {
    Put16(p.bytes, 0x0011);
    Put16(p.bytes, 0x02FF);
    Put16(p.bytes, 0x0C00);
    Put16(p.bytes, 0xFFFE);
    Put16(p.bytes, 0);
    PutFixed(p.bytes, 72);
    PutFixed(p.bytes, 72);
    DrawRect(p, left, top, right, bottom);
    Put32(p.bytes, 0);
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
  Put16(p.bytes, opcode);
}

void DrawByte(DrawingPicture& p, uint32_t value) {
  p.bytes.push_back(static_cast<uint8_t>(value));
}
void DrawWord(DrawingPicture& p, int32_t value) {
  Put16(p.bytes, static_cast<uint32_t>(value));
}
void DrawLong(DrawingPicture& p, uint32_t value) {
  Put32(p.bytes, value);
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
  Put16(out, static_cast<uint32_t>(10 + 4 * points.size()));
  for (int16_t v : {top, left, bottom, right}) Put16(out, static_cast<uint16_t>(v));
  for (auto [h, v] : points) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(h));
  }
  return out;
}
