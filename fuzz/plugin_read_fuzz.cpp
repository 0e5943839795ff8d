// The plug-in's read path on arbitrary bytes, as a host drives it: the bytes
// become a file; kelReadHeader and kelIsCorrectHeader, then kelReadImg (or
// kelReadDIBImg) into storage sized exactly from the header's rowStride and
// height; then the simple reader by name, in portions. After every call the session holds
// buffers only where it should, and at the end no movable block or palette
// of the platform is left alive.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "fuzz/fuzz_check.h"
#include "kelpct32.h"
#include "platform/host_platform.h"
#include "plugin/session.h"

namespace {

// Storage in memory up to this size; larger pictures go to a file, where
// only the rows actually decoded take room.
constexpr size_t kLargestMemoryStorage = 2u << 20;
// A few bytes can describe a huge picture whose rows all decode (short rows
// are filled up). Past this many bytes of rows a read is stopped, as a host
// may stop it: beyond, the same code only runs again, and slowly.
constexpr size_t kOutputBudget = 1u << 20;
// The simple reader makes one row per call and moves the I/O buffer's kept
// bytes each time: past this many rows its portions only repeat themselves.
constexpr uint32_t kPortionRowBudget = 256;

long ProcessId() {
#if defined(_WIN32)
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(getpid());
#endif
}

const std::string& PicturePath() {
  static const std::string path = [] {
    std::error_code error;
    std::filesystem::path folder = "/dev/shm";
    if (!std::filesystem::is_directory(folder, error)) {
      folder = std::filesystem::temp_directory_path();
    }
    // One file per process: fuzzing workers run side by side.
    return (folder / ("kelpct-fuzz-" + std::to_string(ProcessId()) + ".pct")).string();
  }();
  return path;
}

const std::string& StoragePath() {
  static const std::string path = PicturePath() + ".storage";
  return path;
}

void RemoveFiles() {
  std::remove(PicturePath().c_str());
  std::remove(StoragePath().c_str());
}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

bool HoldsNoBuffer() {
  const PluginSession& s = pluginSession;
  return s.ioHandle == nullptr && s.stateHandle == nullptr && s.paletteHandle == nullptr &&
         s.rowBufferHandle == nullptr && s.lockedHostHandle == nullptr &&
         s.canvasHandle == nullptr && s.canvasScratchHandle == nullptr;
}

// A picture drawn on a canvas is drawn whole before its first row goes
// out, so a host's stop does not shorten it: past these sizes (canvas
// bytes, and the pixels its shapes could cover in all) an input is left
// after its header, since beyond them the same code only runs longer.
constexpr uint64_t kCanvasBudget = 1u << 20;
constexpr uint64_t kDrawingBudget = 1u << 27;

bool CanvasOverBudget() {
  const PluginSession& s = pluginSession;
  if (!s.canvasPicture) return false;
  const PictRenderPlan& plan = s.canvasPlan;
  const uint64_t pixels = static_cast<uint64_t>(plan.width) * static_cast<uint64_t>(plan.height);
  return plan.canvasBytes > kCanvasBudget ||
         uint64_t{plan.drawingOpcodes} * pixels > kDrawingBudget;
}

// Stops a transfer once its progress passes this position; negative: never.
int32_t stopAt = -1;

int32_t KELPCT_CALL Progress(int32_t /*minimum*/, int32_t /*maximum*/, int32_t position) {
  return stopAt >= 0 && position >= stopAt ? 1 : 0;
}

uint32_t PaletteEntries(int16_t bitsPerPixel) {
  return bitsPerPixel == 24 ? 0 : 1u << bitsPerPixel;
}

// Checks and deletes a palette the plug-in handed over.
void TakePalette(KelPalette palette, int16_t bitsPerPixel) {
  if (bitsPerPixel == 24) {
    FUZZ_CHECK(palette == nullptr, "direct colour has no palette");
    return;
  }
  FUZZ_CHECK(palette != nullptr, "bilevel and indexed pictures get a palette");
  FUZZ_CHECK(HostPaletteEntryCount(palette) == PaletteEntries(bitsPerPixel),
             "the palette has an entry for every index");
  FUZZ_CHECK(HostDeletePalette(palette), "the host can delete the palette");
}

uint64_t HashRow(const uint8_t* row, size_t length) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < length; ++i) hash = (hash ^ row[i]) * 1099511628211ull;
  return hash;
}

