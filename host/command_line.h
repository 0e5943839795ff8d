#pragma once
// What the user asked for on the command line.
#include <string>
#include <vector>

#include "host/image_format.h"

enum class Command { kNone, kHelp, kVersion, kInfo, kDecode, kEncode };

// Where the plug-in moves the rows from or to.
enum class Storage {
  kDefault,   // decode: portions; encode: file
  kMemory,    // a block of the host's memory, by address
  kHandle,    // a movable memory block, by handle
  kMapping,   // views of a file mapping over the BMP file
  kFile,      // the BMP file itself, by kernel handle
  kPortions,  // decode only: the reader by file name, a block of rows at a time
};

enum class ProgressMode { kAuto, kOn, kOff };

// The zlib level PNG files are written at unless --png-level says otherwise:
// the measured trade of time against size is in the README.
constexpr int kDefaultPngLevel = 2;

struct CommandLine {
  Command command = Command::kNone;
  std::vector<std::string> inputs;
  std::string output;                       // the one output when no output folder is given
  std::string outputDir;                    // -o DIR: every input converts into DIR
  ImageFormat format = ImageFormat::kNone;  // -f; kNone: by the output's extension
  int pngLevel = kDefaultPngLevel;
  bool recursive = false;  // -r: folders among the inputs convert with their tree
  int jobs = 0;            // -j; 0: one worker per core
  bool noClobber = false;  // -n: outputs that exist are skipped
  bool durable = false;    // --sync: outputs flushed to the disk before they replace
  bool quiet = false;
  bool verbose = false;
  Storage storage = Storage::kDefault;
  ProgressMode progress = ProgressMode::kAuto;
  bool json = false;
  std::string pluginFile;  // --plugin FILE; empty: the one beside pctconv
  std::string error;       // set when the command line cannot be used
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text of --help.
const char* UsageText();

const char* StorageName(Storage storage);
