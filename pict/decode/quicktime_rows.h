#pragma once
// The rows of a picture delivered from a QuickTime image (see
// quicktime_picture.h), streamed from the input: 'jpeg' and 'png ' images
// through the block's image decoder, 'raw ' rows by our own conversion.
//
// The header skip leaves the input at the opcode's length word; the first
// PictDecodeRows reads the opcode's fields again (the state buffer beyond
// PictDecodeState is the caller's to move until the rows begin, so nothing
// is kept there from the open) and starts the decoder, which then pulls the
// compressed bytes through the input as it needs them.
#include <cstdint>

#include "pict/common/codec_block.h"
#include "pict/common/image_decoder.h"
#include "pict/common/status.h"
#include "pict/decode/decode_open.h"
#include "pict/decode/raw_image.h"

// PictDecodeState::source.
enum : uint8_t {
  kPictSourcePixels = 0,         // rows of a pixel opcode
  kPictSourceQuickTime = 1,      // rows of a QuickTime image, nothing started
  kPictSourceQuickTimeLive = 2,  // ... its decoder started: the state below holds it
};

struct PictQuickTimeState {
  PictImageStream stream;  // the compressed bytes, read from the input
  void* image;             // the decoder's, while the source is live
  uint32_t dataLeft;       // compressed bytes not yet read from the input
  uint32_t codec;
  uint32_t rawRowBytes;                   // 'raw ': stored row length
  uint16_t depth;                         // 'raw ': bits per pixel
  uint8_t inputFailed;                    // the input ended or failed inside the data
  uint8_t alpha;                          // the decoder's rows carry alpha: composited over white
  uint8_t palette[kPictRawPaletteBytes];  // 'raw ' 8-bit: red-first triples
};

// Where the QuickTime state lies in the state buffer: after the decoder
// state and the direct-colour scratch row of `rowBytes`, on 8 bytes.
inline uint32_t PictQuickTimeStateOffset(uint32_t rowBytes) {
  return (kPictDecodeStateBytes + rowBytes + 7u) & ~7u;
}
// Then a row of 4-byte pixels, for images with alpha.
inline uint32_t PictQuickTimeAlphaRowOffset(uint32_t rowBytes) {
  return PictQuickTimeStateOffset(rowBytes) + static_cast<uint32_t>(sizeof(PictQuickTimeState));
}
// The state size a QuickTime picture of `rowBytes` rows (3 bytes a pixel)
// needs in all.
inline uint32_t PictQuickTimeStateSize(uint32_t rowBytes) {
  return PictQuickTimeAlphaRowOffset(rowBytes) + rowBytes / 3u * 4u;
}

// After the header skip: reads the opcode's fields, checks they still
// describe the picture, and starts the image. kDataFailure when the input,
// the fields or the image's own header fail; nothing is then held.
PictStatus PictQuickTimeBegin(PictCodecBlock* block, PictDecodeState* state);

// The next rows (as PictDecodeRows). The image is finished after its last
// row or on any failure.
PictStatus PictQuickTimeRows(PictCodecBlock* block, PictDecodeState* state);

// Releases the image of a pass stopped before its last row, if any: the
// state buffer must still be there (PictDecodeEnd never reads it). Safe in
// every phase.
void PictQuickTimeEnd(PictCodecBlock* block);
