#pragma once
// The pixel read: decoded rows into the host's storage, bottom-up, as
// kelReadImg and kelReadDIBImg (declared in kelpct32.h) ask.
#include <cstdint>

#include "kelpct32.h"

enum class DeliverResult {
  kGoOn,
  kStop,     // the host asked to stop; the row was not stored
  kFailure,  // a row could not be stored
};

// Runs the read of the picture kelReadHeader described into `transfer`'s
// storage, rows starting bitsOffset bytes in. 1 when every row was stored.
// Whatever the outcome, every session buffer is released, the host's block
// unlocked and progress ended; the rows stored so far stay.
int32_t ReadImageRows(KelFile file, const TransferDesc* transfer);

// Stores `count` decoded rows (codecRowBytes apart) at their bottom-up
// places, counting rowsDone; rows past the picture's height are dropped.
DeliverResult DeliverRows(const uint8_t* firstRow, uint16_t count);

// Widens 2-bit pixels to 4-bit ones, index for index; the other half of a
// destination byte keeps its value. 0 without doing anything when an
// address is null, else 1.
int32_t ExpandRow2To4(const uint8_t* source, uint8_t* destination, int32_t pixels);

// Allocates and locks the row buffer for `rowBytes` bytes of decoded rows
// followed by the staging row (below), at least `minimum` bytes in all.
bool AllocateRowBuffer(uint32_t rowBytes, uint32_t minimum);

// The host's form of a decoded row, hostStride bytes: its pixels, widened
// from 2 to 4 bits where the picture has 2-bit pixels, then zeros. Built in
// the staging row past the decoder's rows unless the row already is that.
const uint8_t* HostRow(const uint8_t* decoded);
