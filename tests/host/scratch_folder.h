#pragma once
// A fresh folder for one test's files, removed with everything in it at the
// end of the test.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_files.h"

struct ScratchFolder {
  explicit ScratchFolder(const std::string& name) : path(TempFilePath(name)) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string operator/(const std::string& name) const { return path + "/" + name; }

  // Names of the files in the folder, hidden ones included, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string path;
};
