#pragma once
// Scratch files for tests: a path in the system's temporary folder that no
// other test process uses (the name carries the process id), removed when
// the TempFile goes out of scope.
#include <string>

std::string TempFilePath(const std::string& name);

struct TempFile {
  explicit TempFile(const std::string& name) : path(TempFilePath(name)) {}
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const char* c_str() const { return path.c_str(); }
  std::string path;
};
