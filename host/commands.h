#pragma once
// The three commands. Each conversion reports its own failure on standard
// error, one line naming the file, and answers how it ended.
#include <string>

#include "host/command_line.h"
#include "host/plugin_library.h"

enum class Outcome { kDone, kFailed, kInterrupted };

struct Conversion {
  std::string input;
  std::string output;
  Storage storage = Storage::kDefault;
  bool showProgress = false;
};

// Prints "pctconv: FILE: MESSAGE" on standard error.
void ReportFailure(const std::string& file, const std::string& message);

// info for every input; answers the exit status.
int RunInfo(const PluginLibrary& plugin, const CommandLine& line);

Outcome DecodePicture(const PluginLibrary& plugin, const Conversion& conversion);
Outcome EncodePicture(const PluginLibrary& plugin, const Conversion& conversion);
