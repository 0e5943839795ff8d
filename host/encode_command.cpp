// pctconv encode: a BMP, PNG or netpbm picture saved through the plug-in as a
// PICT picture.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/bmp_format.h"
#include "host/commands.h"
#include "host/output_file.h"
#include "host/picture_input.h"
#include "host/progress_display.h"
#include "platform/host_platform.h"

#if !defined(_WIN32)
#include <cerrno>
#include <cstring>
#endif

namespace {

const char* const kSaveEntries[] = {"kelSaveHeader", "kelSaveImg", "kelSaveDIBImg",
                                    "kelSetWaitingCallback", nullptr};

uint8_t placeholder;  // the buffer address of storage by handle

// The bits offset of kelSaveDIBImg is a signed 16-bit value.
constexpr uint32_t kLargestBitsOffset = 0x7FFF;

struct Failure {
  std::string file;
  std::string message;
};

int16_t TypeCodeFor(uint32_t bits) {
  switch (bits) {
    case 1:
      return KEL_TYPE_BILEVEL;
    case 24:
      return KEL_TYPE_DIRECT24;
    case 4:
      return KEL_TYPE_INDEXED4;
    default:
      return KEL_TYPE_INDEXED8;
  }
}

// Gathers rows into blocks of about a megabyte and writes each where it
// belongs in a bottom-up file of `height` rows, whichever order the rows
// come in.
struct RowGatherer {
  int fd = kNoDescriptor;
  uint32_t stride = 0;
  uint32_t height = 0;
  bool bottomUp = false;  // rows come bottom row first
  uint32_t rowsPerBlock = 1;
  uint32_t first = 0;      // the first row of the block, in the order rows come
  uint32_t inBlock = 0;    // rows of the block so far
  uint32_t blockRows = 0;  // rows the block will hold
  std::vector<uint8_t> block;
  std::string error;
};

void BeginGatherer(RowGatherer& g, int fd, uint32_t stride, uint32_t height, bool bottomUp) {
  g = RowGatherer{};
  g.fd = fd;
  g.stride = stride;
  g.height = height;
  g.bottomUp = bottomUp;
  g.rowsPerBlock = stride >= kBlockBytes ? 1 : static_cast<uint32_t>(kBlockBytes / stride);
  g.blockRows = std::min(g.rowsPerBlock, height);
  g.block.resize(size_t{g.blockRows} * stride);
}

// Room for the next row.
uint8_t* NextRow(RowGatherer& g) {
  // A block of top-down rows is stored bottom-up: its first row goes last.
  const uint32_t slot = g.bottomUp ? g.inBlock : g.blockRows - 1 - g.inBlock;
  return g.block.data() + size_t{slot} * g.stride;
}

bool RowDone(RowGatherer& g) {
  if (++g.inBlock < g.blockRows) return true;
  const uint64_t firstStored = g.bottomUp ? g.first : g.height - g.first - g.blockRows;
  if (!WriteAllAt(g.fd, firstStored * g.stride, g.block.data(), size_t{g.blockRows} * g.stride,
                  g.error)) {
    return false;
  }
  g.first += g.blockRows;
  g.inBlock = 0;
  g.blockRows = std::min(g.rowsPerBlock, g.height - g.first);
  return true;
}

// The rows the plug-in saves from: the input itself where it is an
// uncompressed bottom-up BMP whose rows lie within reach of the bits offset,
// else a bottom-up copy beside the output, written from the input's rows.
struct RowFile {
  PlatHandle kernelFile = nullptr;
  int32_t bitsOffset = 0;
  PendingOutput scratch;  // the copy, when one was made
};

bool CopyRows(PictureInput& input, const std::string& target, RowFile& rows, Failure& failure) {
  std::string why;
  if (!BeginOutput(target, rows.scratch, why, "rows")) {
    failure = Failure{target, "cannot write: " + why};
    return false;
  }
  const RasterLayout& l = input.layout;
  const uint64_t bytes = uint64_t{l.stride} * l.height;
  if (!ReserveFileSpace(rows.scratch.fd, bytes, why)) {
    failure = Failure{target, "cannot write: " + why};
    return false;
  }
  RowGatherer gatherer;
  BeginGatherer(gatherer, rows.scratch.fd, l.stride, l.height, input.bottomUp);
  for (uint32_t y = 0; y < l.height; ++y) {
    if (Interrupted()) return false;
    if (!ReadPictureRow(input, NextRow(gatherer))) {
      failure = Failure{"", input.error};
      return false;
    }
    if (!RowDone(gatherer)) {
      failure = Failure{target, "cannot write: " + gatherer.error};
      return false;
    }
  }
  if (!CloseOutputFile(rows.scratch, why)) {
    failure = Failure{target, "cannot write: " + why};
    return false;
  }
  rows.kernelFile = HostOpenKernelFile(rows.scratch.temporary.c_str());
  if (rows.kernelFile == PlatInvalidHandle()) {
    failure =
        Failure{target, "cannot write: cannot open the temporary file " + rows.scratch.temporary};
    return false;
  }
  rows.bitsOffset = 0;
  return true;
}

bool OpenRowFile(const Conversion& c, Storage storage, PictureInput& input, RowFile& rows,
                 Failure& failure) {
  const BmpLayout& bmp = input.bmp;
  const bool direct = input.format == ImageFormat::kBmp &&
                      bmp.compression == BmpCompression::kNone && !bmp.topDown &&
                      bmp.bitsOffset <= kLargestBitsOffset;
  if (direct) {
    // Read only, never written: a mapping over it natively copies what it
    // reads. The Windows system needs a file open for writing for the
    // plug-in's views, and writes back only pages that changed.
#if defined(_WIN32)
    const bool readOnly = storage != Storage::kMapping;
#else
    const bool readOnly = true;
#endif
    (void)storage;
    rows.kernelFile = readOnly ? HostOpenKernelFileForReading(c.input.c_str())
                               : HostOpenKernelFile(c.input.c_str());
    if (rows.kernelFile != PlatInvalidHandle()) {
      rows.bitsOffset = static_cast<int32_t>(bmp.bitsOffset);
      return true;
    }
  }
  return CopyRows(input, c.output, rows, failure);
}

void CloseRowFile(RowFile& rows) {
  if (rows.kernelFile != nullptr && rows.kernelFile != PlatInvalidHandle()) {
    HostCloseKernelFile(rows.kernelFile);
  }
  rows.kernelFile = nullptr;
  DiscardOutput(rows.scratch);
}

// Every row into memory, bottom-up (--via memory or handle).
bool ReadAllRows(PictureInput& input, uint8_t* rows, Failure& failure) {
  const RasterLayout& l = input.layout;
  for (uint32_t i = 0; i < l.height; ++i) {
    const uint32_t slot = input.bottomUp ? i : l.height - 1 - i;
    if (!ReadPictureRow(input, rows + size_t{slot} * l.stride)) {
      failure = Failure{"", input.error};
      return false;
    }
  }
  return true;
}

// Bytes a PICT picture of the layout's rows takes at its largest: the header
// and end, and each row packed with no run found (a count field and a flag
// byte for every 128 bytes or fewer). The reservation ahead of the save's
// writes; an estimate off either way costs only speed.
uint64_t LargestPictureBytes(const RasterLayout& l) {
  const uint64_t rowBytes = (uint64_t{l.width} * l.bits + 7) / 8;
  constexpr uint64_t kHeaderAndEnd = 4096;
  return kHeaderAndEnd + uint64_t{l.height} * (2 + rowBytes + (rowBytes + 127) / 128);
}

// Reserving costs a call and, for a picture that packs well, placing blocks
// it never uses: below a block of output it does not pay.
constexpr uint64_t kSmallestReservation = kBlockBytes;

// Why the plug-in's writes failed, as far as the system tells: the save
// answers only 0.
std::string SaveFailureReason(int savedErrno) {
#if !defined(_WIN32)
  switch (savedErrno) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
    case EROFS:
      return std::strerror(savedErrno);
    default:
      break;
  }
#else
  (void)savedErrno;
#endif
  return "the plug-in's save failed";
}

