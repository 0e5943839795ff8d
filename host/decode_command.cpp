// pctconv decode: a PICT picture read through the plug-in into a BMP file.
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

const char* const kHandleEntries[] = {"kelReadHeader",         "kelReadImg",
                                      "kelReadDIBImg",         "kelReadPalette",
                                      "kelSetWaitingCallback", nullptr};
const char* const kPortionEntries[] = {
    "kelReadHeader", "kelReadPalette",         "kelOpenFile", "kelGetImageInfo",
    "kelCloseFile",  "kelGetImagePortailData", nullptr};

// The transfer entries take storage of kind 1 (a mapping) or 2 (a file) by
// handle, but still want a non-null buffer address.
uint8_t placeholder;

constexpr uint16_t kBufferHandle = 1;  // buffer is a movable memory block
// An address that also has the plug-in report progress whatever the size,
// so that Ctrl-C reaches every transfer through the callback.
constexpr uint16_t kBufferAddressWithProgress = 2;
constexpr uint32_t kStorageMemory = 0;
constexpr uint32_t kStorageMapping = 1;
constexpr uint32_t kStorageFile = 2;

// The bytes the reader by name is asked for at a time.
constexpr uint32_t kPortionBytes = 64 * 1024;

struct Failure {
  std::string file;
  std::string message;
};

// The picture as the BMP will hold it.
struct BmpPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bits = 0;
  uint32_t stride = 0;
  uint32_t xDpi = 0;
  uint32_t yDpi = 0;
  std::vector<PlatPaletteEntry> palette;
  std::vector<uint8_t> headerBytes;  // file header, info header, colour table
  uint32_t rowsBytes = 0;
  uint32_t fileBytes = 0;
};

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

bool DescribeBmp(int32_t width, int32_t height, int32_t bits, int32_t rowStride, uint32_t xDpi,
                 uint32_t yDpi, std::vector<PlatPaletteEntry> palette, BmpPicture& picture,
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
  const uint64_t stride = BmpRowStride(static_cast<uint64_t>(width), depth);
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
  picture = BmpPicture{};
  picture.width = static_cast<uint32_t>(width);
  picture.height = static_cast<uint32_t>(height);
  picture.bits = depth;
  picture.stride = static_cast<uint32_t>(stride);
  picture.xDpi = xDpi;
  picture.yDpi = yDpi;
  picture.palette = std::move(palette);
  picture.headerBytes =
      BmpHeaderBytes(picture.width, picture.height, depth, xDpi, yDpi, picture.palette);
  const uint64_t rows = stride * picture.height;
  const uint64_t file = picture.headerBytes.size() + rows;
  if (file > kBmpLargestFile) {
    error = "too large: the BMP would take " + std::to_string(file) + " bytes (at most " +
            std::to_string(kBmpLargestFile) + ")";
    return false;
  }
  picture.rowsBytes = static_cast<uint32_t>(rows);
  picture.fileBytes = static_cast<uint32_t>(file);
  return true;
}

bool WriteBytes(std::FILE* file, const void* bytes, size_t count) {
  return count == 0 || std::fwrite(bytes, 1, count, file) == count;
}

// Writes the BMP headers, and the rows when given, as the whole file.
bool WriteBmp(const std::string& path, const BmpPicture& picture, const void* rows,
              std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = SystemError();
    return false;
  }
  bool written = WriteBytes(file, picture.headerBytes.data(), picture.headerBytes.size());
  if (written && rows != nullptr) written = WriteBytes(file, rows, picture.rowsBytes);
  if (!written) error = SystemError();
  if (std::fclose(file) != 0 && written) {
    error = SystemError();
    written = false;
  }
  return written;
}

Failure WriteFailure(const std::string& path, const std::string& why) {
  return Failure{path, "cannot write: " + why};
}

