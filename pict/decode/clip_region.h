#pragma once
// Clip and mask regions as far as the streaming decoder needs them: whether
// a region lets a whole rectangle through.
#include <cstdint>

#include "pict/common/byte_window.h"
#include "pict/common/opcode_walk.h"

// Whether the region of `size` bytes at `region` covers `rect` entirely.
bool PictRegionCovers(const uint8_t* region, uint32_t size, const PictRect& rect);

// For a clip region opcode `op` (the window at its data): whether it hides
// part of `frame`. A region too large to hold is taken to hide some; with
// no usable frame there is nothing to hide.
bool PictClipHidesFrame(PictByteWindow* window, const PictOpcode& op, const PictRect& frame);
