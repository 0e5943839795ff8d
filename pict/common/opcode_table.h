#pragma once
// The one table of opcodes and the length of their data, for each version.
//
// Version 1: one-byte opcodes, data as it comes. Version 2: two-byte
// opcodes, each starting at an even offset from the picture's first byte
// (odd-length data is followed by a pad byte). PictOpcodeInfo gives the
// class of an opcode's data; the walker (opcode_walk.h) turns it into a
// length by reading the size fields the class names.
#include <cstdint>

enum class PictOpData : uint8_t {
  kFixed,        // `bytes` bytes of data
  kRegion,       // region or polygon: its first word counts its bytes, the word included
  kWordLength,   // a 2-byte length, then that many bytes
  kLongLength,   // a 4-byte length, then that many bytes (QuickTime, reserved ranges)
  kLongComment,  // 2-byte kind, 2-byte length, then that many bytes
  kText,         // `bytes` bytes (position), a count byte, then that many characters
  kPixPat,       // pixel pattern: type, pattern, and for a colour pattern a pixel map,
                 // its colour table and rows
  kPixels,       // bitmap or pixel map opcode: its record (pixel_opcode.h), rows after it
  kHeader,       // version-2 header opcode: `bytes` (24) bytes
  kVersion,      // version opcode: `bytes` bytes (v1: 1, the version; v2: 2, 02 FF)
  kEnd,          // end of picture
  kUnknown,      // no opcode of this version: the stream cannot be stepped through
};

struct PictOpInfo {
  PictOpData data;
  uint16_t bytes;  // kFixed, kText, kHeader, kVersion: see above; 0 otherwise
};

// Class of `opcode` in a picture of `version` (1 or 2). Version-1 opcodes
// are 0x00 to 0xFF; every version-2 word has a class, the reserved ranges
// by the lengths the format gives them.
PictOpInfo PictOpcodeInfo(uint16_t opcode, uint8_t version);

// Whether `opcode` is one of the six bitmap and pixel map opcodes
// (0x90, 0x91, 0x98, 0x99, 0x9A, 0x9B), and which kind.
constexpr bool PictIsPixelOpcode(uint16_t opcode) {
  return opcode == 0x0090 || opcode == 0x0091 || (opcode >= 0x0098 && opcode <= 0x009B);
}
constexpr bool PictPixelOpcodeHasMask(uint16_t opcode) {
  return opcode == 0x0091 || opcode == 0x0099 || opcode == 0x009B;
}
constexpr bool PictPixelOpcodeIsDirect(uint16_t opcode) {
  return opcode == 0x009A || opcode == 0x009B;
}
// BitsRect and BitsRgn store their rows plain; the others pack them.
constexpr bool PictPixelOpcodePacks(uint16_t opcode) {
  return opcode != 0x0090 && opcode != 0x0091;
}
