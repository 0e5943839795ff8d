#pragma once
// Where a picture starts in a file, decided from the bytes alone: after a
// 512-byte preamble (whatever it holds), at offset 0 (resource and
// clipboard data), or as the data fork of a MacBinary (I, II, III) or
// AppleSingle file, itself with or without the preamble.
#include <cstdint>

#include "pict/common/byte_window.h"

enum class PictContainer : uint8_t {
  kNone = 0,      // the picture at offset 0
  kPreamble = 1,  // after a 512-byte preamble
  kMacBinary = 2,
  kAppleSingle = 3,
};

// Name for messages: "none", "preamble", "macbinary", "applesingle".
const char* to_string(PictContainer container);

struct PictPictureStart {
  PictContainer container;
  uint32_t offset;  // file offset of the picture size word
};

// Finds the picture in the input from the window's start (file offset 0)
// and moves the window to it. Containers are recognised by their own
// headers first; a picture in one, or at offset 0, is taken only where its
// frame is a rectangle and a version-1 or version-2 version opcode follows;
// after the 512-byte preamble the version opcode decides. False
// when no offset holds a picture: JPEG, PNG, GIF, BMP, TIFF or text files
// are never taken for one.
bool PictFindPicture(PictByteWindow* window, PictPictureStart* start);

// After PictFindPicture found nothing: whether the input ended before a
// picture after the preamble could even be looked for (cut short rather
// than foreign).
bool PictTooShortForPicture(const PictByteWindow& window);

// Whether the bytes at `p` (at least 14 of them) begin a picture: size
// word, a frame with top < bottom and left < right, then 11 01 and a
// version-1 opcode, or 00 11 02 FF.
bool PictLooksLikePicture(const uint8_t* p, uint32_t available);