// kelSaveHeader, then kelSaveImg or kelSaveDIBImg from the storage chosen.
// `saved` tells whether the plug-in wrote the whole picture.
// Where the rows wait for the plug-in: a memory block by address or by
// handle, or the row file, by handle or through a mapping of it.
struct RowSource {
  void* memory = nullptr;
  PlatMemory block = nullptr;
  RowFile rowFile;
  PlatHandle mapping = nullptr;
  TransferDesc transfer{};
};

bool ByMemory(Storage storage) {
  return storage == Storage::kMemory || storage == Storage::kHandle;
}

// Reads every row into a memory block of the kind asked for.
bool RowsInMemory(Storage storage, PictureInput& input, RowSource& source, Failure& failure) {
  const RasterLayout& l = input.layout;
  const uint32_t rowsBytes = l.stride * l.height;
  uint8_t* rows = nullptr;
  if (storage == Storage::kMemory) {
    source.memory = std::malloc(rowsBytes);
    rows = static_cast<uint8_t*>(source.memory);
  } else {
    source.block = HostMemAlloc(rowsBytes);
    rows = source.block != nullptr ? static_cast<uint8_t*>(HostMemLock(source.block)) : nullptr;
  }
  bool ready = false;
  if (rows == nullptr) {
    failure = Failure{"", "not enough memory for the picture's rows"};
  } else {
    ready = ReadAllRows(input, rows, failure);
    if (source.block != nullptr) HostMemUnlock(source.block);
  }
  TransferDesc& transfer = source.transfer;
  transfer.totalSize = static_cast<int32_t>(rowsBytes);
  transfer.bufferKind =
      storage == Storage::kHandle ? KEL_BUFFER_HANDLE : KEL_BUFFER_ADDRESS_WITH_PROGRESS;
  transfer.buffer = storage == Storage::kHandle ? source.block : source.memory;
  transfer.storageKind = KEL_STORAGE_MEMORY;
  return ready;
}

