#pragma once
// The simple reader: the host names a file (kelOpenFile), asks for the
// picture's information (kelGetImageInfo), takes its rows a few at a time
// into blocks of its own (kelGetImagePortailData) and closes it
// (kelCloseFile); the entries are declared in kelpct32.h. No progress is
// reported on this path.
#include <cstdint>

// The largest file the simple reader keeps in view from the information to
// the close; a larger one is read. Every page of the view that the walk
// and the rows touch stays in the process's memory until the close, and a
// host's memory must not grow with the picture (nor, in a 32-bit process,
// its address space be taken).
constexpr uint32_t kSimpleViewLargest = 4u << 20;

// The work of kelGetImagePortailData: the next `rows` rows of the picture,
// top row first, into slots rows - 1 down to 0 of `destination` (hostStride
// bytes each), so that the block is itself a small bottom-up bitmap. The
// first call after kelGetImageInfo sets the decoder up.
int32_t ReadPortion(void* destination, int32_t rows);

struct HostRowForm;

// Stores one decoded row in the host's form into slot `slot` of `portion`.
void StorePortionRow(uint8_t* portion, const HostRowForm& form, const uint8_t* decoded,
                     uint32_t slot);
// The same for a direct row decoded as red, green and blue planes of
// form.width bytes each: joined into the slot blue first, its padding
// cleared. False, storing nothing, when the slot cannot hold the pixels.
bool JoinPortionRow(uint8_t* portion, const HostRowForm& form, const uint8_t* planes,
                    uint32_t slot);
