#pragma once
#include <cstdint>

// The data of the QuickTime opcodes, from the 32-bit length word on:
//
//   0x8200 CompressedQuickTime: length, version, matrix (36), matte size,
//     matte rectangle, transfer mode, source rectangle, accuracy, mask
//     size, matte (image description and data), mask region, image
//     description, compressed image data.
//   0x8201 UncompressedQuickTime: length, version, matrix, matte size,
//     matte rectangle, matte. The image itself follows as ordinary opcodes.
//
// Every field is read through a bounded cursor over the bytes the caller
// holds; every size is checked against the opcode's own length.

struct PictQuickTimeRect {
  int32_t top, left, bottom, right;
};

// A QuickTime transformation matrix: x' = a x + c y + tx, y' = b x + d y + ty.
// a, b, c, d, tx and ty are 16.16 fixed point; u, v and w 2.30 fractions.
struct PictQuickTimeMatrix {
  int32_t a, b, u;
  int32_t c, d, v;
  int32_t tx, ty, w;
};

enum class PictQuickTimeParse : uint8_t {
  kParsed = 0,
  kNeedBytes = 1,  // *needed holds how many bytes from the length word on
  kDamaged = 2,    // a field or a size that the opcode cannot hold; see reason
};

struct PictQuickTimeImage {
  uint16_t opcode;      // 0x8200 or 0x8201
  uint32_t dataLength;  // the length word: bytes after it
  uint16_t version;
  PictQuickTimeMatrix matrix;
  uint32_t matteSize;  // bytes of matte description and data; 0: none
  PictQuickTimeRect matteRect;
  // The rest is set for 0x8200 only.
  uint16_t mode;  // transfer mode
  PictQuickTimeRect sourceRect;
  uint32_t accuracy;
  uint32_t maskSize;             // bytes of mask region; 0: none
  uint32_t maskOffset;           // of the mask region's size word, from the length word
  PictQuickTimeRect maskBounds;  // of the mask region, when maskSize is nonzero
  uint32_t codec;                // four-character code, first character in the top byte
  uint16_t width;                // pixels, both nonzero
  uint16_t height;
  uint32_t hRes;  // 16.16 dots per inch, as stored (0 when the writer left it out)
  uint32_t vRes;
  uint16_t depth;              // bits per pixel; 32 also for 24-bit colour with alpha
  int16_t clutId;              // 0: a colour table follows the description's fixed part
  uint32_t descriptionOffset;  // of the image description, from the length word
  uint32_t descriptionSize;    // its own size field, at least 86
  uint32_t tableOffset;        // of the colour table's first entry, from the length word
  uint16_t tableEntries;       // 0: no colour table in the description
  uint32_t imageOffset;        // of the compressed data, from the length word
  uint32_t imageLength;        // bytes of compressed data
};

// Bytes of the opcode's data from the length word on: 4 + dataLength.
// Always within 32 bits: the length word is checked below it.
constexpr uint32_t kPictQuickTimeLengthBytes = 4;
constexpr uint32_t kPictImageDescriptionBytes = 86;

// Parses `count` bytes held at `data`, which start at the opcode's length
// word (the opcode itself is given apart). Reads the fields up to the start
// of the compressed data, never the data itself. kNeedBytes when the fields
// run past `count` (then *needed is the byte count that holds them);
// kDamaged with a static sentence in *reason otherwise.
PictQuickTimeParse PictParseQuickTime(uint16_t opcode, const uint8_t* data, uint32_t count,
                                      PictQuickTimeImage* image, uint32_t* needed,
                                      const char** reason);

// The image's place in the picture's coordinates when the matrix only
// translates and scales (b, c, u, v zero and w one): false otherwise, or
// when the place does not fit 16-bit coordinates.
bool PictQuickTimeDestination(const PictQuickTimeImage& image, PictQuickTimeRect* destination);

// Four printable characters of `codec` and a terminating zero into `text`
// (5 bytes); bytes outside 0x20..0x7E become '?'.
void PictFourCCText(uint32_t codec, char* text);
