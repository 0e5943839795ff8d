#pragma once
// Pictures for the benchmarks, made in memory and deterministically: host
// rows of every kind the codec writes, and PICT files of every kind it
// reads, each either photo-like (smooth colour with noise, rows that hardly
// compress) or flat (large runs).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class BenchKind { kBilevel, kIndexed4, kIndexed8, kDirect24, kDirect16 };
enum class BenchContent { kPhoto, kFlat };

struct BenchSize {
  uint16_t width = 4000;
  uint16_t height = 3000;
};

// The size every benchmark picture has: 4000 x 3000 unless the environment
// variable KELPCT_BENCH_SIZE or the flag --size= gives "WIDTHxHEIGHT".
// Returns false with a message for a size that cannot be parsed or that the
// file format cannot hold.
bool ParseBenchSize(const char* text, BenchSize* size, std::string* error);

const char* KindName(BenchKind kind);
const char* ContentName(BenchContent content);
// The kinds the encoder writes (all but 16-bit direct).
bool EncoderWrites(BenchKind kind);

// Rows as the host hands them over: top row first, rowBytes apart, direct
// pixels blue, green, red; the palette as 256 red, green, blue triples.
struct HostImage {
  int16_t colourClass = 0;
  int16_t bitsPerPixel = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t rowBytes = 0;
  std::vector<uint8_t> palette;  // 768 bytes
  std::vector<uint8_t> rows;
};

// A host image of a kind the encoder writes.
HostImage MakeHostImage(BenchKind kind, BenchContent content, BenchSize size);

// A whole PICT file of the kind: written by our encoder from MakeHostImage
// for the kinds it writes, assembled here for 16-bit direct pixels. Empty
// when the encoder fails.
std::vector<uint8_t> MakePictFile(BenchKind kind, BenchContent content, BenchSize size);

// Encodes a host image through the codec the way the plug-in's save side
// does (I/O buffer of 65535 bytes, chunks of as many rows as fit in 65535
// bytes) into `out`, grown first to the longest file the image can make
// (and kept at that size, so that repeated calls reuse it). Returns the
// file's length, or 0 on any codec failure.
size_t EncodeHostImage(const HostImage& image, std::vector<uint8_t>& out);
