#include "host/command_line.h"

namespace {

struct StorageWord {
  const char* word;
  Storage storage;
};
const StorageWord kStorageWords[] = {
    {"memory", Storage::kMemory}, {"handle", Storage::kHandle},     {"mapping", Storage::kMapping},
    {"file", Storage::kFile},     {"portions", Storage::kPortions},
};

bool ParseStorage(const std::string& word, Storage& storage) {
  for (const StorageWord& w : kStorageWords) {
    if (word == w.word) {
      storage = w.storage;
      return true;
    }
  }
  return false;
}

Command CommandNamed(const std::string& word) {
  if (word == "info") return Command::kInfo;
  if (word == "decode") return Command::kDecode;
  if (word == "encode") return Command::kEncode;
  return Command::kNone;
}

CommandLine Refuse(CommandLine line, const std::string& error) {
  line.error = error;
  return line;
}

}  // namespace

const char* StorageName(Storage storage) {
  for (const StorageWord& w : kStorageWords) {
    if (w.storage == storage) return w.word;
  }
  return "default";
}

const char* UsageText() {
  return "Usage: pctconv info [--json] FILE.pct...\n"
         "       pctconv decode [OPTION]... IN.pct OUT.bmp\n"
         "       pctconv decode [OPTION]... -o DIR IN.pct...\n"
         "       pctconv encode [OPTION]... IN.bmp OUT.pct\n"
         "       pctconv encode [OPTION]... -o DIR IN.bmp...\n"
         "Convert QuickDraw PICT version-2 pictures to and from Windows BMP files\n"
         "through the PICT plug-in.\n"
         "\n"
         "Commands:\n"
         "  info       print type, size, depth, resolution, row stride and palette size\n"
         "  decode     PICT to BMP (uncompressed, bottom-up, 1, 4, 8 or 24 bits)\n"
         "  encode     uncompressed BMP of 1, 4, 8 or 24 bits to PICT\n"
         "\n"
         "Options:\n"
         "  -o, --output-dir DIR  convert every input into DIR (NAME.bmp or NAME.pct)\n"
         "      --via FORM        storage the plug-in moves the rows through:\n"
         "                        memory, handle, mapping, file or (decode only)\n"
         "                        portions; decode defaults to file, encode to mapping\n"
         "      --json            info: print a JSON array\n"
         "      --progress        always show a progress bar on standard error\n"
         "      --no-progress     never show it (default: only on a terminal)\n"
         "      --plugin FILE     load this plug-in library instead of the one\n"
         "                        beside pctconv\n"
         "  -h, --help            show this help and exit\n"
         "      --version         show the version and exit\n"
         "\n"
         "An output is written under a temporary name beside it and renamed when the\n"
         "conversion has succeeded; a failed or interrupted one leaves nothing behind.\n"
         "\n"
         "Exit status: 0 all inputs converted, 1 an input failed, 2 bad command line,\n"
         "130 interrupted.\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
      positional.push_back(a);
      continue;
    }
    // Options that take a value accept it as the next argument or after "=".
    std::string name = a;
    std::string value;
    bool hasValue = false;
    const size_t equals = a.find('=');
    if (a.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = a.substr(0, equals);
      value = a.substr(equals + 1);
      hasValue = true;
    }
    const bool takesValue =
        name == "-o" || name == "--output-dir" || name == "--via" || name == "--plugin";
    if (takesValue && !hasValue) {
      if (i + 1 >= arguments.size()) return Refuse(line, "option " + name + " needs a value");
      value = arguments[++i];
      hasValue = true;
    } else if (!takesValue && hasValue) {
      return Refuse(line, "option " + name + " takes no value");
    }

    if (a == "--") {
      optionsEnded = true;
    } else if (name == "-h" || name == "--help") {
      line.command = Command::kHelp;
      return line;
    } else if (name == "--version") {
      line.command = Command::kVersion;
      return line;
    } else if (name == "-o" || name == "--output-dir") {
      if (value.empty()) return Refuse(line, "option " + name + " needs a folder");
      line.outputDir = value;
    } else if (name == "--via") {
      if (!ParseStorage(value, line.storage)) {
        return Refuse(
            line, "unknown --via form '" + value + "' (memory, handle, mapping, file or portions)");
      }
    } else if (name == "--plugin") {
      line.pluginFile = value;
    } else if (name == "--json") {
      line.json = true;
    } else if (name == "--progress") {
      line.progress = ProgressMode::kOn;
    } else if (name == "--no-progress") {
      line.progress = ProgressMode::kOff;
    } else {
      return Refuse(line, "unknown option " + a);
    }
  }

  if (positional.empty()) return Refuse(line, "no command given");
  line.command = CommandNamed(positional[0]);
  if (line.command == Command::kNone)
    return Refuse(line, "unknown command '" + positional[0] + "'");
  positional.erase(positional.begin());

  if (line.command == Command::kInfo) {
    if (!line.outputDir.empty()) return Refuse(line, "info writes no files: -o is not for it");
    if (line.storage != Storage::kDefault) return Refuse(line, "info takes no --via");
    if (positional.empty()) return Refuse(line, "info needs at least one file");
    line.inputs = positional;
    return line;
  }

  if (line.json) return Refuse(line, "--json is for info only");
  if (line.command == Command::kEncode && line.storage == Storage::kPortions) {
    return Refuse(line,
                  "--via portions reads pictures only; encode takes memory, handle, "
                  "mapping or file");
  }
  if (!line.outputDir.empty()) {
    if (positional.empty()) return Refuse(line, "no input files given");
    line.inputs = positional;
  } else {
    if (positional.size() != 2) {
      return Refuse(line, "give one input and one output, or -o DIR and the inputs");
    }
    line.inputs.push_back(positional[0]);
    line.output = positional[1];
  }
  return line;
}
