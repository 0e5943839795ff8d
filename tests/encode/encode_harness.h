#pragma once
// Test helpers for the encoder: a block with its buffers in vectors, a way to
// encode whole pictures, and a small reader of the stored rows of the files
// the encoder writes (independent of the decoder).
#include <cstdint>
#include <string>
#include <vector>

#include "pict/common/codec_block.h"
#include "pict/common/status.h"
#include "tests/support/memory_io.h"

struct EncoderSpec {
  int16_t colourClass = kPictClassIndexed;
  int16_t bitsPerPixel = 8;
  uint16_t width = 1;
  uint16_t height = 1;
  uint32_t rowBytes = 0;  // 0: the stored row length of the picture kind
  uint16_t flags = PictFlagPixelsBGR;
  uint16_t xRes = 72;
  uint16_t yRes = 72;
  uint32_t ioSize = 0;     // 0: what PictEncodeQuerySizes asks for
  uint32_t ioAtLeast = 0;  // raises the queried size, as the plug-in does to 65535
  uint32_t chunkRows = 0;  // rows the row buffer holds; 0: all of the picture
};

struct Encoder {
  MemoryWriter writer;  // its block is the one the codec sees
  std::vector<uint8_t> rows;
  std::vector<uint8_t> io;
  std::vector<uint8_t> state;
  std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);
  EncoderSpec spec;
  PictCodecBlock& block() { return writer.block; }
};

// Stored row length of a picture kind: 1, 4, 8 or 24 bits per pixel.
uint32_t StoredRowBytes(const EncoderSpec& spec);
// File offset of the first row for a picture kind.
uint32_t HeaderLength(const EncoderSpec& spec);

// Fills the block, queries the sizes, allocates the buffers and runs
// PictEncodeBegin with `palette` (interleaved triples, at most 256) copied
// into the palette buffer. Returns the first failing status.
PictStatus StartEncoder(Encoder& encoder, const EncoderSpec& spec,
                        const std::vector<uint8_t>& palette = {});

// Feeds `pixels` (height rows, `rowBytes` apart) chunk by chunk, then ends
// the picture. Returns the first failing status.
PictStatus EncodeRowsAndEnd(Encoder& encoder, const std::vector<uint8_t>& pixels);

// The block the plug-in's save side makes: rows of whole bytes (4-bit rows
// rounded up to an even count), an I/O buffer of at least 65535 bytes and a
// row buffer of as many rows as fit in 65535 bytes.
EncoderSpec PluginSpec(int16_t colourClass, int16_t bitsPerPixel, uint16_t width, uint16_t height);

// Encodes a whole picture; empty on any failure.
std::vector<uint8_t> EncodePicture(const EncoderSpec& spec, const std::vector<uint8_t>& palette,
                                   const std::vector<uint8_t>& pixels);

// Reads back the stored rows of a file we wrote: `rows` rows of
// `storedRowBytes` bytes from `headerLength`, plain or packed with the
// format's count rule. Checks that every packed row uses exactly its count,
// and that the end-of-picture opcode follows at an even distance from the
// preamble and ends the file. Empty error on success.
std::string ReadStoredRows(const std::vector<uint8_t>& file, uint32_t headerLength,
                           uint32_t storedRowBytes, bool packed, uint32_t rows,
                           std::vector<uint8_t>& out);

// Unpacks PackBits packets into exactly `length` bytes; returns the packet
// bytes used, or 0 when the packets do not end exactly at `length` or run
// past `available`.
uint32_t UnpackForTest(const uint8_t* packets, uint32_t available, uint32_t length, uint8_t* out);

// Bytes from a string of hex pairs, spaces ignored.
std::vector<uint8_t> Hex(const std::string& text);

// Deterministic noise without three equal bytes in a row: it cannot compress.
std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed);
