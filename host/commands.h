#pragma once
// The three commands. Each conversion reports its own failure on standard
// error, one line naming the file, and answers how it ended.
#include <string>

#include "host/command_line.h"
#include "host/image_format.h"
#include "host/output_file.h"
#include "host/picture_output.h"
#include "host/plugin_library.h"

enum class Outcome { kDone, kFailed, kInterrupted, kSkipped };

constexpr const char* kStandardStream = "-";

struct Conversion {
  std::string input;      // the file the conversion reads (a spool of standard input too)
  std::string inputName;  // the input as the user named it, for messages
  std::string output;     // "-": standard output
  ImageFormat outputFormat = ImageFormat::kNone;
  Storage storage = Storage::kDefault;
  bool showProgress = false;
  OutputOptions options;
  CommitRules commit;
};

// Prints "pctconv: FILE: MESSAGE" on standard error. The lines of one
// conversion are gathered and printed at once at its end (TakeMessages), so
// that the messages of parallel workers never interleave.
void ReportFailure(const std::string& file, const std::string& message);
void ReportNote(const std::string& file, const std::string& message);
// The lines gathered since the last call.
std::string TakeMessages();

// The checks before a conversion starts: the plug-in has every entry named
// in `entries` (a null-terminated list), the input opens, the output is no
// folder and is not the input itself. Reports the first that fails and
// answers false.
bool ConversionCanStart(const PluginLibrary& plugin, const char* const* entries,
                        const Conversion& conversion);

// info for every input; answers the exit status.
int RunInfo(const PluginLibrary& plugin, const CommandLine& line);

Outcome DecodePicture(const PluginLibrary& plugin, const Conversion& conversion);
Outcome EncodePicture(const PluginLibrary& plugin, const Conversion& conversion);