struct Picture {
  int32_t width;
  int32_t height;
  int32_t stride;
  int16_t bitsPerPixel;
  size_t pixelBytes;  // of one row, without the stride's padding
};

// kelReadHeader and the pixel read. Returns the hashes of the rows, top row
// first, when every row was stored in memory; empty otherwise.
std::vector<uint64_t> ReadByHandle(uint32_t variant, Picture& picture, bool& headerRead,
                                   bool& overBudget) {
  std::vector<uint64_t> rows;
  const PlatFile file = HostOpenFile(PicturePath().c_str());
  FUZZ_CHECK(file != kPlatNoFile, "the picture file opens");
  ImageHeader header{};
  header.palette = nullptr;
  const int32_t read = kelReadHeader(file, &header, (variant & 1) != 0 ? 1 : 0);
  FUZZ_CHECK(read == 0 || read == 1, "kelReadHeader answers 1 or 0");
  headerRead = read == 1;
  // The check before a read makes the read's own decision, and leaves the
  // file where it stood and the session's buffers as they were.
  const int32_t before = HostSeekFile(file, 0, 1);
  FUZZ_CHECK(kelIsCorrectHeader(file) == read, "kelIsCorrectHeader answers as kelReadHeader");
  FUZZ_CHECK(HostSeekFile(file, 0, 1) == before, "kelIsCorrectHeader keeps the file's position");
  if (read == 0) {
    FUZZ_CHECK(HoldsNoBuffer(), "a failed header read holds no buffer");
    HostCloseFile(file);
    return rows;
  }
  const PluginSession& s = pluginSession;
  FUZZ_CHECK(s.ioHandle != nullptr && s.stateHandle != nullptr && s.paletteHandle != nullptr &&
                 s.rowBufferHandle == nullptr,
             "after the header the I/O, state and palette buffers are held, no row buffer");
  FUZZ_CHECK(header.readerTag == 6, "readerTag is 6");
  FUZZ_CHECK(HostSeekFile(file, 0, 1) == 0, "the file stands at offset 0");
  const int16_t bits = header.bitsPerPixel;
  FUZZ_CHECK(bits == 1 || bits == 4 || bits == 8 || bits == 24, "host depth is 1, 4, 8 or 24");
  const int16_t expectedType = bits == 1 ? 0 : bits == 24 ? 1 : bits == 4 ? 2 : 3;
  FUZZ_CHECK(header.typeCode == expectedType, "type code matches the depth");
  FUZZ_CHECK(
      header.width > 0 && header.width <= 0xFFFF && header.height > 0 && header.height <= 0xFFFF,
      "the picture has pixels");
  const auto width = static_cast<uint32_t>(header.width);
  const auto bitsU = static_cast<uint32_t>(bits);
  FUZZ_CHECK(static_cast<uint32_t>(header.rowStride) == (width * bitsU + 31) / 32 * 4,
             "rowStride is the stride of the picture's pixels");
  if ((variant & 1) != 0) {
    TakePalette(header.palette, bits);
  } else {
    FUZZ_CHECK(bits == 24 || header.palette == nullptr, "no palette made when none is asked");
  }
  picture = {header.width, header.height, header.rowStride, bits, (width * bitsU + 7) / 8};
  if (CanvasOverBudget()) {
    overBudget = true;
    HostCloseFile(file);
    // With no file open, a close releases what the header read holds.
    FUZZ_CHECK(kelCloseFile() == 0, "no simple file is open");
    FUZZ_CHECK(HoldsNoBuffer(), "the close releases the header's buffers");
    return rows;
  }

  const int32_t bitsOffset = (variant & 2) != 0 ? 40 : 0;
  const size_t size = static_cast<size_t>(bitsOffset) +
                      static_cast<size_t>(picture.stride) * static_cast<size_t>(picture.height);
  TransferDesc transfer{};
  transfer.totalSize = static_cast<int32_t>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
  std::vector<uint8_t> memory;
  PlatMemory block = nullptr;
  PlatHandle storageFile = PlatInvalidHandle();
  uint8_t notUsed[4] = {};
  const bool inMemory = size <= kLargestMemoryStorage;
  if (size > kOutputBudget) {
    // The host stops the read part way (progress is on for storage this large).
    const size_t budgetRows = kOutputBudget / static_cast<size_t>(picture.stride);
    stopAt = budgetRows < 8 ? 8 : static_cast<int32_t>(budgetRows);
    kelSetWaitingCallback(Progress);
  }
  if (inMemory && (variant & 4) != 0) {
    block = HostMemAlloc(static_cast<uint32_t>(size));
    FUZZ_CHECK(block != nullptr, "the host's block is allocated");
    transfer.bufferKind = 1;
    transfer.buffer = block;
  } else if (inMemory) {
    memory.assign(size, 0xEE);  // exactly the size: a row beyond it is caught
    transfer.bufferKind = (variant & 8) != 0 ? 2 : 0;
    transfer.buffer = memory.data();
  } else {
    FUZZ_CHECK(WriteBytes(StoragePath(), nullptr, 0), "the storage file is made");
    storageFile = HostOpenKernelFile(StoragePath().c_str());
    FUZZ_CHECK(storageFile != PlatInvalidHandle(), "the storage file opens");
    transfer.buffer = notUsed;
    transfer.storageKind = 2;
    transfer.storageHandle = storageFile;
  }

  const int32_t stored =
      bitsOffset != 0 ? kelReadDIBImg(file, &transfer, bitsOffset) : kelReadImg(file, &transfer);
  FUZZ_CHECK(stored == 0 || stored == 1, "the pixel read answers 1 or 0");
  FUZZ_CHECK(HoldsNoBuffer(), "the pixel read ends holding no buffer");
  FUZZ_CHECK(!pluginSession.progress.cancelled, "the pixel read ends with no stop pending");
  HostCloseFile(file);

  const uint8_t* bytes = memory.data();
  if (block != nullptr) {
    FUZZ_CHECK(HostMemLockCount(block) == 0, "the host's block is left unlocked");
    const auto* locked = static_cast<const uint8_t*>(HostMemLock(block));
    memory.assign(locked, locked + size);
    HostMemUnlock(block);
    HostMemFree(block);
    bytes = memory.data();
  }
  if (storageFile != PlatInvalidHandle()) {
    FUZZ_CHECK(HostCloseKernelFile(storageFile), "the storage file closes");
  }
  if (stored == 1 && inMemory) {
    for (int32_t y = picture.height - 1; y >= 0; --y) {
      const uint8_t* row =
          bytes + bitsOffset + static_cast<size_t>(picture.stride) * static_cast<size_t>(y);
      rows.push_back(HashRow(row, picture.pixelBytes));
    }
  }
  return rows;
}

