// The plug-in's own paths as a host drives them, through the built library:
// kelReadHeader and kelReadImg from a PICT file into a movable memory block
// and into a file mapping.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/bench_common.h"
#include "kelpct32.h"
#include "platform/host_platform.h"

namespace {

// A folder of its own for the run's files, removed with everything in it
// when the program ends.
class TempFolder {
 public:
  TempFolder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::string pattern = (error ? std::string("/tmp") : base.string()) + "/kelpct-bench-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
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
}
