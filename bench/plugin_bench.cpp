// The plug-in's own paths as a host drives them, through the built library:
// kelReadHeader and kelReadImg from a PICT file into a movable memory block
// and into a file mapping, and kelSaveHeader and kelSaveImg from a movable
// memory block into a PICT file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/bench_common.h"
#include "kelpct32.h"
#include "pict/common/codec_block.h"
#include "platform/host_platform.h"

namespace {

// A folder of its own for the run's files, removed with everything in it
// when the program ends.
class TempFolder {
 public:
  TempFolder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return;
    // A name no other run holds: create_directory says whether it made it.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path folder =
          base / ("kelpct-bench-" + std::to_string(stamp) + "-" + std::to_string(attempt));
      if (std::filesystem::create_directory(folder, error)) {
        path_ = folder.string();
        return;
      }
    }
  }
  ~TempFolder() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TempFolder& RunFolder() {
  static TempFolder folder;
  return folder;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// The picture as a file in the run's folder; empty when it cannot be made.
const std::string& CachedPictPath(BenchKind kind, BenchContent content) {
  static std::map<std::pair<BenchKind, BenchContent>, std::string> paths;
  std::string& path = paths[{kind, content}];
  if (!path.empty() || RunFolder().path().empty()) return path;
  const std::vector<uint8_t>& bytes = CachedPictFile(kind, content);
  const std::string candidate =
      RunFolder().path() + "/" + KindName(kind) + "-" + ContentName(content) + ".pct";
  if (!bytes.empty() && WriteWholeFile(candidate, bytes)) path = candidate;
  return path;
}

int32_t KELPCT_CALL GoOn(int32_t, int32_t, int32_t) {
  return 0;
}

}  // namespace

enum class ReadStorage { kMemoryBlock, kMapping };

// The host's storage for one picture: a movable block, or a kernel file of
// the picture's size with a mapping over it.
struct ReadTarget {
  ReadStorage storage = ReadStorage::kMemoryBlock;
  uint32_t size = 0;
  PlatMemory block = nullptr;
  std::string mappedPath;
  PlatHandle file = PlatInvalidHandle();
  PlatHandle mapping = nullptr;
  uint8_t notUsed[4] = {};

  ~ReadTarget() {
    if (block != nullptr) HostMemFree(block);
    if (mapping != nullptr) HostCloseMapping(mapping);
    if (file != PlatInvalidHandle()) HostCloseKernelFile(file);
    if (!mappedPath.empty()) std::remove(mappedPath.c_str());
  }

  bool Create(ReadStorage kind, uint32_t bytes, const std::string& name) {
    storage = kind;
    size = bytes;
    if (kind == ReadStorage::kMemoryBlock) {
      block = HostMemAlloc(bytes);
      return block != nullptr;
    }
    mappedPath = RunFolder().path() + "/" + name + ".rows";
    file = HostCreateKernelFile(mappedPath.c_str());
    if (file == PlatInvalidHandle()) return false;
    mapping = HostCreateMapping(file, bytes);
    return mapping != nullptr;
  }

  TransferDesc Transfer() {
    TransferDesc transfer{};
    transfer.totalSize = static_cast<int32_t>(size);
    if (storage == ReadStorage::kMemoryBlock) {
      transfer.bufferKind = 1;
      transfer.buffer = block;
    } else {
      transfer.buffer = notUsed;  // must not be null, though nothing goes there
      transfer.storageKind = 1;
      transfer.storageHandle = mapping;
      transfer.granularity = HostMappingGranularity();
    }
    return transfer;
  }
};

namespace {

// kelReadHeader, then kelReadImg into the target, with a progress callback
// registered as a host has it. Returns false on any failure.
bool ReadOnce(const std::string& path, ReadTarget* target, ImageHeader* header) {
  const PlatFile file = HostOpenFile(path.c_str());
  if (file == kPlatNoFile) return false;
  *header = ImageHeader{};
  bool ok = kelReadHeader(file, header, 0) == 1;
  if (ok && target != nullptr) {
    TransferDesc transfer = target->Transfer();
    kelSetWaitingCallback(&GoOn);
    ok = kelReadImg(file, &transfer) == 1;
  }
  HostCloseFile(file);
  return ok;
}

void Read(benchmark::State& state, ReadStorage storage, BenchKind kind, BenchContent content) {
  const std::string& path = CachedPictPath(kind, content);
  ImageHeader header{};
  if (path.empty() || !ReadOnce(path, nullptr, &header)) {
    state.SkipWithError("the picture's header does not read");
    return;
  }
  const uint64_t bytes =
      static_cast<uint64_t>(header.rowStride) * static_cast<uint64_t>(header.height);
  ReadTarget target;
  if (bytes > UINT32_MAX ||
      !target.Create(storage, static_cast<uint32_t>(bytes),
                     std::string(KindName(kind)) + "-" + ContentName(content))) {
    state.SkipWithError("no storage for the rows");
    return;
  }
  MemcpyCeiling ceiling(static_cast<size_t>(bytes));
  for (auto _ : state) {
    if (!ceiling.Measure(state, [&] { return ReadOnce(path, &target, &header); })) {
      state.SkipWithError("a read failed");
      return;
    }
  }
  ceiling.Report(state);
}

// A host's bitmap of the image: rows bottom-up, strides of whole 32-bit
// words, in a movable block, with its palette for bilevel and indexed kinds.
struct SaveSource {
  ImageHeader header{};
  PlatMemory block = nullptr;
  uint32_t size = 0;

  ~SaveSource() {
    if (block != nullptr) HostMemFree(block);
    if (header.palette != nullptr) HostDeletePalette(header.palette);
  }

