#pragma once
#include <cstdint>

#include "pict/common/vector_paths.h"

// Layout conversions between interleaved triples and three component planes.
// A row holds `count` pixels in `step` bytes (step >= 3 * count); rows follow
// each other `step` bytes apart. Bytes of a row past 3 * count are never
// written. Each returns 1 when done and 0 when it refused its arguments, in
// which case nothing was written.

// Largest step converted in place without a caller's scratch area: one
// palette of 256 triples.
constexpr uint32_t kConversionWorkArea = 768;

// Triples to planes. `order` non-zero reverses the components. In place
// (source == destination) a copy of each row goes to `scratch` (step bytes)
// or, when scratch is null, to a work area of kConversionWorkArea bytes.
int InterleavedToPlanar(const uint8_t* source, uint8_t* destination, uint8_t* scratch,
                        uint32_t count, uint32_t step, uint32_t rows, uint32_t order);

// Planes to triples, the same arguments.
int PlanarToInterleaved(const uint8_t* source, uint8_t* destination, uint8_t* scratch,
                        uint32_t count, uint32_t step, uint32_t rows, uint32_t order);

// Triples at `in` to the planes p0, p1, p2 (components 0, 1, 2 of each
// triple), for `count` pixels, by the vector paths `paths` allows.
void SplitTriples(const uint8_t* in, uint8_t* p0, uint8_t* p1, uint8_t* p2, uint32_t count,
                  PictVectorPaths paths = PictProcessorVectorPaths());

// Exchanges bytes 0 and 2 of each of `count` triples at `area`: red-first
// triples become blue-first ones and back.
void SwapTripleEnds(uint8_t* area, uint64_t count);

// Exchanges the first and third plane of every row.
int SwapOuterPlanes(const uint8_t* source, uint8_t* destination, uint32_t count, uint32_t step,
                    uint32_t rows);

// Complements every byte of the area. Always 1.
int InvertBytes(uint8_t* area, uint32_t length);
