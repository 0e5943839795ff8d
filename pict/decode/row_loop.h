#pragma once
#include "pict/common/codec_block.h"
#include "pict/common/status.h"

// Checks the block set up for the rows (row buffer, rowBufferSize, flags)
// and arms the header skip of the next PictDecodeRows.
PictStatus PictDecodeBegin(PictCodecBlock* block);

// Delivers the next rows into the row buffer, rowBytes apart, top row
// first, and their number in rowCount. The first call after
// PictDecodeBegin reads past the header, so the input must then stand at
// the picture's first byte; later calls read on. Never more rows than the
// picture has left; kDataFailure once all are delivered or when no row can
// be made.
PictStatus PictDecodeRows(PictCodecBlock* block);

// Ends the pass. Holds nothing, so always kSuccess.
PictStatus PictDecodeEnd(PictCodecBlock* block);