// The simple reader over the same file, `portion` rows at a time; without
// `viewRows` the rows are read from the file, as for a file too large to be
// kept in view. Returns the hashes of the rows of every portion read whole,
// top row first.
std::vector<uint64_t> ReadByName(uint32_t portion, bool viewRows, bool headerRead,
                                 const Picture& picture) {
  std::vector<uint64_t> rows;
  FUZZ_CHECK(kelOpenFile(PicturePath().c_str()) == 1, "the simple reader opens the file");
  ImageInfo info{};
  const int32_t described = kelGetImageInfo(&info);
  FUZZ_CHECK(described == (headerRead ? 1 : 0), "both paths agree on the header");
  if (described == 1) {
    FUZZ_CHECK(info.width == static_cast<uint32_t>(picture.width) &&
                   info.height == static_cast<uint32_t>(picture.height) &&
                   info.bitsPerPixel == picture.bitsPerPixel && info.alwaysOne == 1 &&
                   info.alwaysZero == 0,
               "the information matches the header");
    TakePalette(info.palette, picture.bitsPerPixel);
    if (!viewRows) PlatCloseFileView(&pluginSession.simpleView);
    const auto stride = static_cast<size_t>(picture.stride);
    std::vector<uint8_t> block(stride * portion);
    uint32_t done = 0;
    const auto height = static_cast<uint32_t>(picture.height);
    for (uint32_t calls = 0;; ++calls) {
      FUZZ_CHECK(calls <= height / portion + 1, "the portions end");
      if (done == height) break;
      // The host has enough.
      if (done >= kPortionRowBudget || static_cast<size_t>(done) * stride > kOutputBudget) break;
      const uint32_t n = height - done < portion ? height - done : portion;
      if (kelGetImagePortailData(block.data(), static_cast<int32_t>(n)) != 1) break;
      // A portion is a small bottom-up bitmap: its top row is in the last slot.
      for (uint32_t slot = n; slot-- > 0;) {
        rows.push_back(HashRow(block.data() + stride * slot, picture.pixelBytes));
      }
      done += n;
    }
  } else {
    FUZZ_CHECK(HoldsNoBuffer(), "a failed information read holds no buffer");
  }
  FUZZ_CHECK(kelCloseFile() != 0, "the file closes");
  // With no file open, closing releases what the reading still held.
  FUZZ_CHECK(kelCloseFile() == 0, "a second close has no file to close");
  FUZZ_CHECK(HoldsNoBuffer(), "the closed reader holds no buffer");
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The paths first, so that they outlive the handler that removes the files.
  static const bool cleanUp =
      !PicturePath().empty() && !StoragePath().empty() && std::atexit(RemoveFiles) == 0;
  (void)cleanUp;
  FUZZ_CHECK(WriteBytes(PicturePath(), data, size), "the picture file is written");
  const int64_t blocksBefore = HostLiveMemoryBlocks();
  const int64_t palettesBefore = HostLivePalettes();

  // How the host reads is taken from a hash of the bytes, so that plain
  // pictures in the corpus try every way.
  const auto variant = static_cast<uint32_t>(HashRow(data, size) >> 40);
  stopAt = (variant & 0x30) == 0x30 ? static_cast<int32_t>((variant >> 8) & 63) : -1;
  kelSetWaitingCallback((variant & 0x10) != 0 ? Progress : nullptr);

  Picture picture{};
  bool headerRead = false;
  bool overBudget = false;
  const std::vector<uint64_t> byHandle = ReadByHandle(variant, picture, headerRead, overBudget);
  const std::vector<uint64_t> byName =
      overBudget ? std::vector<uint64_t>{}
                 : ReadByName(1 + (variant >> 16) % 7, (variant & 0x40) == 0, headerRead, picture);
  // Every row the simple reader handed over is the row the pixel read stored.
  if (!byHandle.empty()) {
    FUZZ_CHECK(byName.size() <= byHandle.size() &&
                   std::equal(byName.begin(), byName.end(), byHandle.begin()),
               "both paths store the same rows");
  }

  kelSetWaitingCallback(nullptr);
  HostClearMessages();
  if (blocksBefore >= 0) {
    FUZZ_CHECK(HostLiveMemoryBlocks() == blocksBefore, "no movable block is left allocated");
  }
  if (palettesBefore >= 0) {
    FUZZ_CHECK(HostLivePalettes() == palettesBefore, "every palette made went to the host");
  }
  return 0;
}
