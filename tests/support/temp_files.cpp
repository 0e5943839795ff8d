/*
 * Builds temporary paths that carry the process id; one name used twice in a process gives the
 * same path.
 */
#include "tests/support/temp_files.h"

#include <cstdio>
#include <filesystem>

#if defined(_WIN32)
#include <process.h>
#define KEL_PROCESS_ID _getpid
#else
#include <unistd.h>
#define KEL_PROCESS_ID getpid
#endif

std::string TempFilePath(const std::string& name) {
  std::filesystem::path folder = std::filesystem::temp_directory_path();
  return (folder / ("kel-" + std::to_string(KEL_PROCESS_ID()) + "-" + name)).string();
}

TempFile::~TempFile() {
  // The result is ignored, so a file never created is fine.
  std::remove(path.c_str());
}
