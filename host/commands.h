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

// The checks before a conversion starts: the plug-in has every entry named
// in `entries` (a null-terminated list), the input opens and the output is
// no folder. Reports the first that fails and answers false.
bool ConversionCanStart(const PluginLibrary& plugin, const char* const* entries,
                        const Conversion& conversion);

// info for every input; answers the exit status.
int RunInfo(const PluginLibrary& plugin, const CommandLine& line);

Outcome DecodePicture(const PluginLibrary& plugin, const Conversion& conversion);
Outcome EncodePicture(const PluginLibrary& plugin, const Conversion& conversion);
