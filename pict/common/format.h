#pragma once
// Constants of the PICT file format, with their byte form in the file.
// Version-2 opcodes are big-endian words; a version-1 picture uses the
// same values in one byte (0x00 to 0xFF) where the opcode exists there.
#include <cstdint>

enum : uint16_t {
  kOpNop = 0x0000,
  kOpClipRegion = 0x0001,  // region: its first word counts the region's bytes
  kOpBkPixPat = 0x0012,    // pixel pattern: type, pattern, pixel map, colour table, rows
  kOpPnPixPat = 0x0013,
  kOpFillPixPat = 0x0014,
  kOpVersion = 0x0011,     // 00 11 02 FF: version 2; 11 01: version 1
  kOpForeColour = 0x001A,  // 6 bytes of RGB colour
  kOpBackColour = 0x001B,
  kOpDefHilite = 0x001E,       // no data
  kOpLongText = 0x0028,        // point, count byte, text
  kOpDHText = 0x0029,          // dh byte, count byte, text
  kOpDVText = 0x002A,          // dv byte, count byte, text
  kOpDHDVText = 0x002B,        // dh, dv bytes, count byte, text
  kOpBitsRect = 0x0090,        // bitmap or pixel map, rows stored plain
  kOpBitsRgn = 0x0091,         // as 0x0090, followed by a mask region
  kOpPackBitsRect = 0x0098,    // bitmap or pixel map, rows PackBits-packed
  kOpPackBitsRgn = 0x0099,     // as 0x0098, followed by a mask region
  kOpDirectBitsRect = 0x009A,  // base address, direct pixel map, rows packed
  kOpDirectBitsRgn = 0x009B,   // as 0x009A, followed by a mask region
  kOpShortComment = 0x00A0,    // 2-byte kind
  kOpLongComment = 0x00A1,     // 2-byte kind, 2-byte length, data
  kOpEndPicture = 0x00FF,
  kOpHeader = 0x0C00,                 // 24 bytes: version, resolution, source rectangle
  kOpVersion1 = 0x1101,               // first word of a version-1 picture
  kOpCompressedQuickTime = 0x8200,    // 4-byte length, then an image codec's data
  kOpUncompressedQuickTime = 0x8201,  // 4-byte length, then an image codec's data
};

constexpr uint16_t kPictVersion2Word = 0x02FF;     // after 00 11
constexpr uint8_t kPictVersion1Byte = 0x01;        // after 11
constexpr uint16_t kPictExtendedHeader = 0xFFFE;   // header opcode version -2
constexpr uint16_t kPictPixelMapFlag = 0x8000;     // row-bytes top bit: a pixel map follows
constexpr uint16_t kPictRowBytesMask = 0x7FFF;     // the stored row length
constexpr uint32_t kPictDirectBaseAddress = 0xFF;  // what writers put before a direct map

constexpr uint32_t kPictPreambleBytes = 512;     // before the picture in a file; never examined
constexpr uint32_t kPictSizeAndFrameBytes = 10;  // picture size word and frame rectangle
// Offsets in a file with the preamble.
constexpr uint32_t kPictVersionOpOffset = kPictPreambleBytes + kPictSizeAndFrameBytes;  // 522
constexpr uint32_t kPictMinimumHeader = kPictVersionOpOffset + 2;                       // 524

// Rows of fewer bytes than this are stored plain, whatever the opcode.
constexpr uint32_t kPictPlainRowLimit = 8;
// Packed rows of more bytes than this carry a 2-byte count, others 1 byte.
constexpr uint32_t kPictOneByteCountLimit = 250;
// What one 16-bit field holds: a 2-byte row count, a row count per codec call,
// a coordinate span.
constexpr uint32_t kPictLargestWord = 0xFFFF;
// The first read of a picture, and the least I/O buffer of either direction.
constexpr uint32_t kPictFirstReadBytes = 4096;
// The frame's unit, and the resolution of a picture that gives none.
constexpr uint32_t kPictDefaultDpi = 72;

// Pixel map fields, from the row-bytes word (46 bytes in all).
constexpr uint32_t kPixMapBytes = 46;
constexpr uint32_t kPixMapBounds = 2;
constexpr uint32_t kPixMapPackType = 12;
constexpr uint32_t kPixMapPackSize = 14;
constexpr uint32_t kPixMapHRes = 18;
constexpr uint32_t kPixMapVRes = 22;
constexpr uint32_t kPixMapPixelType = 26;
constexpr uint32_t kPixMapPixelSize = 28;
constexpr uint32_t kPixMapComponentCount = 30;
constexpr uint32_t kPixMapComponentSize = 32;
// Bitmap fields from the row-bytes word: row bytes, bounds.
constexpr uint32_t kBitMapBytes = 10;

constexpr uint32_t kColourTableHead = 8;   // seed, flags, size (entries minus one)
constexpr uint32_t kColourEntryBytes = 8;  // value, red, green, blue; 16 bits each
constexpr uint32_t kMaxColourEntries = 256;
constexpr uint32_t kRectBytes = 8;        // top, left, bottom, right: signed 16 bits each
constexpr uint32_t kRectsAndMode = 18;    // source, destination, transfer mode
constexpr uint32_t kMinRegionBytes = 10;  // size word and bounds
constexpr uint32_t kDirectBaseBytes = 4;  // base address before a direct pixel map

// Pack types of a direct pixel map.
constexpr uint16_t kPackTypeDefault = 0;     // as the pixel size gives (16: 3, 32: 4)
constexpr uint16_t kPackTypeNone = 1;        // rows stored plain, pixels whole
constexpr uint16_t kPackTypeNoPad = 2;       // 32-bit pixels stored as red, green, blue; plain
constexpr uint16_t kPackTypePixels = 3;      // 16-bit pixels, PackBits over words
constexpr uint16_t kPackTypeComponents = 4;  // one plane per component, PackBits over bytes
