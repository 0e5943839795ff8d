#pragma once
// Writes the data of the QuickTime opcodes (0x8200, 0x8201) and whole
// pictures around them, for tests and fuzz seeds. Independent of the
// codec's parser: fields are laid out here from the file format.
#include <cstdint>
#include <vector>

struct QuickTimeSpec {
  uint16_t opcode = 0x8200;
  uint32_t codec = 0x6A706567;  // 'jpeg'
  uint16_t width = 1;
  uint16_t height = 1;
  uint16_t depth = 24;
  int16_t clutId = -1;
  uint32_t hRes = 72u << 16;  // 16.16
  uint32_t vRes = 72u << 16;
  // a, b, u, c, d, v, tx, ty, w: identity by default.
  int32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
  uint16_t mode = 0x0040;            // dither copy, as writers store it
  std::vector<uint8_t> matte;        // description and data, as stored
  std::vector<uint8_t> mask;         // region, as stored
  std::vector<uint8_t> colourTable;  // after the description's fixed part
  std::vector<uint8_t> data;         // the compressed image
  int64_t dataSizeField = -1;        // -1: data.size()
  int64_t lengthField = -1;          // -1: what the fields take
  uint32_t padding = 0;              // bytes after the data, inside the length
};

// From the length word to the end of the opcode's data (no pad byte).
std::vector<uint8_t> QuickTimeOpcodeData(const QuickTimeSpec& spec);

// A version-2 picture with the 512-byte preamble: the extended header
// opcode for a frame of `frameWidth` x `frameHeight` at 72 dpi, the
// QuickTime opcode, then `after` (opcodes, even length) and the end of the
// picture.
std::vector<uint8_t> BuildQuickTimePicture(const QuickTimeSpec& spec, uint16_t frameWidth,
                                           uint16_t frameHeight,
                                           const std::vector<uint8_t>& after = {});

// Each opcode word, its data and the pad byte to an even length: for
// `after` above.
std::vector<uint8_t> QuickTimeOpcodes(const std::vector<QuickTimeSpec>& specs);

// A region of `size` bytes (at least 10) with these bounds.
std::vector<uint8_t> RegionBytes(uint16_t size, int16_t top, int16_t left, int16_t bottom,
                                 int16_t right);
