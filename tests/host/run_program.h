#pragma once
// Runs pctconv as a user would: a separate process with its own standard
// output and error, and its exit status.
#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;  // exit status; 128 + signal number when a signal ended it
  std::string out;
  std::string err;
};

// The pctconv built beside this test program.
std::string PctconvPath();

// Runs pctconv with `arguments`; `environment` holds NAME=VALUE settings
// added for this run only.
ProgramRun RunPctconv(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {});
