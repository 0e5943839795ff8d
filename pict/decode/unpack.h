#pragma once
#include <cstdint>

#include "pict/common/codec_block.h"
#include "pict/common/row_transfer.h"
#include "pict/common/status.h"

// Band header: a DirectBitsRect opcode with its fields up to the transfer
// mode, between the bands of a picture stored in strips.
constexpr uint32_t kBandHeaderBytes = 70;
constexpr uint32_t kBandBoundsTop = 8;
constexpr uint32_t kBandBoundsBottom = 12;

// Bytes one unpacked row takes in the row buffer: storedRowBytes, or three
// bytes for every two when 16-bit pixels are widened.
uint32_t PictOutputRowBytes(const PictPictureDesc& picture);

// Bytes a packed row unpacks to before anything is dropped: four planes
// when a direct picture carries alpha first.
uint32_t PictUnpackedRowBytes(const PictPictureDesc& picture);

// Makes as many whole rows as the input, the room and the current band
// allow; rows lie PictOutputRowBytes apart from transfer->destination.
// Never reads past sourceLength nor writes past destinationCapacity.
// Always kSuccess: limits show in consumed, produced and rows.
PictStatus PictUnpackRows(RowTransfer* transfer, PictPictureDesc* picture);

// When the current band is complete, the bytes of the next band header at
// `position` (70, or 71 after a zero pad byte) and the new band taken;
// otherwise, or when the header is not all there or is not one, 0.
uint32_t PictSkipBandHeader(const uint8_t* position, uint32_t sourceLength,
                            PictPictureDesc* picture);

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
// three bytes red, green, blue, every field shifted left by 3.
bool UnpackBitsPixels16(const uint8_t** input, const uint8_t* inputEnd, uint8_t** output,
                        uint32_t count);
