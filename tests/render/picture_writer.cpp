#include "tests/render/picture_writer.h"

#include <algorithm>

void PictureWriter::Put(PictRect r) {
  out.Rect(r.top, r.left, r.bottom, r.right);
}

void PictureWriter::Align() {
  if ((out.bytes.size() & 1u) != 0) out.bytes.push_back(0);
}

PictureWriter::PictureWriter(PictRect frame) {
  out.Frame(frame.top, frame.left, frame.bottom, frame.right);
  headerAt = out.bytes.size();
  out.Word(0x0C00);
  out.Word(0xFFFF).Word(0xFFFF);  // version -1: a frame of fixed-point numbers, not used here
  for (int i = 0; i < 10; ++i) out.Word(0);
  out.Word(0x001E);
}

void PictureWriter::ExtendedHeader(uint16_t res, PictRect pixels) {
  PictureBuilder header;
  const size_t from = header.bytes.size();
  header.Header(res, pixels.top, pixels.left, pixels.bottom, pixels.right);
  std::copy(header.bytes.begin() + static_cast<long>(from), header.bytes.end(),
            out.bytes.begin() + static_cast<long>(headerAt));
}

void PictureWriter::Raw(uint16_t opcode, const std::vector<uint8_t>& data) {
  Align();
  out.Word(opcode).Append(data);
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
  out.Word(0x000C).Word(static_cast<uint32_t>(dh)).Word(static_cast<uint32_t>(dv));
}

void PictureWriter::Bitmap(PictRect bounds, uint16_t rowBytes, const std::vector<uint8_t>& rows,
                           PictRect source, PictRect destination, uint16_t mode,
                           const std::vector<uint8_t>& mask) {
  Align();
  out.Word(mask.empty() ? 0x0090 : 0x0091).Word(rowBytes);
  Put(bounds);
  Put(source);
  Put(destination);
  out.Word(mode).Append(mask).Append(rows);
}

void PictureWriter::Indexed(uint16_t depth, const std::vector<uint8_t>& colours, PictRect bounds,
                            uint16_t rowBytes, const std::vector<uint8_t>& rows, PictRect source,
                            PictRect destination, uint16_t mode, const std::vector<uint8_t>& mask) {
  Align();
  out.Word(mask.empty() ? 0x0090 : 0x0091).Word(0x8000u | rowBytes);
  out.PixMapAt(bounds.top, bounds.left, bounds.bottom, bounds.right, 0, 0, depth, 1, depth, 72);
  std::vector<uint16_t> table(colours.size());
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(colours[i] * 0x101);
  out.ColourTable(table);
  Put(source);
  Put(destination);
  out.Word(mode).Append(mask).Append(rows);
}

void PictureWriter::Direct(PictRect bounds, const std::vector<uint8_t>& rgb, PictRect source,
                           PictRect destination, uint16_t mode, const std::vector<uint8_t>& mask) {
  const int32_t width = bounds.right - bounds.left;
  Align();
  out.Word(mask.empty() ? 0x009A : 0x009B).Long(0xFF).Word(0x8000u | (4u * width));
  // Pack type 1: plain 32-bit pixels.
  out.PixMapAt(bounds.top, bounds.left, bounds.bottom, bounds.right, 1, 16, 32, 3, 8, 72);
  Put(source);
  Put(destination);
  out.Word(mode).Append(mask);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    out.bytes.push_back(0);
    out.bytes.insert(out.bytes.end(), rgb.begin() + static_cast<long>(i),
                     rgb.begin() + static_cast<long>(i + 3));
  }
}

std::vector<uint8_t> PictureWriter::End() {
  Align();
  out.Word(0x00FF);
  return out.bytes;
}
