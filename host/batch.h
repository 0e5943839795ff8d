#pragma once
// A decode or encode run over all its inputs: the list of conversions (the
// files of folders too with -r), each run in this process or in worker
// processes, the per-file lines for scripts and the summary at the end.
#include <string>
#include <vector>

#include "host/commands.h"

struct Job {
  Conversion conversion;
  std::string skipReason;          // set when the job is not run: why
  bool failedBeforeStart = false;  // skipReason is a failure, not a skip
};

// The conversions the command line asks for, in order. Inputs of "-" are
// spooled from standard input first (into `spools`, removed by the caller).
std::vector<Job> PlanJobs(const CommandLine& line, bool showProgress,
                          std::vector<PendingOutput>& spools);

// What a finished conversion reports to the one who prints.
struct JobResult {
  Outcome outcome = Outcome::kFailed;
  std::string messages;      // the lines it wrote on standard error
  bool workerEnded = false;  // its worker process ended before it reported (a crash)
};

// Runs one job in this process.
JobResult RunJob(const PluginLibrary& plugin, const CommandLine& line, const Job& job);

// Runs the whole list, with `workers` processes where the system has them;
// answers the exit status.
int RunJobs(const PluginLibrary& plugin, const CommandLine& line, const std::vector<Job>& jobs,
            int workers);
