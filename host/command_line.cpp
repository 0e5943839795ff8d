#include "host/command_line.h"

#include <CLI/CLI.hpp>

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

// The format of a single output: -f wins; else the extension, where it
// names one; else the command's own (BMP for decode, as pctconv always
// wrote).
std::string CheckOutputFormat(CommandLine& line) {
  const bool decode = line.command == Command::kDecode;
  const ImageFormat byName =
      line.output.empty() || line.output == "-" ? ImageFormat::kNone : FormatOfPath(line.output);
  // An encode writes a temporary beside its target and puts it in the
  // target's place when whole: standard output has no such place.
  if (line.output == "-" && !decode) return "encode writes a PICT file, not standard output";
  if (line.format == ImageFormat::kNone) {
    if (line.output == "-" && decode) return "give -f FORMAT for standard output";
    line.format = byName;
    if (line.format == ImageFormat::kNone)
      line.format = decode ? ImageFormat::kBmp : ImageFormat::kPict;
    if (decode && line.format == ImageFormat::kPict) {
      return "decode writes BMP, PNG or netpbm files, not PICT: " + line.output;
    }
    if (!decode && line.format != ImageFormat::kPict) {
      return std::string("encode writes PICT files, not ") + FormatName(line.format) + ": " +
             line.output;
    }
  }
  return "";
}

