#pragma once
#include <cstdint>

// Result of every codec operation. The values are part of the codec's
// contract with its callers and never change.
enum class PictStatus : uint16_t {
  kSuccess = 0,
  kHeaderBufferTooSmall = 3,  // I/O buffer below 4096 bytes when the header is written
  kMissingArgument = 4,       // block, state, procedure, size or geometry missing
  kDataFailure = 5,           // reading, parsing, converting or writing failed
  kNullBuffer = 0x1004,       // row, I/O or state buffer address is null
  kZeroWidth = 0x1005,        // block width is 0
  kIoBufferTooSmall = 0x1006,
  kBadPaletteBuffer = 0x1007,  // palette buffer null or below 768 bytes
  kBadColourClass = 0x3004,
  kNotVersion2 = 0x4001,
};

// Name of a status for messages; the codec itself never prints.
const char* to_string(PictStatus status);
