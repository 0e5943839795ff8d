#pragma once
// The record of one bitmap or pixel map opcode (0x90, 0x91, 0x98, 0x99,
// 0x9A, 0x9B), parsed field by field from the bytes after the opcode.
//
//   PictPixelOpcode record;
//   PictColourPlanes planes{red, green, blue};   // or nullptr: colours not kept
//   if (PictParsePixelOpcode(&window, op, version, &planes, &record) != PictReason::kNone) fail;
//   // the window now stands at record.dataOffset, the first row byte;
//   // the rows: PictRowStorage(record) says how each is stored.
//
// Fields are as stored; nothing here decides how the picture is delivered.
#include <cstdint>

#include "pict/common/byte_window.h"
#include "pict/common/opcode_walk.h"
#include "pict/common/reason.h"

struct PictColourPlanes {
  uint8_t* red;  // 256 entries each
  uint8_t* green;
  uint8_t* blue;
};

struct PictPixelOpcode {
  uint16_t opcode;
  uint32_t offset;    // file offset of the opcode
  bool pixelMap;      // row-bytes top bit set (always for 0x9A, 0x9B)
  bool direct;        // 0x9A, 0x9B: a base address before the map
  bool masked;        // 0x91, 0x99, 0x9B: a mask region after the mode
  bool packedOpcode;  // 0x98, 0x99, 0x9A, 0x9B: rows packed unless the map says plain
  uint16_t rowBytes;  // low 15 bits of the row-bytes word
  PictRect bounds;    // the map's own coordinates: its rows and columns
  // Pixel map fields; a bitmap reads as pixel size 1, one component of 1 bit.
  uint16_t packType;
  uint32_t packSize;
  int32_t hRes;  // ReadBE32 of the 16.16 field: whole dots per inch in the low 16 bits
  int32_t vRes;
  uint16_t pixelType;  // 0 indexed, 16 direct
  uint16_t pixelSize;
  uint16_t componentCount;
  uint16_t componentSize;
  // Colour table: entries 0 for none (a bitmap, a direct map); its colours
  // (high bytes) went to the planes when planes were given.
  uint32_t colourTableOffset;  // file offset; 0 without a table
  uint16_t colourEntries;
  uint32_t colourChecksum;  // of the entries' high bytes, to compare tables of bands
  PictRect source;
  PictRect destination;
  uint16_t mode;
  uint32_t maskOffset;  // file offset of the mask region; 0 without one
  uint16_t maskBytes;   // its size word: the whole region
  uint32_t dataOffset;  // file offset of the first row byte
};

// Parses the record of pixel opcode `op` (as PictWalkNext gave it, the
// window standing at its data) in a picture of `version`, and leaves the
// window at the first row byte. kTruncated when the bytes end first,
// kDamagedOpcodes for a record no writer makes (a colour table of more than
// 256 entries, a mask region smaller than its own head, a direct opcode
// without a pixel map).
PictReason PictParsePixelOpcode(PictByteWindow* window, const PictOpcode& op, uint8_t version,
                                const PictColourPlanes* planes, PictPixelOpcode* record);
