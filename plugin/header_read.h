#pragma once
// Reading a picture's header for the host: kelReadHeader and kelReadPalette
// (declared in kelpct32.h) and the decoder's file procedure.
#include <cstdint>

#include "kelpct32.h"
#include "pict/common/codec_block.h"
#include "pict/common/reason.h"
#include "platform/platform.h"

// The decoder's ReadProc: reads from the simple reader's file while
// readsSimpleFile is set, else from readHandle. Moves nothing while the
// host has asked to stop; every read error is a read of 0 bytes.
uint32_t FileReadProc(void* buffer, uint32_t count, PictCodecBlock* block);
// The decoder's SkipProc over the same file: seeks on by `count` bytes.
uint32_t FileSkipProc(uint32_t count, PictCodecBlock* block);

// The work of kelReadHeader once readHandle or readsSimpleFile names the
// file: releases what the session holds, reads the header into
// decoderBlock and fills `header`. On success the I/O, state and palette
// buffers stay held and the file stands at offset 0. On failure the session
// holds no buffer.
int32_t ReadPictureHeader(ImageHeader* header, int32_t createPalette);

// The report word (read_report.h) of the decoder's last call on `block`:
// its reason, or `otherwise` where it has none, and where the picture was
// found. The block's state buffer must still be held.
uint32_t DecoderReport(const PictCodecBlock& block, PictReason otherwise);

// Puts the read file (the simple reader's or the host's) back at its start.
bool RewindReadFile();

// The host's file by handle, viewed in memory where the system can map it,
// from the header read until the session's buffers are released: the
// open's walk over every row's count steps over the bytes in place rather
// than reading them all or seeking row by row, and the pixel read that
// follows decodes them where they lie (a file of more than 16 MiB, or one
// that a view holds against the host's changes, gives its view back once
// the header is read, and its rows are read). The
// view's bytes go into decoderBlock; without a view the file is read. The
// simple reader's file has a view of its own (simpleView), held with the
// file, which goes to the open instead.
void ViewReadFile();
// The decoder's InputPassedProc over that view for a file too large to
// keep: the pages well behind `offset` leave memory as the open's walk
// passes them, so the file is never all in memory at once.
void ReadViewPassed(uint32_t offset, PictCodecBlock* block);

// Bytes of the pixels of one host row of `width` pixels at `bitsPerPixel`,
// and the host's stride for it (a multiple of 4).
constexpr uint32_t HostPixelBytes(uint32_t width, uint32_t bitsPerPixel) {
  return (width * bitsPerPixel + 7) / 8;
}
constexpr uint32_t HostRowStride(uint32_t width, uint32_t bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}
