#pragma once
// Preparing a picture for saving: kelSaveHeader (declared in kelpct32.h)
// and the encoder's file procedure.
#include <cstdint>

#include "pict/common/codec_block.h"

// The encoder's WriteProc: writes to writeHandle. Moves nothing while the
// host has asked to stop; a write error is a write of 0 bytes.
uint32_t FileWriteProc(const void* buffer, uint32_t count, PictCodecBlock* block);

// Bytes the codec takes from each host row of `width` pixels: the pixels'
// whole bytes, rounded up to an even count at 4 bits. 0 for a depth that is
// not saved (anything but 1, 4, 8 and 24). `width` is at most 32767.
uint32_t SaveRowBytes(int16_t bitsPerPixel, uint32_t width);