// Has the plug-in store the rows of the picture whose header it has just
// read. False with `failure` set when the output could not be made; `read`
// tells whether the plug-in stored every row.
bool TransferRows(const PluginLibrary& plugin, PlatFile file, Storage storage,
                  const BmpPicture& picture, const PendingOutput& output, bool& read,
                  Failure& failure) {
  const PluginEntries& e = plugin.entries;
  const auto bitsOffset = static_cast<int32_t>(picture.headerBytes.size());
  TransferDesc transfer{};
  std::string why;
  read = false;

  if (storage == Storage::kMemory) {
    void* rows = std::malloc(picture.rowsBytes);
    if (rows == nullptr) {
      failure = Failure{output.target, "not enough memory for the picture's rows"};
      return false;
    }
    transfer.totalSize = static_cast<int32_t>(picture.rowsBytes);
    transfer.bufferKind = kBufferAddressWithProgress;
    transfer.buffer = rows;
    transfer.storageKind = kStorageMemory;
    read = e.readImg(file, &transfer) == 1;
    const bool written = !read || WriteBmp(output.temporary, picture, rows, why);
    std::free(rows);
    if (!written) failure = WriteFailure(output.target, why);
    return written;
  }

  if (storage == Storage::kHandle) {
    const PlatMemory block = HostMemAlloc(picture.rowsBytes);
    if (block == nullptr) {
      failure = Failure{output.target, "not enough memory for the picture's rows"};
      return false;
    }
    // A movable block reports progress only when it is large.
    transfer.totalSize = static_cast<int32_t>(picture.rowsBytes);
    transfer.bufferKind = kBufferHandle;
    transfer.buffer = block;
    transfer.storageKind = kStorageMemory;
    read = e.readImg(file, &transfer) == 1;
    bool written = true;
    if (read) {
      const void* rows = HostMemLock(block);
      written = rows != nullptr && WriteBmp(output.temporary, picture, rows, why);
      if (rows == nullptr) why = "cannot lock the memory block";
      if (rows != nullptr) HostMemUnlock(block);
    }
    HostMemFree(block);
    if (!written) failure = WriteFailure(output.target, why);
    return written;
  }

  // The rows go straight into the output file, behind the headers written
  // first: through views of a mapping or through the file handle.
  if (!WriteBmp(output.temporary, picture, nullptr, why)) {
    failure = WriteFailure(output.target, why);
    return false;
  }
  const PlatHandle kernelFile = HostOpenKernelFile(output.temporary.c_str());
  if (kernelFile == PlatInvalidHandle()) {
    failure = WriteFailure(output.target, "cannot open the temporary file " + output.temporary);
    return false;
  }
  PlatHandle mapping = nullptr;
  if (storage == Storage::kMapping) {
    mapping = HostCreateMapping(kernelFile, picture.fileBytes);
    if (mapping == nullptr) {
      HostCloseKernelFile(kernelFile);
      failure = WriteFailure(output.target, "cannot map the file");
      return false;
    }
    transfer.storageKind = kStorageMapping;
    transfer.storageHandle = mapping;
    transfer.granularity = HostMappingGranularity();
  } else {
    transfer.storageKind = kStorageFile;
    transfer.storageHandle = kernelFile;
  }
  transfer.totalSize = static_cast<int32_t>(picture.fileBytes);
  transfer.bufferKind = kBufferAddressWithProgress;
  transfer.buffer = &placeholder;
  read = e.readDIBImg(file, &transfer, bitsOffset) == 1;
  if (mapping != nullptr) HostCloseMapping(mapping);
  HostCloseKernelFile(kernelFile);
  // The plug-in does not learn of a failed write to the file: a short file
  // tells.
  if (read && FileSize(output.temporary) != static_cast<long long>(picture.fileBytes)) {
    failure = WriteFailure(output.target, "the file came out short (is the disk full?)");
    return false;
  }
  return true;
}

// kelReadHeader, then kelReadImg or kelReadDIBImg on the same file.
Outcome DecodeByHandle(const PluginLibrary& plugin, const Conversion& c, PendingOutput& output,
                       Failure& failure) {
  const PluginEntries& e = plugin.entries;
  const PlatFile file = HostOpenFile(c.input.c_str());
  if (file == kPlatNoFile) {
    failure = Failure{c.input, "cannot open"};
    return Outcome::kFailed;
  }
  ImageHeader header{};
  if (e.readHeader(file, &header, 1) != 1) {
    HostCloseFile(file);
    failure = Failure{c.input, DescribePictFailure(c.input, PictStage::kHeader)};
    return Outcome::kFailed;
  }
  BmpPicture picture;
  std::string why;
  std::vector<PlatPaletteEntry> palette =
      TakePalette(header.bitsPerPixel <= 8 ? header.palette : nullptr);
  if (!DescribeBmp(header.width, header.height, header.bitsPerPixel, header.rowStride,
                   header.xResolution, header.yResolution, std::move(palette), picture, why)) {
    e.readPalette(file);  // gives back the buffers the header read keeps
    HostCloseFile(file);
    failure = Failure{c.input, why};
    return Outcome::kFailed;
  }
  if (!BeginOutput(c.output, output, why)) {
    e.readPalette(file);
    HostCloseFile(file);
    failure = WriteFailure(c.output, why);
    return Outcome::kFailed;
  }

  BeginProgress(c.input, c.showProgress);
  e.setWaitingCallback(&WaitingForTransfer);
  const Storage storage = c.storage == Storage::kDefault ? Storage::kFile : c.storage;
  bool read = false;
  const bool made = TransferRows(plugin, file, storage, picture, output, read, failure);
  // A transfer that reported no progress leaves the callback registered.
  e.setWaitingCallback(nullptr);
  EndProgress();
  HostCloseFile(file);

  if (Interrupted()) return Outcome::kInterrupted;
  if (!made) return Outcome::kFailed;
  if (!read) {
    failure = Failure{c.input, DescribePictFailure(c.input, PictStage::kPixels)};
    return Outcome::kFailed;
  }
  return Outcome::kDone;
}

