#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

int ProcessId() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

// Opens a file that must not exist yet. A fresh file is never truncated:
// on ext4 emptying a file marks it to be flushed to the disk at its close.
int CreateNew(const std::string& path) {
#if defined(_WIN32)
  return _open(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
#endif
}

bool FlushToDisk(int fd) {
#if defined(_WIN32)
  return _commit(fd) == 0;
#else
  return fsync(fd) == 0;
#endif
}

#if !defined(_WIN32)
// Flushes the folder that holds `path`, so that a rename in it is on the
// disk too.
void FlushFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}
#endif

// Puts `from` in the place of `to`. An existing target is exchanged with
// the temporary and the old file then removed: ext4 writes a file renamed
// over another out to the disk inside rename() (to protect programs that do
// not flush), which would cost as long as the whole conversion; the exchange
// leaves that to the kernel's own time.
bool PutInPlace(const std::string& from, const std::string& to, bool noClobber, bool& skipped) {
  skipped = false;
#if defined(_WIN32)
  const DWORD flags = noClobber ? 0 : MOVEFILE_REPLACE_EXISTING;
  if (MoveFileExA(from.c_str(), to.c_str(), flags)) return true;
  const DWORD code = GetLastError();
  if (noClobber && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) {
    skipped = true;
    return false;
  }
  errno = code == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
#else
  if (noClobber) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) {
      skipped = true;
      return false;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: check, then rename.
    if (access(to.c_str(), F_OK) == 0) {
      skipped = true;
      return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
  }
  struct stat info;
  if (lstat(to.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
      // The temporary's name now holds the old picture.
      unlink(from.c_str());
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

std::string TemporaryFolder() {
#if defined(_WIN32)
  char path[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof path, path);
  if (length > 0 && length < sizeof path) return std::string(path, length);
  return ".\\";
#else
  const char* folder = std::getenv("TMPDIR");
  std::string result = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
  if (result.back() != '/') result += '/';
  return result;
#endif
}

// The name of a temporary beside `target` without its attempt and suffix:
// hidden, and named after the target and this process, so that a user who
// sees one left by a crash knows where it came from.
std::string TemporaryStem(const std::string& target) {
  const size_t slash = target.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return folder + "." + name + ".pctconv-" + std::to_string(ProcessId());
}

#if defined(__linux__) && defined(O_TMPFILE)
// An unnamed file is linked in through its entry in /proc: linking by the
// descriptor itself (AT_EMPTY_PATH) needs a privilege.
bool CanLinkUnnamed() {
  static const bool available = access("/proc/self/fd", F_OK) == 0;
  return available;
}

std::string DescriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

bool LinkAs(int fd, const std::string& name) {
  return linkat(AT_FDCWD, DescriptorPath(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) ==
         0;
}

// Gives an unnamed temporary a name beside its target, where it then takes
// the target's place as a named one does.
bool NameUnnamed(PendingOutput& output) {
  const std::string stem = TemporaryStem(output.target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = stem + "-" + std::to_string(attempt) + ".tmp";
    if (LinkAs(output.fd, candidate)) {
      output.temporary = candidate;
      output.unnamed = false;
      return true;
    }
    if (errno != EEXIST) break;
  }
  return false;
}

// Links an unnamed temporary in as its target, closed after. False with
// `skipped` set where -n finds a target that appeared meanwhile; a target
// that appeared without -n is replaced as a named temporary replaces one.
bool CommitUnnamed(PendingOutput& output, const CommitRules& rules, bool& skipped,
                   std::string& error) {
  if (rules.durable && !FlushToDisk(output.fd)) {
    error = SystemError();
    DiscardOutput(output);
    return false;
  }
  if (!LinkAs(output.fd, output.target)) {
    const int code = errno;
    if (code == EEXIST && rules.noClobber) {
      skipped = true;
      DiscardOutput(output);
      return false;
    }
    if (code != EEXIST || !NameUnnamed(output)) {
      error = SystemError();
      DiscardOutput(output);
      return false;
    }
    return CommitOutput(output, rules, skipped, error);
  }
  // The target is new: should the close report a failed write, taking the
  // link away leaves the folder as it was.
  if (!CloseOutputFile(output, error)) {
    unlink(output.target.c_str());
    output.unnamed = false;
    return false;
  }
  output.unnamed = false;
  if (rules.durable) FlushFolder(output.target);
  return true;
}
#endif

bool CreateBeside(const std::string& stem, const char* suffix, PendingOutput& output,
                  std::string& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = stem + "-" + std::to_string(attempt) + "." + suffix;
    const int fd = CreateNew(candidate);
    if (fd >= 0) {
      output.temporary = candidate;
      output.fd = fd;
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = SystemError();
  return false;
}

}  // namespace

std::string SystemError() {
  return std::strerror(errno);
}

bool BeginOutput(const std::string& target, PendingOutput& output, std::string& error,
                 const char* suffix) {
  output = PendingOutput{target, "", kNoDescriptor};
  return CreateBeside(TemporaryStem(target), suffix, output, error);
}

bool BeginUnnamedOutput(const std::string& target, PendingOutput& output, std::string& error) {
#if defined(__linux__) && defined(O_TMPFILE)
  struct stat info;
  if (CanLinkUnnamed() && lstat(target.c_str(), &info) != 0 && errno == ENOENT) {
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
      output = PendingOutput{target, "", fd, true};
      return true;
    }
    // A file system without unnamed files: a named temporary, as elsewhere.
  }
#endif
  return BeginOutput(target, output, error);
}

bool BeginSpool(PendingOutput& spool, std::string& error) {
  spool = PendingOutput{};
  return CreateBeside(TemporaryFolder() + "pctconv-" + std::to_string(ProcessId()) + "-input",
                      "spool", spool, error);
}

bool CloseOutputFile(PendingOutput& output, std::string& error) {
  if (output.fd == kNoDescriptor) return true;
  const int fd = output.fd;
  output.fd = kNoDescriptor;
#if defined(_WIN32)
  const bool closed = _close(fd) == 0;
#else
  const bool closed = close(fd) == 0;
#endif
  if (!closed) error = SystemError();
  return closed;
}

bool CommitOutput(PendingOutput& output, const CommitRules& rules, bool& skipped,
                  std::string& error) {
  skipped = false;
#if defined(__linux__) && defined(O_TMPFILE)
  if (output.unnamed) return CommitUnnamed(output, rules, skipped, error);
#endif
  if (output.temporary.empty()) return false;
  bool done = true;
  if (rules.durable && output.fd == kNoDescriptor) {
#if defined(_WIN32)
    output.fd = _open(output.temporary.c_str(), _O_RDWR | _O_BINARY);
#else
    output.fd = open(output.temporary.c_str(), O_RDWR | O_CLOEXEC);
#endif
  }
  if (rules.durable && output.fd != kNoDescriptor && !FlushToDisk(output.fd)) {
    error = SystemError();
    done = false;
  }
  if (!CloseOutputFile(output, error)) done = false;
  if (done && !PutInPlace(output.temporary, output.target, rules.noClobber, skipped)) {
    if (!skipped) error = SystemError();
    done = false;
  }
  if (!done) {
    DiscardOutput(output);
    return false;
  }
#if !defined(_WIN32)
  if (rules.durable) FlushFolder(output.target);
#endif
  output.temporary.clear();
  return true;
}

bool CommitOutput(PendingOutput& output, std::string& error) {
  bool skipped = false;
  return CommitOutput(output, CommitRules{}, skipped, error);
}

void DiscardOutput(PendingOutput& output) {
  std::string ignored;
  // An unnamed temporary goes with its descriptor.
  CloseOutputFile(output, ignored);
  output.unnamed = false;
  if (output.temporary.empty()) return;
  std::remove(output.temporary.c_str());
  output.temporary.clear();
}

long long FileSize(const std::string& path) {
#if defined(_WIN32)
  struct _stati64 info;
  if (_stati64(path.c_str(), &info) != 0) return -1;
#else
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
#endif
  return static_cast<long long>(info.st_size);
}

bool IsDirectory(const std::string& path) {
#if defined(_WIN32)
  struct _stati64 info;
  if (_stati64(path.c_str(), &info) != 0) return false;
#else
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
#endif
  return (info.st_mode & S_IFMT) == S_IFDIR;
}
