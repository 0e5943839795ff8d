#pragma once
#include <cstddef>
#include <cstdint>

#include "pict/common/format.h"

struct PictCodecBlock;
struct PictImageDecoder;

// Reads up to `count` bytes from the input's current position; returns the
// number read, 0 at the end of the input or on error. Never repositions.
using ReadProc = uint32_t (*)(void* buffer, uint32_t count, PictCodecBlock* block);
// Optional, decoder only: moves the input's position on by `count` bytes
// without reading them; returns the number skipped, anything but `count`
// failing the read. The open's walk over the whole picture uses it to pass
// long rows it does not need (the plug-in seeks its file); without it the
// walk reads past them.
using SkipProc = uint32_t (*)(uint32_t count, PictCodecBlock* block);
// Writes `count` bytes at the output's current position; returns the number
// written. Anything but `count` fails the encoder call.
using WriteProc = uint32_t (*)(const void* buffer, uint32_t count, PictCodecBlock* block);
// Optional, decoder only: told now and then, while the open's walk steps
// over rows of an input in memory, that it has done with the bytes before
// `offset` for this pass, so that a caller viewing a file may let the pages
// it has passed leave its memory. Advisory: those bytes must stay readable.
using InputPassedProc = void (*)(uint32_t offset, PictCodecBlock* block);

// Option flags: they change only the layout of colours and pixels exchanged
// through the block's buffers, or how the encoder's output is cut into
// writes, never the file.
enum : uint16_t {
  PictFlagPalettePlanar = 1,  // palette buffer holds three 256-byte planes
  PictFlagPaletteBGR = 2,     // palette colours blue, green, red
  PictFlagPixelsPlanar = 4,   // direct-colour rows as three component planes
  PictFlagPixelsBGR = 8,      // direct-colour pixels blue, green, red
  // Encoder: packed rows gather in the I/O buffer across calls and leave in
  // writes of whole kPictWriteBlock pieces, counted from the first byte the
  // encoder writes; the rest goes with PictEncodeEnd. File systems that
  // cache files in large pages take such writes at about twice the speed of
  // writes that end inside a page. Needs an I/O buffer of more than one
  // piece to make a difference; the bytes held are the caller's to keep
  // until the end.
  PictFlagWholeWrites = 16,
};

constexpr uint32_t kPictWriteBlock = 64 * 1024;

enum : int16_t {
  kPictClassNone = 0,
  kPictClassBilevel = 1,
  kPictClassIndexed = 2,
  kPictClassDirect = 3,
};

constexpr uint32_t kPictPaletteBytes = 768;  // three planes of 256 entries

// The control record a caller fills and owns. Cleared to zero before the
// first codec call; the codec keeps nothing of its own beyond the state buffer.
struct PictCodecBlock {
  uint32_t rowBufferSize;  // bytes; decoder fills at most rowBufferSize / rowBytes rows
  uint8_t* rowBuffer;      // rows rowBytes apart, top row first
  uint32_t ioBufferSize;   // bytes; query sets the minimum, decoder open may raise it
  uint8_t* ioBuffer;
  uint32_t stateSize;  // state record, plus one row of scratch for direct colour
  uint8_t* stateBuffer;
  uint32_t paletteSize;  // at least kPictPaletteBytes
  uint8_t* paletteBuffer;
  WriteProc writeProc;  // encoder only
  ReadProc readProc;    // decoder only
  uint32_t rowBytes;    // bytes per row in the row buffer
  uint16_t rowCount;    // decoder: rows produced by the last call; encoder: rows to write
  uint16_t width;
  uint16_t height;
  uint16_t xRes;  // whole dots per inch
  uint16_t yRes;
  int16_t colourClass;   // kPictClass*; decoder stores 0 for anything else
  uint16_t flags;        // PictFlag*
  int16_t bitsPerPixel;  // indexed pictures: component size
  // Decoder only: the caller's image decoders for the compressed images of
  // QuickTime opcodes (pict/common/image_decoder.h); null: such pictures
  // are refused, but for 'raw ' images, which the codec reads itself.
  const PictImageDecoder* imageDecoder;
  // Decoder, optional: null reads past what the open's walk skips.
  SkipProc skipProc;
  // Decoder, optional: the whole input, `inputSize` bytes from its first
  // byte, already in memory (a buffer, a file mapping). The open's walk and
  // the rows of pixel maps then read these bytes in place, neither copying
  // nor calling readProc or skipProc; readProc stays the input of a
  // QuickTime image's rows. Set before the open, and the same for each pass.
  const uint8_t* inputBytes;
  uint32_t inputSize;
  // Decoder, optional, with inputBytes: the offset the walk, and then the
  // rows read in place, have come to, told every mebibyte.
  InputPassedProc inputPassed;
};

// What the header says about the picture, kept in both codec states.
struct PictPictureDesc {
  uint32_t totalBytes;      // storedRowBytes * height
  uint32_t storedRowBytes;  // one row before packing / after unpacking
  int32_t width;
  int32_t height;
  uint32_t bandRowsDone;  // decoder: rows unpacked in the current band
  int32_t bandRows;       // decoder: rows in the current band
  int32_t hRes;           // low 16 bits: whole dots per inch
  int32_t vRes;
  uint8_t componentSize;   // bits per component (pixel depth for indexed)
  uint8_t componentCount;  // 1, or 3 for direct colour
  uint8_t packed;          // 1: rows PackBits-packed; 0: plain
  uint8_t colourClass;
  uint32_t pictureBytes;  // encoder: bytes written after the preamble so far
  uint8_t* redPlane;      // 256 entries inside the palette buffer
  uint8_t* greenPlane;
  uint8_t* bluePlane;
};

// Where a codec state stands in its sequence of calls. The state buffer is
// the caller's and holds anything before the first call, so each phase is a
// 16-bit tag: stray bytes read as not begun, never as a pass under way.
enum class PictPhase : uint16_t {
  kNotBegun = 0,
  kOpened = 0x4F70,   // decoder: header described, rows not begun
  kRunning = 0x5275,  // rows may be processed
  kFailed = 0x4661,   // a call failed part-way: every later call is refused
};

// Set by the header parse when the picture has 16-bit direct pixels. One per
// process, so one picture is decoded at a time.
extern uint32_t sixteenBitPixels;

// Longest PackBits form of a row of n bytes, its count field not included.
constexpr uint32_t PictRowMinimum(uint32_t rowBytes) {
  return rowBytes + (rowBytes + 127) / 128;
}

enum class PictStatus : uint16_t;

// Points the description's three 256-byte planes into a palette buffer of
// kPictPaletteBytes: red, green, blue in that order, or blue first.
void PictSetPalettePlanes(PictPictureDesc* picture, uint8_t* palette, bool blueFirst);

// The checks that the decoder and the encoder make, in the same order, before
// a pass over the rows: buffers, state record, geometry and the I/O buffer's
// room for one packed row. Success or the first failing check's status.
PictStatus PictCheckRowPass(const PictCodecBlock* block, uint32_t stateRecordBytes);

// The answer to a call that the state's phase does not allow: kDataFailure
// after a failed call, kMissingArgument when no pass was begun.
PictStatus PictRefuseOutOfOrder(PictPhase phase);

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(PictPictureDesc) == 52, "picture description layout");
static_assert(sizeof(PictCodecBlock) == 80, "codec block layout");
#endif
