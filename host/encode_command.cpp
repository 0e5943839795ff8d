// pctconv encode: a BMP file saved through the plug-in as a PICT picture.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/bmp_format.h"
#include "host/commands.h"
#include "host/output_file.h"
#include "host/pict_probe.h"
#include "host/progress_display.h"
#include "platform/host_platform.h"

namespace {

const char* const kSaveEntries[] = {"kelSaveHeader", "kelSaveImg", "kelSaveDIBImg",
                                    "kelSetWaitingCallback", nullptr};

uint8_t placeholder;  // the buffer address of storage by handle
constexpr uint16_t kBufferHandle = 1;
constexpr uint16_t kBufferAddressWithProgress = 2;
constexpr uint32_t kStorageMemory = 0;
constexpr uint32_t kStorageMapping = 1;
constexpr uint32_t kStorageFile = 2;

// The bits offset of kelSaveDIBImg is a signed 16-bit value.
constexpr uint32_t kLargestBitsOffset = 0x7FFF;
// PICT bounds are signed 16-bit coordinates.
constexpr uint32_t kLargestPictSide = 0x7FFF;

struct Failure {
  std::string file;
  std::string message;
};

int16_t TypeCodeFor(uint32_t bits) {
  switch (bits) {
    case 1:
      return 0;
    case 24:
      return 1;
    case 4:
      return 2;
    default:
      return 3;
  }
}

bool ReadHead(const std::string& path, std::vector<uint8_t>& head) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  head.resize(kBmpHeadBytes);
  head.resize(std::fread(head.data(), 1, head.size(), file));
  std::fclose(file);
  return true;
}

// Visits the BMP's rows in the bottom-up order the plug-in takes them in,
// one row in memory at a time: `put(slot, row)` for slot 0 (the bottom row)
// upwards.
template <typename Put>
bool ForEachRowBottomUp(const std::string& path, const BmpLayout& bmp, Put put) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::vector<uint8_t> row(bmp.stride);
  bool ok = true;
  for (uint32_t slot = 0; ok && slot < bmp.height; ++slot) {
    const uint32_t stored = bmp.topDown ? bmp.height - 1 - slot : slot;
    const uint64_t offset = bmp.bitsOffset + uint64_t{bmp.stride} * stored;
    ok = (bmp.topDown || slot == 0 ? std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0
                                   : true) &&
         std::fread(row.data(), 1, row.size(), file) == row.size() && put(slot, row.data());
  }
  std::fclose(file);
  return ok;
}

// The rows the plug-in saves from: the input itself where it already holds
// them bottom-up within reach of the bits offset and can be opened as a
// mapping needs, else a bottom-up copy beside the output.
struct RowFile {
  PlatHandle kernelFile = nullptr;
  int32_t bitsOffset = 0;
  PendingOutput scratch;  // the copy, when one was made
};

bool OpenRowFile(const Conversion& c, const BmpLayout& bmp, RowFile& rows, std::string& error) {
  if (!bmp.topDown && bmp.bitsOffset <= kLargestBitsOffset) {
    rows.kernelFile = HostOpenKernelFile(c.input.c_str());
    if (rows.kernelFile != PlatInvalidHandle()) {
      rows.bitsOffset = static_cast<int32_t>(bmp.bitsOffset);
      return true;
    }
  }
  if (!BeginOutput(c.output, rows.scratch, error, "rows")) return false;
  std::FILE* copy = std::fopen(rows.scratch.temporary.c_str(), "wb");
  if (copy == nullptr) {
    error = SystemError();
    return false;
  }
  bool copied = ForEachRowBottomUp(c.input, bmp, [&](uint32_t, const uint8_t* row) {
    return std::fwrite(row, 1, bmp.stride, copy) == bmp.stride;
  });
  if (!copied) error = SystemError();
  if (std::fclose(copy) != 0 && copied) {
    error = SystemError();
    copied = false;
  }
  if (!copied) return false;
  rows.kernelFile = HostOpenKernelFile(rows.scratch.temporary.c_str());
  if (rows.kernelFile == PlatInvalidHandle()) {
    error = "cannot open the temporary file " + rows.scratch.temporary;
    return false;
  }
  rows.bitsOffset = 0;
  return true;
}