// The reader by name: kelOpenFile, kelGetImageInfo, kelGetImagePortailData a
// few rows at a time, kelCloseFile.
Outcome DecodeByPortions(const PluginLibrary& plugin, const Conversion& c, PendingOutput& output,
                         Failure& failure) {
  const PluginEntries& e = plugin.entries;
  // The picture's information by name has no resolution: a header read by
  // handle gives it, so that every form writes the same BMP.
  uint32_t xDpi = 0;
  uint32_t yDpi = 0;
  const PlatFile file = HostOpenFile(c.input.c_str());
  if (file == kPlatNoFile) {
    failure = Failure{c.input, "cannot open"};
    return Outcome::kFailed;
  }
  ImageHeader header{};
  const bool described = e.readHeader(file, &header, 0) == 1;
  if (described) {
    xDpi = header.xResolution;
    yDpi = header.yResolution;
    e.readPalette(file);
  }
  HostCloseFile(file);
  if (!described) {
    failure = Failure{c.input, DescribePictFailure(c.input, PictStage::kHeader)};
    return Outcome::kFailed;
  }

  if (e.openFile(c.input.c_str()) != 1) {
    failure = Failure{c.input, "cannot open"};
    return Outcome::kFailed;
  }
  ImageInfo info{};
  if (e.getImageInfo(&info) != 1) {
    e.closeFile();
    failure = Failure{c.input, DescribePictFailure(c.input, PictStage::kHeader)};
    return Outcome::kFailed;
  }
  BmpPicture picture;
  std::string why;
  std::vector<PlatPaletteEntry> palette =
      TakePalette(info.bitsPerPixel <= 8 ? info.palette : nullptr);
  const auto width = static_cast<int32_t>(info.width);
  const auto height = static_cast<int32_t>(info.height);
  if (!DescribeBmp(width, height, info.bitsPerPixel, -1, xDpi, yDpi, std::move(palette), picture,
                   why)) {
    e.closeFile();
    failure = Failure{c.input, why};
    return Outcome::kFailed;
  }
  if (!BeginOutput(c.output, output, why)) {
    e.closeFile();
    failure = WriteFailure(c.output, why);
    return Outcome::kFailed;
  }

  const uint32_t rowsPerPortion =
      picture.stride >= kPortionBytes ? 1 : kPortionBytes / picture.stride;
  std::vector<uint8_t> portion(static_cast<size_t>(rowsPerPortion) * picture.stride);
  std::FILE* out = std::fopen(output.temporary.c_str(), "wb");
  bool written =
      out != nullptr && WriteBytes(out, picture.headerBytes.data(), picture.headerBytes.size());
  bool read = true;
  BeginProgress(c.input, c.showProgress);
  const auto lastRow = static_cast<int32_t>(picture.height - 1);
  uint32_t done = 0;
  while (written && read && done < picture.height) {
    // No progress from this reader: the host steps its own bar, and Ctrl-C
    // counts between portions.
    if (WaitingForTransfer(0, lastRow, static_cast<int32_t>(done)) != 0) break;
    const uint32_t rows =
        picture.height - done < rowsPerPortion ? picture.height - done : rowsPerPortion;
    read = e.getImagePortailData(portion.data(), static_cast<int32_t>(rows)) == 1;
    if (!read) break;
    // A portion is a small bottom-up bitmap of the picture's next rows: its
    // place in the file is below the rows already read.
    const uint64_t offset =
        picture.headerBytes.size() + uint64_t{picture.stride} * (picture.height - done - rows);
    written = std::fseek(out, static_cast<long>(offset), SEEK_SET) == 0 &&
              WriteBytes(out, portion.data(), size_t{rows} * picture.stride);
    done += rows;
  }
  if (!written) why = SystemError();
  if (out != nullptr && std::fclose(out) != 0 && written) {
    why = SystemError();
    written = false;
  }
  if (out == nullptr) why = SystemError();
  if (done == picture.height) WaitingForTransfer(0, lastRow, lastRow);
  EndProgress();
  e.closeFile();

  if (Interrupted()) return Outcome::kInterrupted;
  if (!written) {
    failure = WriteFailure(c.output, why);
    return Outcome::kFailed;
  }
  if (!read) {
    failure = Failure{c.input, DescribePictFailure(c.input, PictStage::kPixels)};
    return Outcome::kFailed;
  }
  return Outcome::kDone;
}

}  // namespace

Outcome DecodePicture(const PluginLibrary& plugin, const Conversion& c) {
  const bool byName = c.storage == Storage::kPortions;
  if (!ConversionCanStart(plugin, byName ? kPortionEntries : kHandleEntries, c))
    return Outcome::kFailed;

  PendingOutput output;
  Failure failure;
  Outcome outcome = byName ? DecodeByPortions(plugin, c, output, failure)
                           : DecodeByHandle(plugin, c, output, failure);
  if (outcome == Outcome::kDone && Interrupted()) outcome = Outcome::kInterrupted;
  if (outcome == Outcome::kDone) {
    std::string why;
    if (!CommitOutput(output, why)) {
      failure = WriteFailure(c.output, why);
      outcome = Outcome::kFailed;
    }
  }
  DiscardOutput(output);
  if (outcome == Outcome::kFailed) ReportFailure(failure.file, failure.message);
  return outcome;
}