// The parser's messages in pctconv's words.
std::string ParserMessage(const CLI::ParseError& e) {
  const std::string what = e.what();
  const std::string unexpected = "The following argument was not expected: ";
  const std::string unexpectedMany = "The following arguments were not expected: ";
  if (what.rfind(unexpected, 0) == 0) return "unknown option " + what.substr(unexpected.size());
  if (what.rfind(unexpectedMany, 0) == 0) {
    return "unknown options " + what.substr(unexpectedMany.size());
  }
  const size_t colon = what.find(':');
  if (what.find("required") != std::string::npos && what.find("missing") != std::string::npos &&
      colon != std::string::npos) {
    return "option " + what.substr(0, colon) + " needs a value";
  }
  const std::string convert = "Could not convert: ";
  if (what.rfind(convert, 0) == 0) {
    const std::string rest = what.substr(convert.size());
    const size_t equals = rest.find(" = ");
    if (equals != std::string::npos) {
      return "option " + rest.substr(0, equals) + " takes a number, not '" +
             rest.substr(equals + 3) + "'";
    }
  }
  return what;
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
         "       pctconv decode [OPTION]... IN.pct OUT.{bmp,png,ppm,pgm,pbm,pnm,pam}\n"
         "       pctconv decode [OPTION]... -o DIR [-f FORMAT] [-r] IN.pct|FOLDER...\n"
         "       pctconv encode [OPTION]... IN.{bmp,png,ppm,pgm,pbm,pnm,pam} OUT.pct\n"
         "       pctconv encode [OPTION]... -o DIR [-r] IN|FOLDER...\n"
         "Convert QuickDraw PICT version-2 pictures to and from BMP, PNG and netpbm files\n"
         "through the PICT plug-in. '-' is standard input, or standard output for PNG and\n"
         "netpbm.\n"
         "\n"
         "Commands:\n"
         "  info       print type, size, depth, resolution, row stride and palette size\n"
         "  decode     PICT to BMP (bottom-up, 1, 4, 8 or 24 bits), PNG (indexed pictures\n"
         "             keep their palette) or netpbm (PBM, PGM, PPM, PAM)\n"
         "  encode     BMP (1, 4, 8 or 24 bits, RLE4, RLE8, top-down), PNG (any depth;\n"
         "             alpha is composited on white) or netpbm to PICT; the input's format\n"
         "             is told by its content\n"
         "\n"
         "Options:\n"
         "  -o, --output-dir DIR  convert every input into DIR (NAME.bmp or NAME.pct, or\n"
         "                        the extension of -f)\n"
         "  -f, --format FORMAT   decode to bmp, png, pnm (PBM, PGM or PPM as the picture\n"
         "                        needs), pbm, pgm, ppm or pam, whatever the extension\n"
         "                        (default: by the output's extension, else bmp)\n"
         "      --png-level N     PNG compression level 0 to 9 (default 2: fast; 9: smallest)\n"
         "  -r, --recursive       convert the pictures in folders among the inputs, keeping\n"
         "                        the tree under -o DIR\n"
         "  -j, --jobs N          run N conversions at once in worker processes (default:\n"
         "                        one per core)\n"
         "  -n, --no-clobber      skip inputs whose output exists (an interrupted run resumes)\n"
         "      --sync            flush each output to the disk before it replaces a file\n"
         "      --json            info: a JSON array; decode, encode: a JSON line per file on\n"
         "                        standard output\n"
         "  -q, --quiet           no summary line\n"
         "  -v, --verbose         a line for each file converted\n"
         "      --progress        always show a progress bar on standard error\n"
         "      --no-progress     never show it (default: only on a terminal, one job)\n"
         "  -h, --help            show this help and exit\n"
         "      --version         show the version and exit\n"
         "\n"
         "Options for plug-in hosts and tests:\n"
         "      --via FORM        storage the plug-in moves the rows through: memory,\n"
         "                        handle, mapping, file or (decode only) portions; decode\n"
         "                        defaults to portions (the reader by name), encode to file;\n"
         "                        mapping and file decode to BMP only\n"
         "      --plugin FILE     load this plug-in library instead of the one beside\n"
         "                        pctconv\n"
         "\n"
         "An output is written under a temporary name beside it and takes the target's\n"
         "place when the conversion has succeeded; a failed or interrupted one leaves\n"
         "nothing behind. An output that is the input itself is refused.\n"
         "\n"
         "Exit status: 0 all inputs converted (or skipped), 1 an input failed, 2 bad\n"
         "command line, 130 interrupted.\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  CLI::App app{"pctconv"};
  app.set_help_flag();
  // Paths start with a slash, under wine too: they are never options.
  app.allow_windows_style_options(false);
  bool help = false;
  bool version = false;
  bool progressOn = false;
  bool progressOff = false;
  std::string via;
  std::string format;
  std::vector<std::string> positional;
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  app.add_option("-o,--output-dir", line.outputDir);
  app.add_option("-f,--format", format);
  app.add_option("--png-level", line.pngLevel);
  app.add_flag("-r,--recursive", line.recursive);
  app.add_option("-j,--jobs", line.jobs);
  app.add_flag("-n,--no-clobber", line.noClobber);
  app.add_flag("--sync", line.durable);
  app.add_flag("--json", line.json);
  app.add_flag("-q,--quiet", line.quiet);
  app.add_flag("-v,--verbose", line.verbose);
  app.add_flag("--progress", progressOn);
  app.add_flag("--no-progress", progressOff);
  app.add_option("--via", via);
  app.add_option("--plugin", line.pluginFile);
  app.add_option("arguments", positional);
  // The last of these on the line wins, as people expect of repeated options.
  for (CLI::Option* option : app.get_options())
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.get_option("arguments")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    return Refuse(line, ParserMessage(e));
  }
  if (help) {
    line.command = Command::kHelp;
    return line;
  }
  if (version) {
    line.command = Command::kVersion;
    return line;
  }
  if (progressOn) line.progress = ProgressMode::kOn;
  if (progressOff) line.progress = ProgressMode::kOff;
  if (!app.get_option("-o")->empty() && line.outputDir.empty()) {
    return Refuse(line, "option -o needs a folder");
  }
  if (!via.empty() && !ParseStorage(via, line.storage)) {
    return Refuse(line,
                  "unknown --via form '" + via + "' (memory, handle, mapping, file or portions)");
  }
  if (!app.get_option("--via")->empty() && via.empty())
    return Refuse(line, "option --via needs a value");
  if (!format.empty()) {
    line.format = FormatNamed(format);
    if (line.format == ImageFormat::kNone) {
      return Refuse(line, "unknown format '" + format + "' (bmp, png, pnm, pbm, pgm, ppm or pam)");
    }
  }
  if (line.pngLevel < 0 || line.pngLevel > 9) {
    return Refuse(line, "--png-level takes 0 to 9, not " + std::to_string(line.pngLevel));
  }
  if (!app.get_option("-j")->empty() && line.jobs < 1) {
    return Refuse(line, "--jobs takes a number of at least 1");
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

  if (line.command == Command::kEncode && line.storage == Storage::kPortions) {
    return Refuse(line,
                  "--via portions reads pictures only; encode takes memory, handle, "
                  "mapping or file");
  }
  if (line.format != ImageFormat::kNone && !FormatAvailable(line.format)) {
    return Refuse(line, std::string("this build cannot write ") + FormatName(line.format));
  }
  if (line.command == Command::kDecode && line.format == ImageFormat::kPict) {
    return Refuse(line, "decode writes BMP, PNG or netpbm files, not PICT");
  }
  if (line.command == Command::kEncode && line.format != ImageFormat::kNone &&
      line.format != ImageFormat::kPict) {
    return Refuse(line, "encode writes PICT files only: -f takes pict");
  }
  if (line.recursive && line.outputDir.empty()) return Refuse(line, "-r needs -o DIR");
  if (!line.outputDir.empty()) {
    if (positional.empty()) return Refuse(line, "no input files given");
    line.inputs = positional;
    if (line.format == ImageFormat::kNone) {
      line.format = line.command == Command::kDecode ? ImageFormat::kBmp : ImageFormat::kPict;
    }
    return line;
  }
  if (positional.size() != 2) {
    return Refuse(line, "give one input and one output, or -o DIR and the inputs");
  }
  line.inputs.push_back(positional[0]);
  line.output = positional[1];
  const std::string wrong = CheckOutputFormat(line);
  if (!wrong.empty()) return Refuse(line, wrong);
  if (!FormatAvailable(line.format)) {
    return Refuse(line, std::string("this build cannot write ") + FormatName(line.format));
  }
  return line;
}
