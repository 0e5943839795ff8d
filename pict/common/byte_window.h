#pragma once
// A bounded cursor over file bytes, the one way every stage reads them.
//
// The window holds data[0, held): file bytes from offset `base` on; the
// cursor stands at data[pos]. Over a caller's buffer alone (`room` null)
// nothing more can come. Over the codec block's input (`room` the same
// buffer, writable, `capacity` bytes) the window drops bytes it has passed
// from the front and reads more through the block's readProc; the input is
// never repositioned. Every access asks for its bytes first: nothing is
// read past `held`.
#include <cstdint>

#include "pict/common/codec_block.h"

struct PictByteWindow {
  const uint8_t* data;
  uint8_t* room;  // null: the bytes held are all there is
  uint32_t capacity;
  uint32_t held;
  uint32_t pos;
  uint32_t base;          // file offset of data[0]
  PictCodecBlock* block;  // readProc source when room is set
  bool ended;             // the input gave nothing, or too much, once
  // For a walk that wants only some of the bytes: skips of at least this
  // many bytes past those held go through the block's skipProc (0 reads
  // past everything), and the read after such a seek takes at most
  // kPictReadAfterSeek bytes, enough for what comes before the next seek.
  uint32_t seekFrom;
  bool sought;  // the last move was a seek
};

constexpr uint32_t kPictSeekFrom = 8192;
constexpr uint32_t kPictReadAfterSeek = 256;

// Over `count` bytes at `data`, which are file bytes from `base` on. With a
// `capacity` (not 0) it makes at most that many available at once and
// answers every question of size as a window over an I/O buffer of that
// size would, however many bytes there are: a whole input in memory is
// then walked as if read.
PictByteWindow PictWindowOverBytes(const uint8_t* data, uint32_t count, uint32_t base = 0,
                                   uint32_t capacity = 0);
// Over the block's input: `held` bytes already in `buffer` (file bytes
// from `base` on), more read through block->readProc into the same buffer.
PictByteWindow PictWindowOverInput(uint8_t* buffer, uint32_t capacity, uint32_t held, uint32_t base,
                                   PictCodecBlock* block);

inline uint32_t PictWindowOffset(const PictByteWindow& w) {
  return w.base + w.pos;
}
inline uint32_t PictWindowAvailable(const PictByteWindow& w) {
  return w.held - w.pos;
}
inline const uint8_t* PictWindowHere(const PictByteWindow& w) {
  return w.data + w.pos;
}

// Makes the next `count` bytes available at PictWindowHere. False when the
// input ends first or they cannot all be held at once.
bool PictWindowEnsure(PictByteWindow* w, uint32_t count);
// Moves on by `count` bytes, reading past data it does not need. False
// when the input ends first.
bool PictWindowSkip(PictByteWindow* w, uint32_t count);
// From here on, skips of kPictSeekFrom bytes or more past those held seek
// rather than read, where the block has a skip procedure.
void PictWindowSkipBySeeking(PictByteWindow* w);

// Moves the unread bytes to the front of the buffer (a window over input
// only), so that the caller can keep them as leftovers.
void PictWindowCompact(PictByteWindow* w);
