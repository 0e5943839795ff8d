// pctconv: converts QuickDraw PICT pictures to and from BMP, PNG and netpbm
// files through the PICT image plug-in, driving it exactly as a host
// application does.
#include <cstdio>
#include <string>
#include <vector>

#include "host/batch.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/file_io.h"
#include "host/output_file.h"
#include "host/pict_probe.h"
#include "host/plugin_library.h"
#include "host/progress_display.h"
#include "host/worker_pool.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

std::string messages;

}  // namespace

void ReportFailure(const std::string& file, const std::string& message) {
  messages += "pctconv: " + file + ": " + message + "\n";
}

void ReportNote(const std::string& file, const std::string& message) {
  ReportFailure(file, message);
}

std::string TakeMessages() {
  std::string taken;
  taken.swap(messages);
  return taken;
}

bool ConversionCanStart(const PluginLibrary& plugin, const char* const* entries,
                        const Conversion& conversion) {
  if (const char* missing = MissingEntry(plugin, entries)) {
    ReportFailure(plugin.file, std::string("the plug-in has no entry ") + missing);
    return false;
  }
  const std::string unopenable = CannotOpenReason(conversion.input);
  if (!unopenable.empty()) {
    ReportFailure(conversion.inputName, unopenable);
    return false;
  }
  if (conversion.output == kStandardStream) return true;
  if (IsDirectory(conversion.output)) {
    ReportFailure(conversion.output, "cannot write: it is a folder");
    return false;
  }
  // Checked before anything is written: the temporary would take the
  // input's place and the picture would be lost.
  if (conversion.output == conversion.input || SameFile(conversion.input, conversion.output)) {
    ReportFailure(conversion.output, "cannot write: it is the input " + conversion.inputName);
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
  int status = 0;
  if (line.command == Command::kInfo) {
    status = RunInfo(plugin, line);
    const std::string lines = TakeMessages();
    std::fputs(lines.c_str(), stderr);
  } else {
    const int workers = line.jobs > 0 ? line.jobs : CoreCount();
    bool showProgress = line.progress == ProgressMode::kOn;
    if (line.progress == ProgressMode::kAuto)
      showProgress = StandardErrorIsTerminal() && workers == 1;
    std::vector<PendingOutput> spools;
    if (!line.outputDir.empty()) {
      std::string why;
      if (!MakeFolders(line.outputDir, why)) {
        std::fprintf(stderr, "pctconv: %s: cannot make the output folder: %s\n",
                     line.outputDir.c_str(), why.c_str());
        UnloadPlugin(plugin);
        return kExitFailed;
      }
    }
    const std::vector<Job> jobs = PlanJobs(line, showProgress, spools);
    status = RunJobs(plugin, line, jobs, workers);
    for (PendingOutput& spool : spools) DiscardOutput(spool);
  }
  UnloadPlugin(plugin);
  return status;
}