// Writes the rows into the row file, mapped when asked for.
bool RowsInFile(const Conversion& c, Storage storage, PictureInput& input, RowSource& source,
                Failure& failure) {
  const RasterLayout& l = input.layout;
  TransferDesc& transfer = source.transfer;
  bool ready = OpenRowFile(c, storage, input, source.rowFile, failure);
  if (ready && storage == Storage::kMapping) {
    source.mapping = HostCreateMapping(source.rowFile.kernelFile, 0);
    ready = source.mapping != nullptr;
    if (!ready) failure = Failure{"", "cannot map the file"};
    transfer.storageKind = KEL_STORAGE_MAPPING;
    transfer.storageHandle = source.mapping;
    transfer.granularity = HostMappingGranularity();
  } else {
    transfer.storageKind = KEL_STORAGE_FILE;
    transfer.storageHandle = source.rowFile.kernelFile;
  }
  transfer.totalSize =
      static_cast<int32_t>(static_cast<uint32_t>(source.rowFile.bitsOffset) + l.stride * l.height);
  transfer.bufferKind = KEL_BUFFER_ADDRESS_WITH_PROGRESS;
  transfer.buffer = &placeholder;
  return ready;
}

void ReleaseRowSource(RowSource& source) {
  if (source.mapping != nullptr) HostCloseMapping(source.mapping);
  CloseRowFile(source.rowFile);
  if (source.block != nullptr) HostMemFree(source.block);
  std::free(source.memory);
}

// The pixel save once the header step took the picture, with progress.
bool SaveFromSource(const PluginEntries& e, const Conversion& c, Storage storage, PlatFile file,
                    RowSource& source, int& saveErrno) {
  BeginProgress(c.inputName, c.showProgress);
  e.kelSetWaitingCallback(&WaitingForTransfer);
  errno = 0;
  bool saved = false;
  if (ByMemory(storage)) {
    saved = e.kelSaveImg(file, &source.transfer) == 1;
  } else {
    saved = e.kelSaveDIBImg(file, &source.transfer, source.rowFile.bitsOffset) == 1;
  }
  saveErrno = errno;
  e.kelSetWaitingCallback(nullptr);
  EndProgress();
  return saved;
}

bool SaveRows(const PluginLibrary& plugin, const Conversion& c, PictureInput& input, PlatFile file,
              ImageHeader& header, bool& saved, int& saveErrno, Failure& failure) {
  const PluginEntries& e = plugin.entries;
  const Storage storage = c.storage == Storage::kDefault ? Storage::kFile : c.storage;
  const RasterLayout& l = input.layout;
  saved = false;

  // The rows first, so that a failure to reach them leaves the plug-in with
  // no header step pending.
  RowSource source;
  const bool ready = ByMemory(storage) ? RowsInMemory(storage, input, source, failure)
                                       : RowsInFile(c, storage, input, source, failure);
  bool headed = false;
  if (ready && !Interrupted()) {
    // pctconv reads its output only once the save is done: the plug-in may
    // gather its writes into whole pieces of a quarter megabyte, which the
    // file system takes at about twice the speed of each chunk's rows.
    HostAskWholeWrites(true);
    headed = e.kelSaveHeader(file, &header, 1, 0) == 1;
    if (!headed) {
      failure = Failure{"", "the plug-in cannot save a picture of " + std::to_string(l.width) +
                                " x " + std::to_string(l.height) + " at " + std::to_string(l.bits) +
                                " bits per pixel"};
    }
  }
  if (headed) saved = SaveFromSource(e, c, storage, file, source, saveErrno);
  ReleaseRowSource(source);
  return headed;
}