  bool Create(const HostImage& image) {
    const uint32_t bits = image.colourClass == kPictClassDirect ? 24
                          : image.colourClass == kPictClassBilevel
                              ? 1
                              : static_cast<uint32_t>(image.bitsPerPixel);
    const uint32_t stride = (image.width * bits + 31) / 32 * 4;
    size = stride * image.height;
    block = HostMemAlloc(size);
    auto* bytes = static_cast<uint8_t*>(block != nullptr ? HostMemLock(block) : nullptr);
    if (bytes == nullptr) return false;
    std::memset(bytes, 0, size);
    for (uint32_t y = 0; y < image.height; ++y) {
      std::memcpy(bytes + static_cast<size_t>(stride) * (image.height - 1 - y),
                  image.rows.data() + static_cast<size_t>(image.rowBytes) * y, image.rowBytes);
    }
    HostMemUnlock(block);
    header.width = image.width;
    header.height = image.height;
    header.rowStride = static_cast<int32_t>(stride);
    header.bitsPerPixel = static_cast<int16_t>(bits);
    header.xResolution = 72;
    header.yResolution = 72;
    if (bits != 24) {
      std::vector<PlatPaletteEntry> entries(1u << bits);
      for (size_t i = 0; i < entries.size(); ++i) {
        entries[i] = {image.palette[3 * i], image.palette[3 * i + 1], image.palette[3 * i + 2], 0};
      }
      header.palette = HostCreatePalette(entries.data(), static_cast<uint32_t>(entries.size()));
      if (header.palette == nullptr) return false;
    }
    return true;
  }
};

// kelSaveHeader with the palette, then kelSaveImg from the movable block,
// into a new file at `path`. Returns false on any failure.
bool SaveOnce(const std::string& path, SaveSource& source) {
  const PlatFile file = HostCreateFile(path.c_str());
  if (file == kPlatNoFile) return false;
  TransferDesc transfer{};
  transfer.totalSize = static_cast<int32_t>(source.size);
  transfer.bufferKind = 1;
  transfer.buffer = source.block;
  kelSetWaitingCallback(&GoOn);
  const bool ok =
      kelSaveHeader(file, &source.header, 1, 0) == 1 && kelSaveImg(file, &transfer) == 1;
  kelSetWaitingCallback(nullptr);
  return HostCloseFile(file) && ok;
}

void Save(benchmark::State& state, BenchKind kind, BenchContent content) {
  const HostImage& image = CachedHostImage(kind, content);
  SaveSource source;
  const std::string path =
      RunFolder().path() + "/saved-" + KindName(kind) + "-" + ContentName(content) + ".pct";
  if (RunFolder().path().empty() || !source.Create(image) || !SaveOnce(path, source)) {
    state.SkipWithError("the image does not save");
    return;
  }
  MemcpyCeiling ceiling(image.rows.size());
  for (auto _ : state) {
    if (!ceiling.Measure(state, [&] { return SaveOnce(path, source); })) {
      state.SkipWithError("a save failed");
      return;
    }
  }
  ceiling.Report(state);
  std::remove(path.c_str());
}

}  // namespace

// A host's read of each picture in turn (written to files of the run's
// folder), into a movable block of its rows as kelReadHeader describes them.
bool PluginReadsSideBySide::Prepare(const std::vector<std::vector<uint8_t>>& files) {
  if (RunFolder().path().empty()) return false;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string path = RunFolder().path() + "/side-by-side-" + std::to_string(i) + ".pct";
    if (!WriteWholeFile(path, files[i])) return false;
    ImageHeader header{};
    if (!ReadOnce(path, nullptr, &header)) return false;
    const uint64_t bytes =
        static_cast<uint64_t>(header.rowStride) * static_cast<uint64_t>(header.height);
    auto target = std::make_unique<ReadTarget>();
    if (bytes > UINT32_MAX ||
        !target->Create(ReadStorage::kMemoryBlock, static_cast<uint32_t>(bytes), "")) {
      return false;
    }
    paths_.push_back(path);
    targets_.push_back(std::move(target));
    bytes_.push_back(bytes);
  }
  return true;
}

PluginReadsSideBySide::PluginReadsSideBySide() = default;

PluginReadsSideBySide::~PluginReadsSideBySide() {
  for (const std::string& path : paths_) std::remove(path.c_str());
}

bool PluginReadsSideBySide::Read(size_t which) {
  ImageHeader header{};
  return ReadOnce(paths_[which], targets_[which].get(), &header);
}

uint64_t PluginReadsSideBySide::RowBytes(size_t which) const {
  return bytes_[which];
}

namespace {

const BenchKind kKinds[] = {BenchKind::kBilevel, BenchKind::kIndexed4, BenchKind::kIndexed8,
                            BenchKind::kDirect24, BenchKind::kDirect16};
const BenchContent kContents[] = {BenchContent::kPhoto, BenchContent::kFlat};

}  // namespace

void RegisterPluginBenchmarks() {
  const std::pair<ReadStorage, const char*> storages[] = {{ReadStorage::kMemoryBlock, "memory"},
                                                          {ReadStorage::kMapping, "mapping"}};
  for (const auto& [storage, storageName] : storages) {
    for (const BenchKind kind : kKinds) {
      for (const BenchContent content : kContents) {
        const std::string name =
            std::string("read/") + storageName + "/" + KindName(kind) + "/" + ContentName(content);
        benchmark::RegisterBenchmark(name.c_str(), Read, storage, kind, content)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
  for (const BenchKind kind : kKinds) {
    if (!EncoderWrites(kind)) continue;
    for (const BenchContent content : kContents) {
      const std::string name =
          std::string("save/memory/") + KindName(kind) + "/" + ContentName(content);
      benchmark::RegisterBenchmark(name.c_str(), Save, kind, content)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}
