#include "tests/support/memory_io.h"

#include <algorithm>
#include <cstring>

void InitReader(MemoryReader& reader, const std::vector<uint8_t>& data, uint32_t maxChunk) {
  reader.block = PictCodecBlock{};
  reader.data = data.data();
  reader.length = static_cast<uint32_t>(data.size());
  reader.position = 0;
  reader.maxChunk = maxChunk;
  reader.calls = 0;
  reader.requests.clear();
  reader.skipped = 0;
  reader.block.readProc = MemoryRead;
}

void InitWriter(MemoryWriter& writer) {
  writer.block = PictCodecBlock{};
  writer.bytes.clear();
  writer.calls = 0;
  writer.block.writeProc = MemoryWrite;
}

uint32_t MemoryRead(void* buffer, uint32_t count, PictCodecBlock* block) {
  auto* reader = reinterpret_cast<MemoryReader*>(block);
  ++reader->calls;
  reader->requests.push_back(count);
  uint32_t n = std::min(count, reader->length - reader->position);
  if (reader->maxChunk != 0) n = std::min(n, reader->maxChunk);
  if (n != 0) std::memcpy(buffer, reader->data + reader->position, n);
  reader->position += n;
  return n;
}

uint32_t MemorySkip(uint32_t count, PictCodecBlock* block) {
  auto* reader = reinterpret_cast<MemoryReader*>(block);
  const uint32_t n = std::min(count, reader->length - reader->position);
  reader->position += n;
  reader->skipped += n;
  return n;
}

uint32_t MemoryWrite(const void* buffer, uint32_t count, PictCodecBlock* block) {
  auto* writer = reinterpret_cast<MemoryWriter*>(block);
  ++writer->calls;
  uint32_t n = count;
  if (writer->bytes.size() + n > writer->failAfter) {
    n = writer->failAfter > writer->bytes.size()
            ? static_cast<uint32_t>(writer->failAfter - writer->bytes.size())
            : 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  writer->bytes.insert(writer->bytes.end(), bytes, bytes + n);
  return n;
}
