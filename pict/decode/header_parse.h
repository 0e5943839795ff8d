#pragma once
// The header walk: from the picture's first byte to its first pixel data
// byte, through the opcode walk (pict/common/opcode_walk.h) and the pixel
// opcode record (pixel_opcode.h), turned into the picture description that
// the row loop delivers.
#include <cstdint>

#include "pict/common/codec_block.h"
#include "pict/common/format.h"
#include "pict/common/reason.h"
#include "pict/common/status.h"
#include "pict/decode/container.h"
#include "pict/decode/pixel_opcode.h"
#include "pict/decode/quicktime.h"

// Where the header walk takes its bytes from: `held` bytes at the start of
// `buffer`, and, when `block` is set, whatever more its readProc gives, read
// into the same buffer of `capacity` bytes. Bytes the walk has passed are
// dropped from the front to make room; the input is never repositioned.
struct PictHeaderSource {
  uint8_t* buffer;
  uint32_t capacity;
  uint32_t held;
  PictCodecBlock* block;  // null: nothing beyond the bytes held
};

// What the walk found besides the description.
struct PictHeaderInfo {
  PictReason reason;        // kNone on success, else why the walk stopped
  uint8_t version;          // 1 or 2; 0 before the version was read
  PictRect frame;           // the picture frame
  bool headerSeen;          // a version-2 header opcode came before the pixels
  PictRect headerSource;    // its source rectangle (extended header: in pixels)
  bool extendedHeader;      // header version -2
  bool clipHides;           // a clip region in force at the first map hides part of the frame
  PictContainer container;  // where the picture was found
  uint32_t start;           // file offset of the picture size word
  PictPixelOpcode first;    // the first pixel opcode's record (a bitmap whose bounds
                            // cannot be its rows: at the header's source rectangle)
  // The pixels are the compressed image of a QuickTime opcode, which
  // fills the frame; *headerLength is then the offset of its length word.
  bool quickTime;
  PictQuickTimeImage quickTimeImage;  // also set where a QuickTime opcode refused the picture
};

// The rectangle the picture's maps are to fill, in the coordinates of its
// opcodes: an extended version-2 header's source rectangle (the opcodes
// are then at the header's resolution), else the frame (72 dots per inch).
PictRect PictPictureArea(const PictHeaderInfo& info);

// The walk from the picture's size word at file offset `start`, where the
// window stands. The same results as below.
PictStatus PictParseHeaderAt(PictByteWindow* window, uint32_t start, PictPictureDesc* picture,
                             uint32_t* headerLength, PictHeaderInfo* info);

// Finds the picture in the file (container.h) and walks it from its first
// byte to its first pixel data byte: fills
// the description and the palette planes (whose addresses must be set),
// sets sixteenBitPixels and stores in *headerLength the file offset of the
// first pixel data byte. kNotVersion2 for anything but a PICT picture;
// kDataFailure for a picture that is short, damaged or not supported, with
// the reason in info->reason when info is given.
PictStatus PictParseHeaderFrom(PictHeaderSource* source, PictPictureDesc* picture,
                               uint32_t* headerLength, PictHeaderInfo* info = nullptr);

// The same walk over `count` bytes held in one buffer, reading nothing more.
PictStatus PictParseHeader(const uint8_t* buffer, uint32_t count, PictPictureDesc* picture,
                           uint32_t* headerLength, PictHeaderInfo* info = nullptr);
