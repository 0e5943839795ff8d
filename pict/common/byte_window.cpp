#include "pict/common/byte_window.h"

#include <cstring>

namespace {

bool ReadMore(PictByteWindow* w) {
  if (w->room == nullptr || w->ended || w->held == w->capacity) return false;
  uint32_t want = w->capacity - w->held;
  if (w->sought && want > kPictReadAfterSeek) want = kPictReadAfterSeek;
  w->sought = false;
  const uint32_t got = w->block->readProc(w->room + w->held, want, w->block);
  // A procedure that claims more than it was asked for cannot be trusted
  // with the rest of the buffer either.
  if (got == 0 || got > want || w->base > UINT32_MAX - w->held - got) {
    w->ended = true;
    return false;
  }
  w->held += got;
  return true;
}

}  // namespace

PictByteWindow PictWindowOverBytes(const uint8_t* data, uint32_t count, uint32_t base,
                                   uint32_t capacity) {
  return PictByteWindow{
      data, nullptr, capacity != 0 ? capacity : count, count, 0, base, nullptr, false, 0, false};
}

PictByteWindow PictWindowOverInput(uint8_t* buffer, uint32_t capacity, uint32_t held, uint32_t base,
                                   PictCodecBlock* block) {
  if (held > capacity) held = capacity;
  return PictByteWindow{
      buffer, block != nullptr ? buffer : nullptr, capacity, held, 0, base, block, false, 0, false};
}

void PictWindowCompact(PictByteWindow* w) {
  if (w->room == nullptr || w->pos == 0) return;
  std::memmove(w->room, w->room + w->pos, w->held - w->pos);
  w->base += w->pos;
  w->held -= w->pos;
  w->pos = 0;
}

bool PictWindowEnsure(PictByteWindow* w, uint32_t count) {
  // A window over bytes in place holds at once no more than its capacity
  // either, so that it answers as a window over the input would.
  if (count > w->capacity) return false;
  if (PictWindowAvailable(*w) >= count) return true;
  if (w->room == nullptr) return false;
  if (w->pos > w->capacity - count) PictWindowCompact(w);
  while (PictWindowAvailable(*w) < count) {
    if (!ReadMore(w)) return false;
  }
  return true;
}

void PictWindowSkipBySeeking(PictByteWindow* w) {
  if (w->room != nullptr && w->block->skipProc != nullptr) w->seekFrom = kPictSeekFrom;
}

bool PictWindowSkip(PictByteWindow* w, uint32_t count) {
  if (w->seekFrom != 0 && PictWindowAvailable(*w) < count &&
      count - PictWindowAvailable(*w) >= w->seekFrom) {
    // Past the bytes held by seeking, not reading.
    const uint32_t gap = count - PictWindowAvailable(*w);
    if (w->ended || w->base > UINT32_MAX - w->held - gap) return false;
    if (w->block->skipProc(gap, w->block) != gap) {
      w->ended = true;
      return false;
    }
    w->base += w->held + gap;
    w->held = 0;
    w->pos = 0;
    w->sought = true;
    return true;
  }
  while (PictWindowAvailable(*w) < count) {
    if (w->room == nullptr) return false;
    count -= PictWindowAvailable(*w);
    w->base += w->held;
    w->pos = 0;
    w->held = 0;
    if (!ReadMore(w)) return false;
  }
  w->pos += count;
  return true;
}
