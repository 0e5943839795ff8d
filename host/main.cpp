// pctconv: converts QuickDraw PICT pictures to and from Windows BMP files
// through the PICT image plug-in, driving it exactly as a host application
// does.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/output_file.h"
#include "host/pict_probe.h"
#include "host/plugin_library.h"
#include "host/progress_display.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;  // as a shell reports a program ended by Ctrl-C

// NAME of FOLDER/NAME.EXT.
std::string Stem(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::string InFolder(const std::string& folder, const std::string& name) {
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

int Convert(const PluginLibrary& plugin, const CommandLine& line) {
  bool showProgress = line.progress == ProgressMode::kOn;
  if (line.progress == ProgressMode::kAuto) showProgress = StandardErrorIsTerminal();
  const bool decode = line.command == Command::kDecode;

  if (!line.outputDir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(line.outputDir, error);
    if (!std::filesystem::is_directory(line.outputDir, error)) {
      ReportFailure(line.outputDir, "cannot make the output folder");
      return kExitFailed;
    }
  }

  int status = 0;
  std::set<std::string> outputs;
  for (const std::string& input : line.inputs) {
    Conversion c;
    c.input = input;
    c.output = line.outputDir.empty()
                   ? line.output
                   : InFolder(line.outputDir, Stem(input) + (decode ? ".bmp" : ".pct"));
    c.storage = line.storage;
    c.showProgress = showProgress;
    if (!outputs.insert(c.output).second) {
      ReportFailure(input, "skipped: its output " + c.output + " is an earlier input's");
      status = kExitFailed;
      continue;
    }
    const Outcome outcome = decode ? DecodePicture(plugin, c) : EncodePicture(plugin, c);
    if (outcome == Outcome::kInterrupted) {
      std::fprintf(stderr, "pctconv: interrupted; %s not written\n", c.output.c_str());
      return kExitInterrupted;
    }
    if (outcome == Outcome::kFailed) status = kExitFailed;
  }
  return status;
}

}  // namespace

void ReportFailure(const std::string& file, const std::string& message) {
  std::fprintf(stderr, "pctconv: %s: %s\n", file.c_str(), message.c_str());
}

bool ConversionCanStart(const PluginLibrary& plugin, const char* const* entries,
                        const Conversion& conversion) {
  if (const char* missing = MissingEntry(plugin, entries)) {
    ReportFailure(plugin.file, std::string("the plug-in has no entry ") + missing);
    return false;
  }
  const std::string unopenable = CannotOpenReason(conversion.input);
  if (!unopenable.empty()) {
    ReportFailure(conversion.input, unopenable);
    return false;
  }
  if (IsDirectory(conversion.output)) {
    ReportFailure(conversion.output, "cannot write: it is a folder");
    return false;
  }
  return true;
}

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const CommandLine line = ParseCommandLine(arguments);
  if (!line.error.empty()) {
    std::fprintf(stderr, "pctconv: %s\nTry 'pctconv --help' for more information.\n",
                 line.error.c_str());
    return kExitUsage;
  }
  if (line.command == Command::kHelp) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  if (line.command == Command::kVersion) {
    std::printf("pctconv %s\n", PCTCONV_VERSION);
    return 0;
  }

  PluginLibrary plugin;
  std::string error;
  const std::string file = line.pluginFile.empty() ? DefaultPluginFile() : line.pluginFile;
  if (!LoadPlugin(file, plugin, error)) {
    std::fprintf(stderr, "pctconv: %s\n", error.c_str());
    return kExitFailed;
  }
  InstallInterruptHandler();
  const int status = line.command == Command::kInfo ? RunInfo(plugin, line) : Convert(plugin, line);
  UnloadPlugin(plugin);
  return status;
}
