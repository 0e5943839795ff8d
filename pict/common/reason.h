#pragma once
#include <cstdint>

// Why the decoder cannot deliver a picture, beside the PictStatus it
// answers. The decoder state records the first reason it meets; callers
// keep it to tell the user what to do. Values never change meaning.
enum class PictReason : uint16_t {
  kNone = 0,
  kNotPicture = 1,           // no picture at offset 0 or 512, nor in a container
  kTruncated = 2,            // the data ends before the picture does
  kDamagedOpcodes = 3,       // an opcode or its data that no writer makes
  kNoPixels = 4,             // drawing commands only
  kQuickTimeJpeg = 5,        // the pixels are in a compressed QuickTime opcode, JPEG
  kQuickTimeOther = 6,       // the same with another image codec
  kBandsDoNotStack = 7,      // several pixel opcodes that are not one picture
  kMapPlaced = 8,            // a map drawn off the frame or only over part of it
  kClipped = 9,              // a clip region that hides part of the map
  kUnsupportedDepth = 10,    // a pixel size or component layout we cannot deliver
  kBadGeometry = 11,         // bounds, row bytes or sizes that give no picture
  kDamagedRows = 12,         // pixel data that does not unpack to the rows it claims
  kTooLarge = 13,            // wider or higher than a delivered picture may be
  kColourTablesDiffer = 14,  // bands of one picture with different colour tables
  kQuickTimeCodec = 15,      // a QuickTime image in a codec we do not decode
  kQuickTimePlaced = 16,     // a QuickTime image scaled, placed, masked or in pieces
  kDrawnOver = 17,           // lines, shapes or text drawn after the last pixel map
  kNoFont = 20,              // text that no font of this system can draw
  kTooMuchDrawing = 21,      // drawing that would cover the canvas far more often than pictures do
  kQuickTimeMatrix = 22,     // a QuickTime image rotated, sheared, mirrored or in perspective
  kQuickTimeMatte = 23,      // a QuickTime image blended through a matte
};

// Words for the user; the codec itself never prints.
const char* to_string(PictReason reason);
