/*
 * Assembles pictures in memory as raw bytes, with pixel values computed by formulas of column and
 * row that a test can evaluate again. PictureBuilder appends big-endian fields to one byte vector
 * and returns itself, so the order of chained calls is the order of the bytes. A whole picture
 * runs preamble, header, clip region, comments, pixel opcode with its map, packed rows, then the
 * end opcode.
 */
#include "tests/decode/picture_builder.h"

Bytes PackBits(const Bytes& row) {
  Bytes out;
  size_t i = 0;
  while (i < row.size()) {
    size_t run = 1;
    while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
    // A run packet's count byte is 257 minus the length: five equal bytes give 252, and the cap of
    // 128 gives 129. Shorter repeats go to the literal below.
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    size_t start = i;
    size_t length = 0;
    while (i < row.size() && length < 128) {
      // Stops the literal where a run of three starts. This can't trigger on the first pass, since
      // run was below 3 there, so length is at least 1 and length - 1 does not wrap.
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
    // Writes literal packets without looking for runs. The count byte counts pixels, not bytes:
    // 200 pixels give packets headed 127 and 71, 402 bytes in all.
    const size_t length = pixels.size() - i < 128 ? pixels.size() - i : 128;
    out.push_back(static_cast<uint8_t>(length - 1));
    for (size_t k = 0; k < length; ++k, ++i) {
      out.push_back(static_cast<uint8_t>(pixels[i] >> 8));
      out.push_back(static_cast<uint8_t>(pixels[i]));
    }
  }
  return out;
}

PictureBuilder::PictureBuilder() {
  bytes.assign(512, 0);
  Word(0);           // picture size, not examined
  Rect(0, 0, 0, 0);  // frame, not examined
  Word(0x0011).Word(0x02FF);
}

// Keeps the low 16 bits, so a negative coordinate lands in two's complement and Long can pass its
// whole value for the lower half.
PictureBuilder& PictureBuilder::Word(uint32_t value) {
  bytes.push_back(static_cast<uint8_t>(value >> 8));
  bytes.push_back(static_cast<uint8_t>(value));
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
  Rect(0, 0, height, width);
  Word(0).Word(pixelType == 0 ? 0 : 4).Long(0);  // version, packing type, packed size
  Word(static_cast<uint32_t>(dpi)).Word(0).Word(static_cast<uint32_t>(dpi)).Word(0);
  Word(static_cast<uint32_t>(pixelType)).Word(static_cast<uint32_t>(pixelSize));
  Word(static_cast<uint32_t>(componentCount)).Word(static_cast<uint32_t>(componentSize));
  return Long(0).Long(0).Long(0);  // plane bytes, table handle, reserved
}

PictureBuilder& PictureBuilder::ColourTable(const std::vector<uint16_t>& rgb16) {
  const uint32_t entries = static_cast<uint32_t>(rgb16.size() / 3);
  // The table stores the last index, not the count, so 16 entries write 15; an empty input would
  // wrap to 0xFFFF.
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
    // One count byte is enough for rows of up to 250 bytes: in the worst case, all literals,
    // PackBits turns them into 252.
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
    // The ramp is scaled to 0..255 and repeated in both bytes: entry 5 of 16 is 85, stored as
    // 0x5555. The XOR and the complement then make green 0x0F0F and blue 0xAAAA, so swapped
    // channels show. colours must be at least 2, or this divides by zero.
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
  // Row bytes count four bytes a pixel although three components are stored; the mask keeps the
  // size out of the flag bit.
  picture.Word(0x8000 | ((4 * width) & 0x7FFF)).PixMap(h, w, 16, 32, 3, 8);
  picture.SourceDestMode(h, w);
  if (regionBytes != 0) {
    picture.Word(regionBytes).Rect(0, 0, h, w);
    for (uint32_t i = 10; i < regionBytes; ++i) picture.bytes.push_back(0x7F);
  }
  for (uint32_t y = 0; y < height; ++y) {
    Bytes row(3 * width);
    for (uint32_t c = 0; c < 3; ++c) {
      // A row holds its whole red plane, then green, then blue, and is packed as one unit, so a
      // run may cross planes.
      for (uint32_t x = 0; x < width; ++x) row[c * width + x] = TestComponent(x, y, c);
    }
    picture.PackedRow(PackBits(row), 3 * width > 250);
  }
  return picture.End().bytes;
}
