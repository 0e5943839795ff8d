#pragma once
// Files as pctconv's own outputs and inputs use them: descriptors, writes at
// an offset, and a stream that gathers small writes into large blocks. The
// C runtime's descriptors in the Windows build, the system's natively.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kNoDescriptor = -1;

// Blocks of about this size are what the disk and the kernel take fastest;
// each output and input holds one, so the program's memory stays small.
constexpr size_t kBlockBytes = 1024 * 1024;

// Opens for reading; kNoDescriptor with `error` set on failure.
int OpenForReading(const std::string& path, std::string& error);
void CloseDescriptor(int fd);

// Reads up to `count` bytes; answers the number read, or -1 with `error` set.
long long ReadSome(int fd, void* bytes, size_t count, std::string& error);
// Writes all of `bytes` at the descriptor's position, or at `offset`.
bool WriteAll(int fd, const void* bytes, size_t count, std::string& error);
bool WriteAllAt(int fd, uint64_t offset, const void* bytes, size_t count, std::string& error);

// Has the file system set aside `bytes` for the file, so that the blocks are
// placed at once and a full disk shows before the first row; where the file
// system cannot (or would write zeros to do it), nothing happens. False only
// when the disk has no room, with `error` set.
bool ReserveFileSpace(int fd, uint64_t bytes, std::string& error);

// For an output whose size is known only at its end: sets aside up to
// `bytes` past the file's end without changing its size, so that writes land
// on blocks already placed rather than each being placed as it comes (ext4's
// delayed allocation, about a fifth of a large write's cost). True when
// something was set aside; a file system that cannot, or has no room for
// four times the largest size, just gets the writes as usual. What the writes leave
// unused goes with ReleaseUnusedSpace.
bool ReserveSpaceAhead(int fd, uint64_t bytes);
// Gives back whatever of a reservation lies past the file's end.
void ReleaseUnusedSpace(int fd);

// Standard output in binary mode, for pictures written to a pipe.
int StandardOutputDescriptor();
int StandardInputDescriptor();

struct BlockWriter;

// An output written front to back in blocks of kBlockBytes, or in blocks at
// offsets its writer gives (only where the descriptor can seek). With a
// background writer (natively), a thread of its own writes each block while
// the next is made: the kernel's copying into the page cache then costs no
// time of the conversion's own. A failure shows at the next call.
struct OutputStream {
  int fd = kNoDescriptor;
  std::vector<uint8_t> buffer;  // bytes not written yet
  std::string error;            // the system's reason for the first failure
  bool failed = false;
  std::shared_ptr<BlockWriter> writer;  // null: every write in the caller's thread
};

void BeginStream(OutputStream& stream, int fd, bool background = false);
bool StreamWrite(OutputStream& stream, const void* bytes, size_t count);
bool StreamFlush(OutputStream& stream);
// Writes `count` bytes of `block` at `offset`. With a background writer the
// block is taken and `block` comes back as another buffer of the same size.
bool StreamWriteBlockAt(OutputStream& stream, uint64_t offset, std::vector<uint8_t>& block,
                        size_t count);
// Flushes, waits for every block to be written and ends the writer; false
// with `error` set when any write failed.
bool StreamFinish(OutputStream& stream);

// An input read front to back in blocks of kBlockBytes.
struct InputStream {
  int fd = kNoDescriptor;
  std::vector<uint8_t> buffer;
  size_t start = 0;  // next byte of the buffer
  size_t end = 0;    // bytes in the buffer
  uint64_t consumed = 0;
  bool atEnd = false;
  std::string error;  // set when a read failed (not at the end of the file)
};

void BeginInput(InputStream& input, int fd);
// Copies exactly `count` bytes; false at the end of the file or on a failure.
bool InputRead(InputStream& input, void* bytes, size_t count);
// Skips `count` bytes; false when the file ends first.
bool InputSkip(InputStream& input, uint64_t count);
// The next byte, or -1 at the end.
int InputByte(InputStream& input);
int InputPeek(InputStream& input);

// True when both names lead to one file (the same path, or links to it).
// A name that does not exist is no file.
bool SameFile(const std::string& a, const std::string& b);
bool PathExists(const std::string& path);

// Creates `folder` and the folders above it that are missing.
bool MakeFolders(const std::string& folder, std::string& error);
// Puts the descriptor's position back at the start.
bool RewindDescriptor(int fd);
