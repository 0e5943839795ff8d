#pragma once
#include "pict/common/codec_block.h"
#include "pict/common/status.h"

// Encodes the block's `rowCount` rows from the row buffer (top row first,
// `rowBytes` apart), writing the picture header first on the first call.
// Converts direct-colour rows to planes and inverts bilevel rows in place, so
// the row buffer's content changes. Every row reaches the file in order,
// packed piece by piece through the I/O buffer. Before a successful
// PictEncodeBegin it refuses with kMissingArgument; once a call has failed
// past its argument checks (a write, the header, a conversion), it and every
// later call, PictEncodeEnd included, give kDataFailure and write nothing.
PictStatus PictEncodeRows(PictCodecBlock* block);

// Writes the end-of-picture opcode at an even distance from the preamble.
// A picture whose header was never attempted (no PictEncodeRows yet) is
// refused with kDataFailure and nothing is written: a lone end opcode is not
// a picture. After the end, later calls are refused as before a begin.
PictStatus PictEncodeEnd(PictCodecBlock* block);
