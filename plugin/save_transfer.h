#pragma once
// The pixel save: the host's bottom-up rows into the encoder, top row
// first, as kelSaveImg and kelSaveDIBImg (declared in kelpct32.h) ask.
#include <cstdint>

#include "kelpct32.h"
#include "platform/platform.h"
#include "plugin/transfer_storage.h"

// Writes the picture kelSaveHeader prepared, taking its rows from
// `transfer`'s storage, `bitsOffset` bytes in, to the file given to
// kelSaveHeader. 1 when every row and the end of the picture were written.
// Once the host's storage is reached, every session buffer is released, the
// host's block unlocked and progress ended, whatever the outcome.
int32_t SaveImageRows(KelFile file, const TransferDesc* transfer, int32_t bitsOffset);

// Fetches the picture rows chunk.top to chunk.bottom - 1 (counted from the
// top row) into `destination`, `rowBytes` apart, counting rowsDone; rows
// past the picture's height are not fetched.
RowsResult FetchRows(HostTransfer& transfer, uint8_t* destination, const PlatRect& chunk,
                     uint32_t rowBytes);