// The file the plug-in saves into: natively the temporary's own descriptor
// (the platform's files are descriptors there), in the Windows build a
// platform file opened on the temporary. The plug-in's writes go straight
// into it, in whole pieces of a quarter megabyte, so a write that fails (a
// full disk) stops the save at once.
bool OpenSaveFile(const Conversion& c, PendingOutput& output, PlatFile& file, std::string& why) {
  if (!BeginOutput(c.output, output, why)) return false;
#if defined(_WIN32)
  if (!CloseOutputFile(output, why)) return false;
  file = HostOpenFileForWriting(output.temporary.c_str());
  if (file == kPlatNoFile) why = "cannot open the temporary file";
  return file != kPlatNoFile;
#else
  file = output.fd;
  if (file == kPlatNoFile) why = "cannot open the temporary file";
  return file != kPlatNoFile;
#endif
}

// False when the file cannot be closed (natively the output keeps its
// descriptor, closed when the output is committed).
bool CloseSaveFile(PlatFile file) {
#if defined(_WIN32)
  return HostCloseFile(file);
#else
  (void)file;
  return true;
#endif
}

Outcome Encode(const PluginLibrary& plugin, const Conversion& c, PictureInput& input,
               PendingOutput& output, Failure& failure) {
  if (!OpenPictureInput(c.input, input)) {
    failure = Failure{c.inputName, input.error};
    return Outcome::kFailed;
  }
  const RasterLayout& l = input.layout;
  PlatPalette palette = nullptr;
  if (l.bits <= 8) {
    palette = HostCreatePalette(l.palette.data(), static_cast<uint32_t>(l.palette.size()));
    if (palette == nullptr) {
      failure = Failure{c.inputName, "cannot make a palette of its colour table"};
      return Outcome::kFailed;
    }
  }
  ImageHeader header{};
  header.typeCode = TypeCodeFor(l.bits);
  header.width = static_cast<int32_t>(l.width);
  header.height = static_cast<int32_t>(l.height);
  header.rowStride = static_cast<int32_t>(l.stride);
  header.bitsPerPixel = static_cast<int16_t>(l.bits);
  // 0, no resolution in the file, gets the format's default.
  header.xResolution = l.xDpi;
  header.yResolution = l.yDpi;
  header.palette = palette;

  Outcome outcome = Outcome::kFailed;
  std::string why;
  PlatFile file = kPlatNoFile;
  if (!OpenSaveFile(c, output, file, why)) {
    failure = Failure{c.output, "cannot write: " + why};
  } else {
    bool saved = false;
    int saveErrno = 0;
    const uint64_t largest = LargestPictureBytes(l);
    const bool reserved = output.fd != kNoDescriptor && largest >= kSmallestReservation &&
                          ReserveSpaceAhead(output.fd, largest);
    const bool headed = SaveRows(plugin, c, input, file, header, saved, saveErrno, failure);
    if (reserved) ReleaseUnusedSpace(output.fd);
    const bool closed = CloseSaveFile(file);
    if (failure.file.empty()) failure.file = c.inputName;
    if (Interrupted()) {
      outcome = Outcome::kInterrupted;
    } else if (headed && (!saved || !closed)) {
      failure = Failure{c.output, "cannot write: " + SaveFailureReason(saveErrno)};
    } else if (headed) {
      outcome = Outcome::kDone;
    }
  }
  if (palette != nullptr) HostDeletePalette(palette);
  return outcome;
}

}  // namespace

Outcome EncodePicture(const PluginLibrary& plugin, const Conversion& c) {
  if (!ConversionCanStart(plugin, kSaveEntries, c)) return Outcome::kFailed;
  PendingOutput output;
  PictureInput input;
  Failure failure;
  Outcome outcome = Encode(plugin, c, input, output, failure);
  ClosePictureInput(input);
  if (outcome == Outcome::kDone && Interrupted()) outcome = Outcome::kInterrupted;
  if (outcome == Outcome::kDone) {
    std::string why;
    bool skipped = false;
    if (!CommitOutput(output, c.commit, skipped, why)) {
      failure = Failure{c.output, "cannot write: " + why};
      outcome = skipped ? Outcome::kSkipped : Outcome::kFailed;
    }
  }
  // Said of a picture made, not of one that failed.
  if (outcome == Outcome::kDone && input.composited) {
    ReportNote(c.inputName, "its transparency was composited on white");
  }
  DiscardOutput(output);
  if (outcome == Outcome::kFailed) ReportFailure(failure.file, failure.message);
  return outcome;
}
