#pragma once
#include <cstdint>

// The 'raw ' image codec: uncompressed pixels, rows top first, each row
// `rowBytes` long. 8-bit pixels index a colour table (the image
// description's, or the system's standard 256 colours); 16-bit pixels are
// big-endian x-5-5-5 RGB; 24-bit pixels red, green, blue; 32-bit pixels
// alpha (dropped), red, green, blue.

constexpr uint32_t kPictRawPaletteBytes = 768;  // 256 triples, red first

// The stored row length of a raw image whose data holds `dataLength` bytes:
// the packed row, or the packed row rounded up to 2 or 4 bytes when the
// data is exactly that many rows of it. False, with a static sentence in
// *reason, for a depth other than 8, 16, 24 or 32 or data too short for
// `height` rows.
bool PictRawRowBytes(uint16_t depth, uint32_t width, uint32_t height, uint32_t dataLength,
                     uint32_t* rowBytes, const char** reason);

// Converts one stored row of `width` pixels into 3-byte pixels, blue first
// when `bgr` is nonzero. `palette` (kPictRawPaletteBytes) is read for 8-bit
// rows only.
void PictRawConvertRow(const uint8_t* source, uint32_t width, uint16_t depth,
                       const uint8_t* palette, int32_t bgr, uint8_t* destination);

// The system's standard colour table of 256 entries as red-first triples:
// a 6 x 6 x 6 cube from white down, then ramps of red, green, blue and grey,
// black last.
void PictRawStandardPalette(uint8_t* triples);

// The triples of `entries` colour table entries (value, red, green, blue,
// each 16 bits big-endian) at `table`. An entry's value places it (an entry
// whose value is past 255 takes its place in order); entries not given are
// black.
void PictRawPaletteFromTable(const uint8_t* table, uint32_t entries, uint8_t* triples);
