// pctconv decode: a PICT picture read through the plug-in into a BMP, PNG or
// netpbm file, or into standard output.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/bmp_format.h"
#include "host/commands.h"
#include "host/output_file.h"
#include "host/pict_probe.h"
#include "host/picture_output.h"
#include "host/progress_display.h"
#include "platform/host_platform.h"
#include "plugin/read_report.h"

namespace {

// The plug-in's report of the last reading entry called, taken right after
// the call: the reason a failure gives the user.
uint32_t lastReport = 0;

const char* const kHandleEntries[] = {"kelReadHeader",         "kelReadImg",
                                      "kelReadDIBImg",         "kelReadPalette",
                                      "kelSetWaitingCallback", nullptr};
const char* const kPortionEntries[] = {
    "kelReadHeader", "kelReadPalette",         "kelOpenFile", "kelGetImageInfo",
    "kelCloseFile",  "kelGetImagePortailData", nullptr};

// The transfer entries take storage of kind 1 (a mapping) or 2 (a file) by
// handle, but still want a non-null buffer address.
uint8_t placeholder;

struct Failure {
  std::string file;
  std::string message;
};

Failure WriteFailure(const std::string& path, const std::string& why) {
  return Failure{path, "cannot write: " + why};
}

// Where the picture goes: a temporary beside the target, or standard output.
struct Destination {
  bool toStandardOutput = false;
  PendingOutput pending;
  OutputStream stream;
};

// `background`: the blocks are written by a thread of their own. `unnamed`:
// the output is written through its descriptor alone, so a new target's
// temporary may have no name (see BeginUnnamedOutput).
bool OpenDestination(const Conversion& c, uint64_t expectedBytes, bool background, bool unnamed,
                     Destination& d, std::string& why) {
  d.toStandardOutput = c.output == kStandardStream;
  if (d.toStandardOutput) {
    BeginStream(d.stream, StandardOutputDescriptor(), background);
    return true;
  }
  if (!(unnamed ? BeginUnnamedOutput(c.output, d.pending, why)
                : BeginOutput(c.output, d.pending, why))) {
    return false;
  }
  BeginStream(d.stream, d.pending.fd, background);
  return ReserveFileSpace(d.pending.fd, expectedBytes, why);
}

// Takes the palette's colours and deletes it: palettes the plug-in hands out
// belong to the host.
std::vector<PlatPaletteEntry> TakePalette(KelPalette palette) {
  std::vector<PlatPaletteEntry> entries;
  if (palette == nullptr) return entries;
  const uint32_t count = HostPaletteEntryCount(palette);
  entries.resize(count > 256 ? 256 : count);
  if (!entries.empty()) {
    entries.resize(
        HostGetPaletteEntries(palette, 0, static_cast<uint32_t>(entries.size()), entries.data()));
  }
  HostDeletePalette(palette);
  return entries;
}

bool DescribePicture(int32_t width, int32_t height, int32_t bits, int32_t rowStride, uint32_t xDpi,
                     uint32_t yDpi, std::vector<PlatPaletteEntry> palette, RasterLayout& layout,
                     std::string& error) {
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    error = "the plug-in reported " + std::to_string(bits) + " bits per pixel";
    return false;
  }
  if (width <= 0 || height <= 0) {
    error =
        "the plug-in reported a size of " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  const auto depth = static_cast<uint32_t>(bits);
  const uint64_t stride = DibRowStride(static_cast<uint64_t>(width), depth);
  // The plug-in stores rows at its own stride: storage sized for the BMP's
  // would not hold rows of another.
  if (rowStride >= 0 && stride != static_cast<uint64_t>(rowStride)) {
    error = "the plug-in reported a row stride of " + std::to_string(rowStride) + " bytes, not " +
            std::to_string(stride);
    return false;
  }
  if (depth <= 8 && palette.empty()) {
    error = "the plug-in gave no palette for an indexed picture";
    return false;
  }
  const uint64_t rows = stride * static_cast<uint64_t>(height);
  // Every form of storage the plug-in fills is addressed by signed 32-bit
  // offsets, the BMP's file size field too.
  if (rows + kBmpFileHeaderBytes + kBmpInfoHeaderBytes + 1024 > kBmpLargestFile) {
    error = "too large: the rows take " + std::to_string(rows) + " bytes (at most " +
            std::to_string(kBmpLargestFile) + ")";
    return false;
  }
  layout = RasterLayout{};
  layout.width = static_cast<uint32_t>(width);
  layout.height = static_cast<uint32_t>(height);
  layout.bits = depth;
  layout.stride = static_cast<uint32_t>(stride);
  layout.xDpi = xDpi;
  layout.yDpi = yDpi;
  layout.palette = std::move(palette);
  return true;
}

// Has the plug-in store the rows into memory (--via memory or handle) and
// hands them to the output as one block. `read` tells whether the plug-in
// stored every row.
bool TransferThroughMemory(const PluginLibrary& plugin, PlatFile file, Storage storage,
                           const RasterLayout& layout, PictureOutput& output, bool& read,
                           std::string& why) {
  const PluginEntries& e = plugin.entries;
  const uint32_t rowsBytes = layout.stride * layout.height;
  TransferDesc transfer{};
  transfer.totalSize = static_cast<int32_t>(rowsBytes);
  transfer.storageKind = KEL_STORAGE_MEMORY;
  read = false;
  if (storage == Storage::kMemory) {
    void* rows = std::malloc(rowsBytes);
    if (rows == nullptr) {
      why = "not enough memory for the picture's rows";
      return false;
    }
    transfer.bufferKind = KEL_BUFFER_ADDRESS_WITH_PROGRESS;
    transfer.buffer = rows;
    read = e.kelReadImg(file, &transfer) == 1;
    lastReport = HostReadReport();
    const bool written =
        !read || PutPictureRows(output, static_cast<const uint8_t*>(rows), layout.height);
    std::free(rows);
    if (!written) why = output.error;
    return written;
  }
  const PlatMemory block = HostMemAlloc(rowsBytes);
  if (block == nullptr) {
    why = "not enough memory for the picture's rows";
    return false;
  }
  // A movable block reports progress only when it is large.
  transfer.bufferKind = KEL_BUFFER_HANDLE;
  transfer.buffer = block;
  read = e.kelReadImg(file, &transfer) == 1;
  lastReport = HostReadReport();
  bool written = true;
  if (read) {
    const void* rows = HostMemLock(block);
    written =
        rows != nullptr && PutPictureRows(output, static_cast<const uint8_t*>(rows), layout.height);
    why = rows == nullptr ? "cannot lock the memory block" : output.error;
    if (rows != nullptr) HostMemUnlock(block);
  }
  HostMemFree(block);
  return written;
}

// Has the plug-in write the rows straight into the BMP file behind its
// headers (--via file or mapping).
bool TransferIntoFile(const PluginLibrary& plugin, PlatFile file, Storage storage,
                      const RasterLayout& layout, const PictureOutput& output,
                      const PendingOutput& pending, bool& read, std::string& why) {
  const uint32_t fileBytes = output.headerBytes + layout.stride * layout.height;
  read = false;
  const PlatHandle kernelFile = HostOpenKernelFile(pending.temporary.c_str());
  if (kernelFile == PlatInvalidHandle()) {
    why = "cannot open the temporary file " + pending.temporary;
    return false;
  }
  TransferDesc transfer{};
  PlatHandle mapping = nullptr;
  if (storage == Storage::kMapping) {
    mapping = HostCreateMapping(kernelFile, fileBytes);
    if (mapping == nullptr) {
      HostCloseKernelFile(kernelFile);
      why = "cannot map the file";
      return false;
    }
    transfer.storageKind = KEL_STORAGE_MAPPING;
    transfer.storageHandle = mapping;
    transfer.granularity = HostMappingGranularity();
  } else {
    transfer.storageKind = KEL_STORAGE_FILE;
    transfer.storageHandle = kernelFile;
  }
  transfer.totalSize = static_cast<int32_t>(fileBytes);
  transfer.bufferKind = KEL_BUFFER_ADDRESS_WITH_PROGRESS;
  transfer.buffer = &placeholder;
  read =
      plugin.entries.kelReadDIBImg(file, &transfer, static_cast<int32_t>(output.headerBytes)) == 1;
  lastReport = HostReadReport();
  if (mapping != nullptr) HostCloseMapping(mapping);
  HostCloseKernelFile(kernelFile);
  // The plug-in does not learn of a failed write to the file: a short file
  // tells.
  if (read && FileSize(pending.temporary) != static_cast<long long>(fileBytes)) {
    why = "the file came out short (is the disk full?)";
    return false;
  }
  return true;
}

// kelReadHeader, then kelReadImg or kelReadDIBImg on the same file.
// Opens the picture's file and reads its header; on success the file stays
// open and the plug-in holds the header read's buffers for the pixel read.
bool OpenByHandle(const PluginEntries& e, const Conversion& c, PlatFile& file, RasterLayout& layout,
                  Failure& failure) {
  file = HostOpenFile(c.input.c_str());
  if (file == kPlatNoFile) {
    failure = Failure{c.inputName, "cannot open"};
    return false;
  }
  ImageHeader header{};
  const bool described = e.kelReadHeader(file, &header, 1) == 1;
  lastReport = HostReadReport();
  if (!described) {
    HostCloseFile(file);
    failure = Failure{c.inputName, DescribePictFailure(c.input, PictStage::kHeader, lastReport)};
    return false;
  }
  std::string why;
  std::vector<PlatPaletteEntry> palette =
      TakePalette(header.bitsPerPixel <= 8 ? header.palette : nullptr);
  if (!DescribePicture(header.width, header.height, header.bitsPerPixel, header.rowStride,
                       header.xResolution, header.yResolution, std::move(palette), layout, why)) {
    e.kelReadPalette(file);  // gives back the buffers the header read keeps
    HostCloseFile(file);
    failure = Failure{c.inputName, why};
    return false;
  }
  return true;
}

Outcome DecodeByHandle(const PluginLibrary& plugin, const Conversion& c, Destination& d,
                       Failure& failure) {
  const PluginEntries& e = plugin.entries;
  const Storage storage = c.storage;
  if ((storage == Storage::kFile || storage == Storage::kMapping) &&
      c.outputFormat != ImageFormat::kBmp) {
    failure = Failure{c.output, std::string("--via ") + StorageName(storage) +
                                    " writes BMP files only, not " + FormatName(c.outputFormat)};
    return Outcome::kFailed;
  }
  PlatFile file = kPlatNoFile;
  RasterLayout layout;
  if (!OpenByHandle(e, c, file, layout, failure)) return Outcome::kFailed;
  std::string why;
  PictureOutput output;
  // The file and mapping transfers open the temporary again by its name.
  if (!OpenDestination(c, ExpectedOutputBytes(c.outputFormat, layout), false, false, d, why) ||
      !BeginPictureOutput(output, c.outputFormat, layout, d.stream, !d.toStandardOutput,
                          c.options)) {
    e.kelReadPalette(file);
    HostCloseFile(file);
    failure = WriteFailure(c.output, why.empty() ? output.error : why);
    ReleasePictureOutput(output);
    return Outcome::kFailed;
  }

  BeginProgress(c.inputName, c.showProgress);
  e.kelSetWaitingCallback(&WaitingForTransfer);
  bool read = false;
  bool made = false;
  if (storage == Storage::kMemory || storage == Storage::kHandle) {
    made = TransferThroughMemory(plugin, file, storage, layout, output, read, why);
  } else {
    made = TransferIntoFile(plugin, file, storage, layout, output, d.pending, read, why);
    if (made && read) output.rowsDone = layout.height;
  }
  // A transfer that reported no progress leaves the callback registered.
  e.kelSetWaitingCallback(nullptr);
  EndProgress();
  HostCloseFile(file);

  Outcome outcome = Outcome::kDone;
  if (Interrupted()) {
    outcome = Outcome::kInterrupted;
  } else if (!made) {
    failure = WriteFailure(c.output, why);
    outcome = Outcome::kFailed;
  } else if (!read) {
    failure = Failure{c.inputName, DescribePictFailure(c.input, PictStage::kPixels, lastReport)};
    outcome = Outcome::kFailed;
  } else if (!EndPictureOutput(output)) {
    failure = WriteFailure(c.output, output.error);
    outcome = Outcome::kFailed;
  }
  ReleasePictureOutput(output);
  return outcome;
}

// The reader by name: kelOpenFile, kelGetImageInfo, kelGetImagePortailData a
// block of rows at a time, kelCloseFile. Rows stream from the picture into
// the output, one block held at a time.
// The resolution by a header read by handle, for a plug-in whose
// information by name leaves none.
bool ReadResolution(const PluginEntries& e, const Conversion& c, uint32_t& xDpi, uint32_t& yDpi,
                    Failure& failure) {
  const PlatFile file = HostOpenFile(c.input.c_str());
  if (file == kPlatNoFile) {
    failure = Failure{c.inputName, "cannot open"};
    return false;
  }
  ImageHeader header{};
  const bool described = e.kelReadHeader(file, &header, 0) == 1;
  lastReport = HostReadReport();
  if (described) {
    xDpi = header.xResolution;
    yDpi = header.yResolution;
    e.kelReadPalette(file);
  }
  HostCloseFile(file);
  if (!described) {
    failure = Failure{c.inputName, DescribePictFailure(c.input, PictStage::kHeader, lastReport)};
    return false;
  }
  return true;
}

// Opens the picture by name and reads its information; on success the file
// stays open, and `resolution` is the detail word the information left.
bool InformByName(const PluginEntries& e, const Conversion& c, ImageInfo& info,
                  uint32_t& resolution, Failure& failure) {
  if (e.kelOpenFile(c.input.c_str()) != 1) {
    failure = Failure{c.inputName, "cannot open"};
    return false;
  }
  const bool informed = e.kelGetImageInfo(&info) == 1;
  lastReport = HostReadReport();
  resolution = HostReadDetail();
  if (!informed) {
    e.kelCloseFile();
    failure = Failure{c.inputName, DescribePictFailure(c.input, PictStage::kHeader, lastReport)};
    return false;
  }
  return true;
}

// Opens the picture by name and describes it; on success the file stays
// open for its portions. The information gives the resolution in its detail
// word; where it does not, a header read by handle gives it, so that
// every form writes the same file, and the picture is opened again.
bool OpenByName(const PluginEntries& e, const Conversion& c, bool needsResolution,
                RasterLayout& layout, Failure& failure) {
  ImageInfo info{};
  uint32_t resolution = 0;
  if (!InformByName(e, c, info, resolution, failure)) return false;
  uint32_t xDpi = ResolutionDetailX(resolution);
  uint32_t yDpi = ResolutionDetailY(resolution);
  if (needsResolution && !ResolutionDetailGiven(resolution)) {
    TakePalette(info.bitsPerPixel <= 8 ? info.palette : nullptr);
    e.kelCloseFile();
    if (!ReadResolution(e, c, xDpi, yDpi, failure) ||
        !InformByName(e, c, info, resolution, failure)) {
      return false;
    }
  }
  std::string why;
  std::vector<PlatPaletteEntry> palette =
      TakePalette(info.bitsPerPixel <= 8 ? info.palette : nullptr);
  const auto width = static_cast<int32_t>(info.width);
  const auto height = static_cast<int32_t>(info.height);
  if (!DescribePicture(width, height, info.bitsPerPixel, -1, xDpi, yDpi, std::move(palette), layout,
                       why)) {
    e.kelCloseFile();
    failure = Failure{c.inputName, why};
    return false;
  }
  return true;
}

// Takes the rows portion by portion into `output`, closes the picture and
// ends the output. `read` and `written` say which side stopped first; a
// stop by Ctrl-C leaves both set.
void CopyPortions(const PluginEntries& e, const RasterLayout& layout, PictureOutput& output,
                  bool& read, bool& written) {
  // Blocks of about a megabyte: each goes to a BMP file in one write. A
  // small picture still comes in 16 or so blocks, so that the bar moves and
  // Ctrl-C is seen within it.
  uint32_t rowsPerPortion =
      layout.stride >= kBlockBytes ? 1 : static_cast<uint32_t>(kBlockBytes / layout.stride);
  rowsPerPortion = std::max(1u, std::min(rowsPerPortion, layout.height / 16));
  std::vector<uint8_t> portion(static_cast<size_t>(rowsPerPortion) * layout.stride);
  written = true;
  read = true;
  const auto lastRow = static_cast<int32_t>(layout.height - 1);
  uint32_t done = 0;
  while (written && read && done < layout.height) {
    // No progress from this reader: the host steps its own bar, and Ctrl-C
    // counts between portions.
    if (WaitingForTransfer(0, lastRow, static_cast<int32_t>(done)) != 0) break;
    const uint32_t rows =
        layout.height - done < rowsPerPortion ? layout.height - done : rowsPerPortion;
    read = e.kelGetImagePortailData(portion.data(), static_cast<int32_t>(rows)) == 1;
    lastReport = HostReadReport();
    if (!read) break;
    written = PutPictureBlock(output, portion, rows);
    done += rows;
  }
  // The plug-in lets go of the picture (and its view of the file) while the
  // writing thread still writes the last blocks.
  e.kelCloseFile();
  if (written && read && done == layout.height) {
    WaitingForTransfer(0, lastRow, lastRow);
    written = EndPictureOutput(output);
  }
}

Outcome DecodeByPortions(const PluginLibrary& plugin, const Conversion& c, Destination& d,
                         Failure& failure) {
  const PluginEntries& e = plugin.entries;
  RasterLayout layout;
  // Netpbm files keep no resolution.
  const ImageFormat f = c.outputFormat;
  const bool keepsResolution = f != ImageFormat::kPnm && f != ImageFormat::kPbm &&
                               f != ImageFormat::kPgm && f != ImageFormat::kPpm &&
                               f != ImageFormat::kPam;
  if (!OpenByName(e, c, keepsResolution, layout, failure)) return Outcome::kFailed;
  std::string why;
  PictureOutput output;
  // A writing thread pays only where there is more than one block to write:
  // a small picture's thread would cost more than its one write.
  const bool background = uint64_t{layout.stride} * layout.height > kBlockBytes;
  if (!OpenDestination(c, ExpectedOutputBytes(c.outputFormat, layout), background, true, d, why) ||
      !BeginPictureOutput(output, c.outputFormat, layout, d.stream, !d.toStandardOutput,
                          c.options)) {
    e.kelCloseFile();
    failure = WriteFailure(c.output, why.empty() ? output.error : why);
    ReleasePictureOutput(output);
    return Outcome::kFailed;
  }

  bool read = true;
  bool written = true;
  BeginProgress(c.inputName, c.showProgress);
  CopyPortions(e, layout, output, read, written);
  EndProgress();
  why = output.error;
  ReleasePictureOutput(output);

  if (Interrupted()) return Outcome::kInterrupted;
  if (!written) {
    failure = WriteFailure(c.output, why);
    return Outcome::kFailed;
  }
  if (!read) {
    failure = Failure{c.inputName, DescribePictFailure(c.input, PictStage::kPixels, lastReport)};
    return Outcome::kFailed;
  }
  return Outcome::kDone;
}

}  // namespace

Outcome DecodePicture(const PluginLibrary& plugin, const Conversion& c) {
  const bool byName = c.storage == Storage::kPortions || c.storage == Storage::kDefault;
  if (!ConversionCanStart(plugin, byName ? kPortionEntries : kHandleEntries, c))
    return Outcome::kFailed;

  Destination destination;
  Failure failure;
  Outcome outcome = byName ? DecodeByPortions(plugin, c, destination, failure)
                           : DecodeByHandle(plugin, c, destination, failure);
  if (outcome == Outcome::kDone && Interrupted()) outcome = Outcome::kInterrupted;
  if (outcome == Outcome::kDone && !destination.toStandardOutput) {
    std::string why;
    bool skipped = false;
    if (!CommitOutput(destination.pending, c.commit, skipped, why)) {
      outcome = skipped ? Outcome::kSkipped : Outcome::kFailed;
      failure = WriteFailure(c.output, why);
    }
  }
  DiscardOutput(destination.pending);
  if (outcome == Outcome::kFailed) ReportFailure(failure.file, failure.message);
  return outcome;
}
