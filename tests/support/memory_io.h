#pragma once
// In-memory input and output for the codec's ReadProc and WriteProc. The
// procedures find their context through a block wrapper: put the block first
// in a MemoryReader or MemoryWriter and pass &reader.block to the codec.
#include <cstdint>
#include <vector>

#include "pict/common/codec_block.h"

struct MemoryReader {
  PictCodecBlock block;  // must stay the first member
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t position = 0;
  uint32_t maxChunk = 0;  // 0: no limit; otherwise the most bytes one call returns
  uint32_t calls = 0;
  std::vector<uint32_t> requests;  // byte count of every call, in order
  uint32_t skipped = 0;            // bytes MemorySkip passed over
};

struct MemoryWriter {
  PictCodecBlock block;  // must stay the first member
  std::vector<uint8_t> bytes;
  uint32_t calls = 0;
  uint32_t failAfter = UINT32_MAX;  // bytes accepted before writes fall short
};

// Clears the block, points it at the data and installs MemoryRead.
void InitReader(MemoryReader& reader, const std::vector<uint8_t>& data, uint32_t maxChunk = 0);
void InitWriter(MemoryWriter& writer);

uint32_t MemoryRead(void* buffer, uint32_t count, PictCodecBlock* block);
// A SkipProc: moves the position on, at most to the end; answers how far.
uint32_t MemorySkip(uint32_t count, PictCodecBlock* block);
uint32_t MemoryWrite(const void* buffer, uint32_t count, PictCodecBlock* block);
