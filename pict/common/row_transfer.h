#pragma once
#include <cstdint>

// One run of rows between a byte stream and a row area, in either direction:
// the unpacker reads stored rows from source, the packer writes them to
// destination. The caller sets the first four fields, the operation the rest.
struct RowTransfer {
  const uint8_t* source;
  uint8_t* destination;
  uint32_t sourceLength;         // bytes available from source
  uint32_t destinationCapacity;  // bytes of room from destination
  uint32_t consumed;             // out: bytes used from source
  uint32_t produced;             // out: bytes written to destination
  uint32_t rows;                 // out: whole rows completed
};