void CloseRowFile(RowFile& rows) {
  if (rows.kernelFile != nullptr && rows.kernelFile != PlatInvalidHandle()) {
    HostCloseKernelFile(rows.kernelFile);
  }
  rows.kernelFile = nullptr;
  DiscardOutput(rows.scratch);
}

// kelSaveHeader, then kelSaveImg or kelSaveDIBImg from the storage chosen.
// `saved` tells whether the plug-in wrote the whole picture.
bool SaveRows(const PluginLibrary& plugin, const Conversion& c, const BmpLayout& bmp, PlatFile file,
              ImageHeader& header, bool& saved, Failure& failure) {
  const PluginEntries& e = plugin.entries;
  const Storage storage = c.storage == Storage::kDefault ? Storage::kMapping : c.storage;
  const uint32_t rowsBytes = bmp.stride * bmp.height;
  TransferDesc transfer{};
  saved = false;

  // The rows first, so that a failure to reach them leaves the plug-in with
  // no header step pending.
  void* memory = nullptr;
  PlatMemory block = nullptr;
  RowFile rowFile;
  PlatHandle mapping = nullptr;
  std::string why;
  bool ready = true;
  if (storage == Storage::kMemory || storage == Storage::kHandle) {
    uint8_t* rows = nullptr;
    if (storage == Storage::kMemory) {
      memory = std::malloc(rowsBytes);
      rows = static_cast<uint8_t*>(memory);
    } else {
      block = HostMemAlloc(rowsBytes);
      rows = block != nullptr ? static_cast<uint8_t*>(HostMemLock(block)) : nullptr;
    }
    if (rows == nullptr) {
      failure = Failure{c.input, "not enough memory for the picture's rows"};
      ready = false;
    } else {
      ready = ForEachRowBottomUp(c.input, bmp, [&](uint32_t slot, const uint8_t* row) {
        std::copy(row, row + bmp.stride, rows + size_t{slot} * bmp.stride);
        return true;
      });
      if (!ready) failure = Failure{c.input, "cannot read: " + SystemError()};
      if (block != nullptr) HostMemUnlock(block);
    }
    transfer.totalSize = static_cast<int32_t>(rowsBytes);
    transfer.bufferKind = storage == Storage::kHandle ? kBufferHandle : kBufferAddressWithProgress;
    transfer.buffer = storage == Storage::kHandle ? block : memory;
    transfer.storageKind = kStorageMemory;
  } else {
    ready = OpenRowFile(c, bmp, rowFile, why);
    if (!ready) failure = Failure{c.output, "cannot write: " + why};
    if (ready && storage == Storage::kMapping) {
      mapping = HostCreateMapping(rowFile.kernelFile, 0);
      ready = mapping != nullptr;
      if (!ready) failure = Failure{c.input, "cannot map the file"};
      transfer.storageKind = kStorageMapping;
      transfer.storageHandle = mapping;
      transfer.granularity = HostMappingGranularity();
    } else {
      transfer.storageKind = kStorageFile;
      transfer.storageHandle = rowFile.kernelFile;
    }
    transfer.totalSize =
        static_cast<int32_t>(static_cast<uint32_t>(rowFile.bitsOffset) + rowsBytes);
    transfer.bufferKind = kBufferAddressWithProgress;
    transfer.buffer = &placeholder;
  }

  bool headed = false;
  if (ready) {
    headed = e.saveHeader(file, &header, 1, 0) == 1;
    if (!headed) {
      failure =
          Failure{c.input, "the plug-in cannot save a picture of " + std::to_string(bmp.width) +
                               " x " + std::to_string(bmp.height) + " at " +
                               std::to_string(bmp.bitsPerPixel) + " bits per pixel"};
    }
  }
  if (headed) {
    BeginProgress(c.input, c.showProgress);
    e.setWaitingCallback(&WaitingForTransfer);
    if (storage == Storage::kMemory || storage == Storage::kHandle) {
      saved = e.saveImg(file, &transfer) == 1;
    } else {
      saved = e.saveDIBImg(file, &transfer, rowFile.bitsOffset) == 1;
    }
    e.setWaitingCallback(nullptr);
    EndProgress();
  }

  if (mapping != nullptr) HostCloseMapping(mapping);
  CloseRowFile(rowFile);
  if (block != nullptr) HostMemFree(block);
  std::free(memory);
  return headed;
}

