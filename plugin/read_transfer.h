#pragma once
// The pixel read: decoded rows into the host's storage, bottom-up, as
// kelReadImg and kelReadDIBImg (declared in kelpct32.h) ask.
#include <cstdint>

#include "kelpct32.h"
#include "plugin/transfer_storage.h"

struct PluginSession;

// Runs the read of the picture kelReadHeader described into `transfer`'s
// storage, rows starting `bitsOffset` bytes in. 1 when every row was
// stored. Whatever the outcome, every session buffer is released, the
// host's block unlocked and progress ended; the rows stored so far stay.
int32_t ReadImageRows(KelFile file, const TransferDesc* transfer, int32_t bitsOffset);

// How a decoded row becomes the host's: its pixels, widened from 2 to 4 bits
// where the picture has 2-bit pixels, then zeros up to the host's stride.
struct HostRowForm {
  uint32_t width;       // pixels
  uint32_t pixelBytes;  // bytes of pixels a decoded row gives the host
  uint32_t stride;      // bytes of a host row
  bool widen;           // 2-bit pixels, widened to 4 bits
  uint8_t* staging;     // a row of `stride` bytes where the host's form is built
};

// The form of the picture the session's decoder reads, with the staging row
// past the decoder's rows in its row buffer (see AllocateRowBuffer).
HostRowForm ReadRowForm(const PluginSession& session);

// The host's form of a decoded row, `stride` bytes: the decoded row itself
// when it already is that, else built in the staging row.
const uint8_t* HostRow(const HostRowForm& form, const uint8_t* decoded);

// Stores `count` decoded rows (`rowBytes` apart) at their bottom-up places,
// counting rowsDone; rows past the picture's height are dropped.
RowsResult DeliverRows(HostTransfer& transfer, const HostRowForm& form, const uint8_t* firstRow,
                       uint16_t count, uint32_t rowBytes);

// Widens 2-bit pixels to 4-bit ones, index for index; the other half of a
// destination byte keeps its value. 0 without doing anything when an
// address is null, else 1.
int32_t ExpandRow2To4(const uint8_t* source, uint8_t* destination, int32_t pixels);

// Allocates and locks the decoder's row buffer for `rowBytes` bytes of
// decoded rows followed by the staging row of one host row, at least
// `minimum` bytes in all.
bool AllocateRowBuffer(uint32_t rowBytes, uint32_t minimum);
