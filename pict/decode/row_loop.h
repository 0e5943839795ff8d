#pragma once
#include "pict/common/codec_block.h"
#include "pict/common/status.h"

// Checks the block set up for the rows (row buffer, rowBufferSize, flags)
// and arms the header skip of the next PictDecodeRows. The state must be one
// that PictDecodeOpen described: a state never opened is refused with
// kMissingArgument, one whose open or rows failed with kDataFailure.
PictStatus PictDecodeBegin(PictCodecBlock* block);

// Delivers the next rows into the row buffer, rowBytes apart, top row
// first, and their number in rowCount. The first call after
// PictDecodeBegin reads past the header, so the input must then stand at
// the picture's first byte; later calls read on. Never more rows than the
// picture has left; kDataFailure once all are delivered or when no row can
// be made. A kDataFailure ends the pass: every later call gives it again
// until the picture is opened afresh. Refused like PictDecodeBegin before a
// PictDecodeBegin. A picture whose pixels are a QuickTime image has the
// block's image decoder hold on to the state buffer: from the first call
// until the last row (or a failure) the state buffer and the block stay
// where they are. A pass stopped before that leaves the image started: see
// PictQuickTimeEnd (quicktime_rows.h).
PictStatus PictDecodeRows(PictCodecBlock* block);

// Ends the pass. Holds nothing and reads nothing, so always kSuccess: the
// plug-in ends a pass after its buffers are gone.
PictStatus PictDecodeEnd(PictCodecBlock* block);