Outcome Encode(const PluginLibrary& plugin, const Conversion& c, PendingOutput& output,
               Failure& failure) {
  std::vector<uint8_t> head;
  if (!ReadHead(c.input, head)) {
    failure = Failure{c.input, "cannot open: " + SystemError()};
    return Outcome::kFailed;
  }
  BmpLayout bmp;
  std::string why;
  const long long size = FileSize(c.input);
  if (!ParseBmp(head, size < 0 ? 0 : static_cast<uint64_t>(size), bmp, why)) {
    failure = Failure{c.input, why};
    return Outcome::kFailed;
  }
  if (bmp.width > kLargestPictSide || bmp.height > kLargestPictSide) {
    failure = Failure{c.input, "too large for a PICT picture: " + std::to_string(bmp.width) +
                                   " x " + std::to_string(bmp.height) + " (at most " +
                                   std::to_string(kLargestPictSide) + " pixels a side)"};
    return Outcome::kFailed;
  }

  // The whole colour table, missing colours black, so that the picture's
  // table never holds colours the file did not give.
  PlatPalette palette = nullptr;
  if (bmp.bitsPerPixel <= 8) {
    std::vector<PlatPaletteEntry> entries = bmp.palette;
    entries.resize(size_t{1} << bmp.bitsPerPixel, PlatPaletteEntry{0, 0, 0, 0});
    palette = HostCreatePalette(entries.data(), static_cast<uint32_t>(entries.size()));
    if (palette == nullptr) {
      failure = Failure{c.input, "cannot make a palette of its colour table"};
      return Outcome::kFailed;
    }
  }
  ImageHeader header{};
  header.typeCode = TypeCodeFor(bmp.bitsPerPixel);
  header.width = static_cast<int32_t>(bmp.width);
  header.height = static_cast<int32_t>(bmp.height);
  header.rowStride = static_cast<int32_t>(bmp.stride);
  header.bitsPerPixel = static_cast<int16_t>(bmp.bitsPerPixel);
  // 0, no resolution in the file, gets the format's default.
  header.xResolution = bmp.xDpi;
  header.yResolution = bmp.yDpi;
  header.palette = palette;

  Outcome outcome = Outcome::kFailed;
  if (!BeginOutput(c.output, output, why)) {
    failure = Failure{c.output, "cannot write: " + why};
  } else {
    const PlatFile file = HostCreateFile(output.temporary.c_str());
    if (file == kPlatNoFile) {
      failure = Failure{c.output, "cannot write: cannot open the temporary file"};
    } else {
      bool saved = false;
      const bool headed = SaveRows(plugin, c, bmp, file, header, saved, failure);
      const bool closed = HostCloseFile(file);
      if (Interrupted()) {
        outcome = Outcome::kInterrupted;
      } else if (headed && (!saved || !closed)) {
        failure = Failure{c.output, "cannot write: the plug-in's save failed"};
      } else if (headed) {
        outcome = Outcome::kDone;
      }
    }
  }
  if (palette != nullptr) HostDeletePalette(palette);
  return outcome;
}

}  // namespace

Outcome EncodePicture(const PluginLibrary& plugin, const Conversion& c) {
  if (!ConversionCanStart(plugin, kSaveEntries, c)) return Outcome::kFailed;
  PendingOutput output;
  Failure failure;
  Outcome outcome = Encode(plugin, c, output, failure);
  if (outcome == Outcome::kDone && Interrupted()) outcome = Outcome::kInterrupted;
  if (outcome == Outcome::kDone) {
    std::string why;
    if (!CommitOutput(output, why)) {
      failure = Failure{c.output, "cannot write: " + why};
      outcome = Outcome::kFailed;
    }
  }
  DiscardOutput(output);
  if (outcome == Outcome::kFailed) ReportFailure(failure.file, failure.message);
  return outcome;
}
