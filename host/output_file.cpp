#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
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

// Opens a file that must not exist yet.
bool CreateNew(const std::string& path) {
#if defined(_WIN32)
  const int fd =
      _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return false;
  _close(fd);
#else
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  close(fd);
#endif
  return true;
}

bool RenameOver(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

std::string SystemError() {
  return std::strerror(errno);
}

bool BeginOutput(const std::string& target, PendingOutput& output, std::string& error,
                 const char* suffix) {
  output = PendingOutput{target, ""};
  const size_t slash = target.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // Hidden, and named after the target and this process, so that a user who
  // sees one left by a crash knows where it came from.
  const std::string stem = folder + "." + name + ".pctconv-" + std::to_string(ProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = stem + "-" + std::to_string(attempt) + "." + suffix;
    if (CreateNew(candidate)) {
      output.temporary = candidate;
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = SystemError();
  return false;
}

bool CommitOutput(PendingOutput& output, std::string& error) {
  if (output.temporary.empty()) return false;
  if (!RenameOver(output.temporary, output.target)) {
    error = SystemError();
    DiscardOutput(output);
    return false;
  }
  output.temporary.clear();
  return true;
}

void DiscardOutput(PendingOutput& output) {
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
