#include "host/batch.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "host/file_io.h"
#include "host/json_text.h"
#include "host/progress_display.h"
#include "host/worker_pool.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitInterrupted = 130;  // as a shell reports a program ended by Ctrl-C

// NAME of FOLDER/NAME.EXT.
std::string Stem(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  return dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string InFolder(const std::string& folder, const std::string& name) {
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

// Files a folder holds that the command reads, by their extension, with
// their path below the folder; sorted, so that every run plans alike.
std::vector<std::pair<std::string, std::string>> PicturesIn(const std::string& folder,
                                                            bool decode) {
  std::vector<std::pair<std::string, std::string>> found;
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::string path = it->path().generic_string();
    const ImageFormat format = FormatOfPath(path);
    const bool wanted = decode ? format == ImageFormat::kPict
                               : format != ImageFormat::kNone && format != ImageFormat::kPict;
    if (!wanted) continue;
    // The path as walked, below the folder: resolving links would put the
    // output of a linked file beside its target, outside the output folder,
    // and costs several system calls a file.
    const std::string relative =
        it->path().lexically_relative(std::filesystem::path(folder)).generic_string();
    found.emplace_back(path, relative);
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool Spool(PendingOutput& spool, std::string& error) {
  if (!BeginSpool(spool, error)) return false;
  const int in = StandardInputDescriptor();
  std::vector<uint8_t> block(kBlockBytes);
  for (;;) {
    const long long n = ReadSome(in, block.data(), block.size(), error);
    if (n < 0) return false;
    if (n == 0) break;
    if (!WriteAll(spool.fd, block.data(), static_cast<size_t>(n), error)) return false;
  }
  return CloseOutputFile(spool, error);
}

}  // namespace

std::vector<Job> PlanJobs(const CommandLine& line, bool showProgress,
                          std::vector<PendingOutput>& spools) {
  const bool decode = line.command == Command::kDecode;
  Conversion base;
  base.storage = line.storage;
  base.showProgress = showProgress;
  base.options.pngLevel = line.pngLevel;
  base.commit.durable = line.durable;
  base.commit.noClobber = line.noClobber;
  base.outputFormat = line.format;
  const char* extension =
      decode ? FormatExtension(line.format) : FormatExtension(ImageFormat::kPict);

  std::vector<Job> jobs;
  auto add = [&](const std::string& input, const std::string& output) {
    Job job;
    job.conversion = base;
    job.conversion.input = input;
    job.conversion.inputName = input;
    job.conversion.output = output;
    jobs.push_back(job);
  };
  if (line.outputDir.empty()) {
    add(line.inputs[0], line.output);
  } else {
    for (const std::string& input : line.inputs) {
      if (line.recursive && IsDirectory(input)) {
        for (const auto& [path, relative] : PicturesIn(input, decode)) {
          add(path, InFolder(line.outputDir, Stem(relative) + extension));
        }
      } else {
        add(input, InFolder(line.outputDir, Stem(BaseName(input)) + extension));
      }
    }
  }

  std::set<std::string> outputs;
  for (Job& job : jobs) {
    Conversion& c = job.conversion;
    if (c.input == kStandardStream) {
      c.inputName = "standard input";
      PendingOutput spool;
      std::string error;
      const bool spooled = Spool(spool, error);
      if (!spooled) {
        job.skipReason = "cannot keep standard input in a temporary file: " + error;
        job.failedBeforeStart = true;
      }
      c.input = spool.temporary;
      spools.push_back(spool);
      if (!spooled) continue;
    }
    if (c.output != kStandardStream && !outputs.insert(c.output).second) {
      job.skipReason = "skipped: its output " + c.output + " is an earlier input's";
      job.failedBeforeStart = true;
      continue;
    }
    if (c.output == kStandardStream) continue;
    // Every output is looked up here, -n or not, before a worker starts: the
    // kernel keeps the answer (most often that no such file is there) in its
    // cache of names, where the workers' own look-ups find it at once; a
    // name not in that cache is looked up under the folder's lock, behind
    // every other worker's change to the folder.
    if (PathExists(c.output) && line.noClobber) {
      job.skipReason = "skipped: " + c.output + " exists";
    }
  }
  return jobs;
}

JobResult RunJob(const PluginLibrary& plugin, const CommandLine& line, const Job& job) {
  JobResult result;
  if (!job.skipReason.empty()) {
    result.outcome = job.failedBeforeStart ? Outcome::kFailed : Outcome::kSkipped;
    if (job.failedBeforeStart || line.verbose) {
      ReportFailure(job.conversion.inputName, job.skipReason);
    }
  } else {
    const bool decode = line.command == Command::kDecode;
    // A tree kept under -o needs its folders.
    const std::string& output = job.conversion.output;
    const size_t slash = output.find_last_of("/\\");
    std::string why;
    if (line.recursive && slash != std::string::npos &&
        !MakeFolders(output.substr(0, slash), why)) {
      ReportFailure(output, "cannot make its folder: " + why);
      result.outcome = Outcome::kFailed;
      result.messages = TakeMessages();
      return result;
    }
    result.outcome =
        decode ? DecodePicture(plugin, job.conversion) : EncodePicture(plugin, job.conversion);
    if (result.outcome == Outcome::kSkipped && line.verbose) {
      ReportFailure(job.conversion.inputName, "skipped: " + job.conversion.output + " exists");
    }
    if (result.outcome == Outcome::kDone && line.verbose) {
      ReportNote(job.conversion.inputName, "converted to " + job.conversion.output);
    }
  }
  result.messages = TakeMessages();
  return result;
}

int RunJobs(const PluginLibrary& plugin, const CommandLine& line, const std::vector<Job>& jobs,
            int workers) {
  size_t converted = 0;
  size_t skipped = 0;
  size_t failed = 0;
  bool interrupted = false;
  const bool inWorkers = workers > 1 && jobs.size() > 1 && WorkersAvailable();
  auto report = [&](size_t index, const JobResult& given) {
    JobResult result = given;
    if (result.workerEnded) {
      result.messages = "pctconv: " + jobs[index].conversion.inputName +
                        ": its worker process ended while converting it\n";
    }
    if (!result.messages.empty()) {
      std::fwrite(result.messages.data(), 1, result.messages.size(), stderr);
      std::fflush(stderr);
    }
    const char* status = "failed";
    switch (result.outcome) {
      case Outcome::kDone:
        ++converted;
        status = "converted";
        break;
      case Outcome::kSkipped:
        ++skipped;
        status = "skipped";
        break;
      case Outcome::kInterrupted:
        interrupted = true;
        status = "interrupted";
        break;
      case Outcome::kFailed:
        ++failed;
        break;
    }
    if (line.json) {
      const Conversion& c = jobs[index].conversion;
      std::string text = "{\"input\": " + JsonString(c.inputName) +
                         ", \"output\": " + JsonString(c.output) + ", \"status\": \"" + status +
                         "\"";
      if (!result.messages.empty()) {
        std::string message = result.messages;
        while (!message.empty() && message.back() == '\n') message.pop_back();
        text += ", \"message\": " + JsonString(message);
      }
      text += "}\n";
      std::fwrite(text.data(), 1, text.size(), stdout);
      // With workers the lines go out whenever the results that came are
      // printed, in one write, rather than one write a file.
      if (!inWorkers) std::fflush(stdout);
    }
  };

  if (inWorkers) {
    RunInWorkers(
        jobs.size(), workers, [&](size_t index) { return RunJob(plugin, line, jobs[index]); },
        report, [] { std::fflush(stdout); });
  } else {
    for (size_t i = 0; i < jobs.size() && !interrupted; ++i) {
      report(i, RunJob(plugin, line, jobs[i]));
    }
  }
  if (interrupted || Interrupted()) {
    std::fprintf(stderr, "pctconv: interrupted; the picture being converted was not written\n");
  }
  const bool batch = !line.outputDir.empty();
  if (batch && !line.quiet) {
    std::fprintf(stderr, "pctconv: converted %zu, skipped %zu, failed %zu\n", converted, skipped,
                 failed);
  }
  if (interrupted || Interrupted()) return kExitInterrupted;
  return failed > 0 ? kExitFailed : 0;
}
