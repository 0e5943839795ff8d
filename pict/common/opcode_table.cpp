#include "pict/common/opcode_table.h"

#include "pict/common/format.h"

namespace {

constexpr PictOpInfo Fixed(uint16_t bytes) {
  return PictOpInfo{PictOpData::kFixed, bytes};
}
constexpr PictOpInfo Of(PictOpData data, uint16_t bytes = 0) {
  return PictOpInfo{data, bytes};
}

// 0x00 to 0x1F: state opcodes. Index by opcode; version 1 knows only
// 0x00 to 0x11.
constexpr PictOpInfo kStateOps[0x20] = {
    Fixed(0),                     // 00 NOP
    Of(PictOpData::kRegion),      // 01 clip region
    Fixed(8),                     // 02 background pattern
    Fixed(2),                     // 03 text font
    Fixed(1),                     // 04 text face
    Fixed(2),                     // 05 text mode
    Fixed(4),                     // 06 space extra
    Fixed(4),                     // 07 pen size
    Fixed(2),                     // 08 pen mode
    Fixed(8),                     // 09 pen pattern
    Fixed(8),                     // 0A fill pattern
    Fixed(4),                     // 0B oval size
    Fixed(4),                     // 0C origin
    Fixed(2),                     // 0D text size
    Fixed(4),                     // 0E foreground colour (old style)
    Fixed(4),                     // 0F background colour (old style)
    Fixed(8),                     // 10 text ratio
    Of(PictOpData::kVersion, 2),  // 11 version (version 1: 1 byte)
    Of(PictOpData::kPixPat),      // 12 background pixel pattern
    Of(PictOpData::kPixPat),      // 13 pen pixel pattern
    Of(PictOpData::kPixPat),      // 14 fill pixel pattern
    Fixed(2),                     // 15 fractional pen position
    Fixed(2),                     // 16 extra space per character
    Fixed(0),                     // 17 reserved
    Fixed(0),                     // 18 reserved
    Fixed(0),                     // 19 reserved
    Fixed(6),                     // 1A RGB foreground colour
    Fixed(6),                     // 1B RGB background colour
    Fixed(0),                     // 1C highlight mode
    Fixed(6),                     // 1D highlight colour
    Fixed(0),                     // 1E default highlight
    Fixed(6),                     // 1F operator colour
};

// 0x20 to 0x2F: lines and text.
constexpr PictOpInfo kLineTextOps[0x10] = {
    Fixed(8),                     // 20 line
    Fixed(4),                     // 21 line from
    Fixed(6),                     // 22 short line
    Fixed(2),                     // 23 short line from
    Of(PictOpData::kWordLength),  // 24 reserved
    Of(PictOpData::kWordLength),  // 25 reserved
    Of(PictOpData::kWordLength),  // 26 reserved
    Of(PictOpData::kWordLength),  // 27 reserved
    Of(PictOpData::kText, 4),     // 28 long text: point
    Of(PictOpData::kText, 1),     // 29 DH text: dh
    Of(PictOpData::kText, 1),     // 2A DV text: dv
    Of(PictOpData::kText, 2),     // 2B DHDV text: dh, dv
    Of(PictOpData::kWordLength),  // 2C font name
    Of(PictOpData::kWordLength),  // 2D line justification
    Of(PictOpData::kWordLength),  // 2E glyph state
    Of(PictOpData::kWordLength),  // 2F reserved
};

// 0x30 to 0x8F: shapes in groups of 16: five verbs (frame, paint, erase,
// invert, fill) with their own geometry, three reserved, five verbs on the
// last geometry ("same"), three reserved. Version 1 has only the verbs.
struct ShapeGroup {
  PictOpData data;
  uint16_t bytes;      // geometry of the first eight
  uint16_t sameBytes;  // data of the last eight
};
constexpr ShapeGroup kShapes[6] = {
    {PictOpData::kFixed, 8, 0},   // 30 rectangle
    {PictOpData::kFixed, 8, 0},   // 40 rounded rectangle
    {PictOpData::kFixed, 8, 0},   // 50 oval
    {PictOpData::kFixed, 12, 4},  // 60 arc: rectangle and angles; same: angles
    {PictOpData::kRegion, 0, 0},  // 70 polygon
    {PictOpData::kRegion, 0, 0},  // 80 region
};

bool IsVersion1Verb(uint16_t opcode) {
  return (opcode & 0x07) <= 4;
}

PictOpInfo Version1(uint16_t opcode) {
  if (opcode <= 0x11) {
    return opcode == kOpVersion ? Of(PictOpData::kVersion, 1) : kStateOps[opcode];
  }
  if (opcode >= 0x20 && opcode <= 0x23) return kLineTextOps[opcode - 0x20];
  if (opcode >= 0x28 && opcode <= 0x2B) return kLineTextOps[opcode - 0x20];
  if (opcode >= 0x30 && opcode <= 0x8F && IsVersion1Verb(opcode)) {
    const ShapeGroup& g = kShapes[(opcode - 0x30) >> 4];
    if ((opcode & 0x08) == 0) return g.data == PictOpData::kRegion ? Of(g.data) : Fixed(g.bytes);
    return Fixed(g.sameBytes);
  }
  switch (opcode) {
    case kOpBitsRect:
    case kOpBitsRgn:
    case kOpPackBitsRect:
    case kOpPackBitsRgn:
      return Of(PictOpData::kPixels);
    case kOpShortComment:
      return Fixed(2);
    case kOpLongComment:
      return Of(PictOpData::kLongComment);
    case kOpEndPicture:
      return Of(PictOpData::kEnd);
    default:
      return Of(PictOpData::kUnknown);
  }
}

PictOpInfo Version2(uint16_t opcode) {
  if (opcode < 0x20) return kStateOps[opcode];
  if (opcode < 0x30) return kLineTextOps[opcode - 0x20];
  if (opcode < 0x90) {
    const ShapeGroup& g = kShapes[(opcode - 0x30) >> 4];
    if ((opcode & 0x08) == 0) return g.data == PictOpData::kRegion ? Of(g.data) : Fixed(g.bytes);
    return Fixed(g.sameBytes);
  }
  if (opcode < 0xA0) {
    if (PictIsPixelOpcode(opcode)) return Of(PictOpData::kPixels);
    return Of(PictOpData::kWordLength);  // 92-97, 9C-9F reserved
  }
  if (opcode == kOpShortComment) return Fixed(2);
  if (opcode == kOpLongComment) return Of(PictOpData::kLongComment);
  if (opcode < 0xB0) return Of(PictOpData::kWordLength);  // A2-AF reserved
  if (opcode < 0xD0) return Fixed(0);                     // B0-CF reserved
  if (opcode < 0xFF) return Of(PictOpData::kLongLength);  // D0-FE reserved
  if (opcode == kOpEndPicture) return Of(PictOpData::kEnd);
  if (opcode == kOpHeader) return Of(PictOpData::kHeader, 24);
  // 0100-7FFF: opcode nnXX carries 2 x nn bytes.
  if (opcode < 0x8000) return Fixed(static_cast<uint16_t>((opcode >> 8) * 2));
  if (opcode < 0x8100) return Fixed(0);  // 8000-80FF reserved
  return Of(PictOpData::kLongLength);    // 8100-FFFF, QuickTime among them
}

}  // namespace

PictOpInfo PictOpcodeInfo(uint16_t opcode, uint8_t version) {
  if (version == 1) return opcode > 0xFF ? Of(PictOpData::kUnknown) : Version1(opcode);
  return Version2(opcode);
}
