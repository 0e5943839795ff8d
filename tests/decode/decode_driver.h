#pragma once
// Drives the decoder over an in-memory picture the way the plug-in does:
// query, open with a 4096-byte I/O buffer, enlarge the buffers, rewind,
// rows into a buffer of whole rows, until the picture's height is there.
#include <cstdint>
#include <string>
#include <vector>

#include "pict/common/image_decoder.h"
#include "pict/common/reason.h"
#include "pict/common/status.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_io.h"

struct DecodeOptions {
  uint32_t maxChunk = 0;                           // most bytes one read returns; 0: no limit
  uint32_t ioBufferSize = 65535;                   // raised to this after the open
  uint32_t rowBufferLimit = 65535;                 // as many whole rows as fit, at least one
  uint16_t flags = 8;                              // flags for the rows
  const PictImageDecoder* imageDecoder = nullptr;  // for QuickTime images
  bool seek = false;                               // give the open a skip procedure
  bool inMemory = false;                           // hand the decoder the whole file in place
};

struct DecodeResult {
  PictStatus openStatus = PictStatus::kSuccess;
  PictStatus rowsStatus = PictStatus::kSuccess;  // first failing call, if any
  PictReason reason = PictReason::kNone;         // the decoder's, after the failing call
  PictCodecBlock block{};                        // as the open left it
  uint32_t headerLength = 0;
  std::vector<uint8_t> palette;     // as the open left it
  std::vector<uint8_t> rows;        // the height's rows, rowBytes each, top first
  std::vector<uint16_t> rowCounts;  // rowCount of every successful call
  uint32_t openSkipped = 0;         // bytes the open's walk sought past instead of reading
  // Every successful call made at least one row, no more than the row
  // buffer holds and no more than the picture had left.
  bool rowCountsValid = true;
};

DecodeResult DecodePicture(const std::vector<uint8_t>& file, const DecodeOptions& options = {});

// The delivered rows as RGB: direct rows taken blue, green, red; indexed and
// bilevel rows looked up in the palette the open delivered (flags 0).
RgbImage RowsAsImage(const DecodeResult& result);

// The decoder's reason in words, for failure messages.
std::string ReasonText(const DecodeResult& result);

// A status for failure messages: its code and its name, "0x0005 (bad or
// truncated picture data)".
std::string StatusText(PictStatus status);
