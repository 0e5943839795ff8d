#pragma once
// The plug-in's one global state. It lives as long as the library is loaded
// and has no start or end of its own: each reading or saving entry sets the
// fields it needs. Every buffer an entry allocates is recorded here and
// given back by ReleaseSessionBuffers.
#include <cstdint>

#include "kelpct32.h"
#include "pict/common/codec_block.h"
#include "pict/render/render.h"
#include "platform/platform.h"
#include "plugin/progress.h"

struct PluginSession {
  // Files.
  PlatFile readHandle;    // what FileReadProc reads; set by the reading entries
  PlatFile writeHandle;   // what the encoder writes to; set by kelSaveHeader
  PlatHandle simpleFile;  // kelOpenFile's file; PlatInvalidHandle() while none is open
  // FileReadProc reads simpleFile instead of readHandle: set while the
  // simple reader drives the decoder, cleared by every read by handle.
  bool readsSimpleFile;
  int32_t infoPending;  // set by kelGetImageInfo, cleared by the next portion read
  // simpleFile viewed in memory where the system can map it, taken by
  // kelGetImageInfo and closed with the file: the header read's walk and the
  // rows of its portions read the picture's bytes where they lie.
  PlatFileView simpleView;
  // A file too large to keep in view is walked by reading it, and its rows
  // are unpacked from a view taken for them: the rows have let the view's
  // bytes before simplePassedTo go.
  bool simpleFileTooLarge;
  uint32_t simplePassedTo;
  // The simple reader's decoder gives direct rows as three planes, which
  // the portion joins into the host's slot: one pass over each row's bytes
  // instead of a join in place and a copy.
  bool portionsJoinPlanes;

  // Codec.
  PictCodecBlock decoderBlock;
  PictCodecBlock encoderBlock;
  // Buffers of whichever block is in use; each null while not held, locked
  // while held, its address then in the block.
  PlatMemory rowBufferHandle;
  PlatMemory stateHandle;
  PlatMemory ioHandle;
  PlatMemory paletteHandle;
  // The held buffers are the encoder's, ready for a save: set by a
  // successful kelSaveHeader, cleared by ReleaseSessionBuffers.
  bool encoderReady;

  // Geometry of the current picture.
  uint32_t imageWidth;       // pixels
  uint32_t imageHeight;      // rows
  int16_t hostBitsPerPixel;  // of the host's rows: 1, 4, 8 or 24
  uint32_t hostStride;       // bytes between two rows of the host's storage
  uint32_t codecRowBytes;    // bytes of one row in the block's row buffer
  int32_t saveKind;          // type code (0 to 3) of the picture being saved

  PlatMemory lockedHostHandle;  // the host's block while a transfer has it locked; never freed here

  // The host's progress callback and the running transfer's report.
  TransferProgress progress;

  // What the last reading entry leaves for PlatSetReadReport (read_report.h),
  // and for a QuickTime image refused for its codec that codec, left beside
  // it as the report's detail.
  uint32_t readReport;
  uint32_t refusedCodec;

  // A picture drawn on a canvas (canvas_read.h): set by the header read
  // when the picture does not stream; the canvas is held from the draw to
  // the release of the buffers.
  bool canvasPicture;
  uint32_t canvasStart;  // file offset of the picture
  PictRenderPlan canvasPlan;
  PlatMemory canvasHandle;
  PlatMemory canvasScratchHandle;
  PictCanvas canvas;        // valid while canvasHandle is held
  uint32_t canvasRowsRead;  // rows the simple reader has handed out
  // The host's file in memory, from the header read to the release of the
  // buffers, where the system can map it (header_read.h).
  PlatFileView readView;
  PlatFile viewedFile;    // the handle readView was taken of
  uint32_t viewPassedTo;  // the pass has let readView's bytes before this go
};

// The state at load: everything zero, null or false but simpleFile (no
// file) and infoPending (1).
PluginSession LoadTimeSession();

extern PluginSession pluginSession;

// Unlocks and frees every buffer the session holds, then unlocks (never
// frees) the host's locked block, forgetting each handle. The codec blocks
// are left alone: their buffer addresses go stale, and whoever uses a block
// again fills it afresh first.
void ReleaseSessionBuffers();

// Closes the session's view of the read file, if it holds one, and takes
// its bytes out of decoderBlock: the decoder reads the file from then on.
void CloseReadView();

// The answer of an entry that fails once allocation may have begun:
// releases the session's buffers and returns 0.
// Leaves the session's read report, and its detail, for the host: the
// last thing a reading entry does.
void LeaveReadReport();

int32_t ReleaseAndFail();

// Allocates a movable block of `size` bytes into `handle` and locks it into
// `address`. False when either fails; a handle already allocated stays
// recorded for the release to free.
bool AllocateLocked(PlatMemory& handle, uint32_t size, uint8_t*& address);
// Unlocks and frees one buffer, forgetting its handle; nothing when null.
void ReleaseBuffer(PlatMemory& handle);

// A temporary movable block of `entries` palette entries, locked: where a
// palette is built or read. Null when it cannot be had, with nothing left
// allocated; otherwise FreePaletteEntries gives it back.
PlatPaletteEntry* LockPaletteEntries(PlatMemory& handle, uint32_t entries);
void FreePaletteEntries(PlatMemory handle);
