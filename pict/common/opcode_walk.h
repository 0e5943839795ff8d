#pragma once
// The one walk of a picture's opcode stream, used by every stage that
// steps through a picture.
//
//   PictByteWindow w = PictWindowOverInput(...);   // or over bytes held
//   PictWalk walk;
//   if (PictWalkBegin(&walk, &w, pictureStart) != PictReason::kNone) fail;
//   for (;;) {
//     PictOpcode op;
//     if (PictWalkNext(&walk, &op) != PictReason::kNone) fail;
//     if (op.info.data == PictOpData::kEnd) break;
//     if (op.info.data == PictOpData::kPixels) {
//       // the window stands at the opcode's data: parse the record
//       // (pict/decode/pixel_opcode.h), then take or skip its rows
//     } else {
//       // the window stands at the data: look at op.dataBytes bytes of it
//       // if wanted, then
//       PictWalkSkip(&walk, op);
//     }
//   }
//
// PictWalkNext never moves past an opcode's data; PictWalkSkip moves past
// exactly its documented length, so no data byte is read as an opcode.
#include <cstdint>

#include "pict/common/byte_window.h"
#include "pict/common/opcode_table.h"
#include "pict/common/reason.h"

struct PictRect {
  int16_t top, left, bottom, right;
};

// Signed 16-bit rectangle fields at p: top, left, bottom, right.
PictRect PictReadRect(const uint8_t* p);
inline int32_t PictRectWidth(const PictRect& r) {
  return static_cast<int32_t>(r.right) - r.left;
}
inline int32_t PictRectHeight(const PictRect& r) {
  return static_cast<int32_t>(r.bottom) - r.top;
}
inline bool PictRectsEqual(const PictRect& a, const PictRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

struct PictWalk {
  PictByteWindow* window;
  uint32_t start;   // file offset of the picture size word
  PictRect frame;   // the picture frame, at 72 dots per inch
  uint8_t version;  // 1 or 2
};

struct PictOpcode {
  uint32_t offset;  // file offset of the opcode
  uint16_t opcode;
  PictOpInfo info;
  // Bytes of data after the opcode for every class but kPixPat and kPixels
  // (0 there: their data is stepped through, not counted ahead).
  uint32_t dataBytes;
};

// Reads the picture size, the frame and the version opcode at file offset
// `start` (where the window stands) and leaves the window at the first
// opcode after the version. kNotPicture for anything but a version-1 or
// version-2 picture, kTruncated when the bytes end first.
PictReason PictWalkBegin(PictWalk* walk, PictByteWindow* window, uint32_t start);

// Reads the next opcode (after the pad byte of version 2 where due) and
// the size fields its class needs; the window then stands at its data.
// kDamagedOpcodes for an opcode the version does not have or a length no
// writer makes, kTruncated when the bytes end first.
PictReason PictWalkNext(PictWalk* walk, PictOpcode* op);

// Moves past the data of `op` (not for kPixels), with the window standing
// at that data as PictWalkNext left it.
PictReason PictWalkSkip(PictWalk* walk, const PictOpcode& op);

// Steps over `rows` rows of `rowBytes` bytes stored the way pixel patterns
// and pixel opcodes store them by default: plain below 8 bytes, else each
// row a count (1 byte, 2 above 250 bytes) and its packed bytes.
PictReason PictSkipDefaultRows(PictByteWindow* window, uint32_t rows, uint32_t rowBytes);
