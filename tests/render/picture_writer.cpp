#include "tests/render/picture_writer.h"

void PictureWriter::Word(int32_t v) {
  bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  bytes.push_back(static_cast<uint8_t>(v & 0xFF));
}

void PictureWriter::Long(uint32_t v) {
  Word(static_cast<int32_t>(v >> 16));
  Word(static_cast<int32_t>(v & 0xFFFF));
}

void PictureWriter::Fixed(uint16_t whole) {
  Word(whole);
  Word(0);
}

void PictureWriter::Put(PictRect r) {
  Word(r.top);
  Word(r.left);
  Word(r.bottom);
  Word(r.right);
}

void PictureWriter::Align() {
  if ((bytes.size() & 1u) != 0) bytes.push_back(0);
}

PictureWriter::PictureWriter(PictRect frame) {
  bytes.assign(512, 0);
  Word(0);
  Put(frame);
  Word(0x0011);
  Word(0x02FF);
  headerAt = bytes.size();
  Word(0x0C00);
  Word(-1);  // version -1: a frame of fixed-point numbers, not used here
  Word(-1);
  for (int i = 0; i < 10; ++i) Word(0);
  Word(0x001E);
}

void PictureWriter::ExtendedHeader(uint16_t res, PictRect pixels) {
  std::vector<uint8_t> header;
  std::swap(header, bytes);
  Word(0x0C00);
  Word(-2);
  Word(0);
  Fixed(res);
  Fixed(res);
  Put(pixels);
  Long(0);
  std::copy(bytes.begin(), bytes.end(), header.begin() + static_cast<long>(headerAt));
  std::swap(header, bytes);
}

void PictureWriter::Raw(uint16_t opcode, const std::vector<uint8_t>& data) {
  Align();
  Word(opcode);
  bytes.insert(bytes.end(), data.begin(), data.end());
}

void PictureWriter::Clip(const std::vector<uint8_t>& region) {
  Raw(0x0001, region);
}

void PictureWriter::Fore(PictRgb c) {
  Raw(0x001A, {c.red, c.red, c.green, c.green, c.blue, c.blue});
}

void PictureWriter::Back(PictRgb c) {
  Raw(0x001B, {c.red, c.red, c.green, c.green, c.blue, c.blue});
}

void PictureWriter::Origin(int16_t dh, int16_t dv) {
  Align();
  Word(0x000C);
  Word(dh);
  Word(dv);
}

void PictureWriter::Bitmap(PictRect bounds, uint16_t rowBytes, const std::vector<uint8_t>& rows,
                           PictRect source, PictRect destination, uint16_t mode,
                           const std::vector<uint8_t>& mask) {
  Align();
  Word(mask.empty() ? 0x0090 : 0x0091);
  Word(rowBytes);
  Put(bounds);
  Put(source);
  Put(destination);
  Word(mode);
  bytes.insert(bytes.end(), mask.begin(), mask.end());
  bytes.insert(bytes.end(), rows.begin(), rows.end());
}

void PictureWriter::Indexed(uint16_t depth, const std::vector<uint8_t>& colours, PictRect bounds,
                            uint16_t rowBytes, const std::vector<uint8_t>& rows, PictRect source,
                            PictRect destination, uint16_t mode, const std::vector<uint8_t>& mask) {
  Align();
  Word(mask.empty() ? 0x0090 : 0x0091);
  Word(0x8000 | rowBytes);
  Put(bounds);
  Word(0);  // version
  Word(0);  // pack type
  Long(0);  // pack size
  Fixed(72);
  Fixed(72);
  Word(0);  // pixel type: indexed
  Word(depth);
  Word(1);
  Word(depth);
  Long(0);
  Long(0);
  Long(0);
  // Colour table: seed, flags, entries minus one, then value and colour.
  Long(0);
  Word(0);
  const auto entries = static_cast<int32_t>(colours.size() / 3);
  Word(entries - 1);
  for (int32_t i = 0; i < entries; ++i) {
    Word(i);
    for (int c = 0; c < 3; ++c) Word(colours[static_cast<size_t>(3 * i + c)] * 0x101);
  }
  Put(source);
  Put(destination);
  Word(mode);
  bytes.insert(bytes.end(), mask.begin(), mask.end());
  bytes.insert(bytes.end(), rows.begin(), rows.end());
}

void PictureWriter::Direct(PictRect bounds, const std::vector<uint8_t>& rgb, PictRect source,
                           PictRect destination, uint16_t mode, const std::vector<uint8_t>& mask) {
  const int32_t width = bounds.right - bounds.left;
  Align();
  Word(mask.empty() ? 0x009A : 0x009B);
  Long(0xFF);
  Word(0x8000 | (4 * width));
  Put(bounds);
  Word(0);
  Word(1);  // pack type 1: plain 32-bit pixels
  Long(0);
  Fixed(72);
  Fixed(72);
  Word(16);
  Word(32);
  Word(3);
  Word(8);
  Long(0);
  Long(0);
  Long(0);
  Put(source);
  Put(destination);
  Word(mode);
  bytes.insert(bytes.end(), mask.begin(), mask.end());
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    bytes.push_back(0);
    bytes.insert(bytes.end(), rgb.begin() + static_cast<long>(i),
                 rgb.begin() + static_cast<long>(i + 3));
  }
}

std::vector<uint8_t> PictureWriter::End() {
  Align();
  Word(0x00FF);
  return bytes;
}
