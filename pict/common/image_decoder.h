#pragma once
#include <cstdint>

// The codec's way to have a compressed image (the data of a QuickTime
// opcode) decoded without linking a decoder: its caller fills a
// PictImageDecoder with procedures of its own, over whatever the build
// has (system libraries, system components, an in-memory fake in tests).

// Image codecs by their four-character code, first character in the top byte.
constexpr uint32_t PictFourCC(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(d));
}
constexpr uint32_t kPictCodecJpeg = PictFourCC('j', 'p', 'e', 'g');  // Photo-JPEG
constexpr uint32_t kPictCodecPng = PictFourCC('p', 'n', 'g', ' ');
constexpr uint32_t kPictCodecRaw = PictFourCC('r', 'a', 'w', ' ');  // ours, never handed over

// The compressed bytes, pulled by the decoder as it needs them.
struct PictImageStream {
  // Copies up to `count` of the next bytes into `buffer` and answers how
  // many; 0 once the image's data is used up or the input has failed. Never
  // answers more than `count`, never more than the image's data holds.
  uint32_t (*read)(void* buffer, uint32_t count, PictImageStream* stream);
  uint32_t length;  // bytes of compressed data the opcode holds in all
  void* owner;      // the codec's, for read
};

// Answers of the decoder's procedures: exact values, shared by every build.
enum class PictImageResult : int32_t {
  kOk = 0,
  kUnsupported = 1,  // a codec (or a form of it) this decoder does not read
  kDamaged = 2,      // the data is corrupt or ends too soon
  kTooLarge = 3,     // larger than the decoder will hold in memory
  kNoMemory = 4,
};

// What start found in the image's own header.
struct PictImageInfo {
  uint32_t width;  // pixels, 1..65535
  uint32_t height;
  // Nonzero: the image has an alpha channel and its rows come as 4 bytes a
  // pixel, the three colours in the order asked for, then alpha (255
  // opaque, not premultiplied). The codec leaves it 0 before start.
  uint32_t alpha;
};

// A colour component of alpha `alpha` drawn over `under`, as QuickDraw
// composites such an image over what lies below it, rounded to nearest.
constexpr uint8_t PictAlphaOver(uint8_t component, uint8_t alpha, uint8_t under) {
  return static_cast<uint8_t>((component * alpha + under * (255 - alpha) + 127) / 255);
}

// Filled by the codec's caller; every procedure is set or the record is
// left all zero (no decoder: such images are refused).
struct PictImageDecoder {
  void* context;  // the caller's, handed to start
  // Begins decoding `codec` data from `stream` and reads as far as the
  // image's size. On kOk *image is the decoder's own for rows and finish;
  // on any other answer it is null and nothing is held. With `bgr` nonzero
  // rows come blue, green, red; otherwise red, green, blue.
  PictImageResult (*start)(void* context, uint32_t codec, PictImageStream* stream, int32_t bgr,
                           PictImageInfo* info, void** image);
  // Writes the next `count` rows, top row first, `stride` bytes apart, each
  // of 3 * width bytes (4 * width with alpha). kOk only when every one of
  // them was decoded whole.
  PictImageResult (*rows)(void* image, uint8_t* destination, uint32_t stride, uint32_t count);
  // Releases everything start took. Called once for every image started.
  void (*finish)(void* image);
};
