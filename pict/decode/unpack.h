#pragma once
#include <cstdint>

#include "pict/common/codec_block.h"
#include "pict/common/row_transfer.h"
#include "pict/common/status.h"
#include "pict/decode/row_format.h"

// Makes as many whole rows of the current band as the input and the room
// allow, each as PictUnpackRow makes it; rows lie format.outBytes apart
// from transfer->destination. Stops at the end of the band (bandRows): the
// next band's opcode is the row loop's to read. Never reads past
// sourceLength nor writes past destinationCapacity. Always kSuccess:
// limits show in consumed, produced and rows.
PictStatus PictUnpackRows(RowTransfer* transfer, PictPictureDesc* picture,
                          const PictRowFormat& format);

// PackBits decoding of one row's packets from *input (up to inputEnd) into
// *output, both moved on past what was read and written. Exactly `count`
// units are written: the first `skip` units that the packets give are
// dropped, and a run that would carry past the end is cut there. Returns
// false when the packets ended before `count` units came out; the bytes of
// the row after *output may then hold anything.
// Units are bytes.
bool UnpackBitsBytes(const uint8_t** input, const uint8_t* inputEnd, uint8_t** output,
                     uint32_t count, uint32_t skip = 0);
// Units are big-endian 16-bit pixels (x RRRRR GGGGG BBBBB), each written as
// three bytes red, green, blue (or blue first), every field shifted left by 3.
bool UnpackBitsPixels16(const uint8_t** input, const uint8_t* inputEnd, uint8_t** output,
                        uint32_t count, bool blueFirst = false);
// `pixels` plain 16-bit pixels from `in`, widened so into `out`.
void PictWidenPixels16(const uint8_t* in, uint32_t pixels, uint8_t* out, bool blueFirst);
