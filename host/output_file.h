#pragma once
// An output written under a temporary name in the target's folder and put in
// the target's place only when the conversion has succeeded, so that a
// failed or interrupted conversion leaves neither a partial file nor a
// damaged earlier one behind.
#include <string>

#include "host/file_io.h"

struct PendingOutput {
  std::string target;
  std::string temporary;   // empty once committed or discarded
  int fd = kNoDescriptor;  // the temporary, open for reading and writing until committed
  // The temporary has no name (`temporary` is empty): `fd` is all there is
  // of it until the commit links it in, and closing it discards it.
  bool unnamed = false;
};

// How a finished output takes the target's place.
struct CommitRules {
  // Flush the file to the disk before it takes the target's place, and the
  // folder after: after a power loss the target is then the old picture or
  // the new one. Without it the kernel writes both out in its own time.
  bool durable = false;
  // Never replace a file that exists by now; the output is then dropped and
  // `skipped` set.
  bool noClobber = false;
};

// Creates a new, empty temporary file beside `target` (a name no other file
// has) and keeps it open. `suffix` tells two temporaries of one target apart.
// On failure `error` holds the system's reason.
bool BeginOutput(const std::string& target, PendingOutput& output, std::string& error,
                 const char* suffix = "tmp");

// As BeginOutput, but where the target does not exist yet and the system
// allows it, the temporary has no name at all (Linux's O_TMPFILE) and the
// commit links it in as the target: one change to the target's folder
// instead of two (which is what parallel workers writing into one folder
// wait for), and nothing is left behind by a crash. Only for outputs
// written through `fd` alone, never opened again by name.
bool BeginUnnamedOutput(const std::string& target, PendingOutput& output, std::string& error);

// Closes the temporary and puts it in the target's place. On failure the
// temporary is removed.
bool CommitOutput(PendingOutput& output, const CommitRules& rules, bool& skipped,
                  std::string& error);
bool CommitOutput(PendingOutput& output, std::string& error);

// Closes and removes the temporary, if any.
void DiscardOutput(PendingOutput& output);

// Closes the temporary's descriptor (so that another opener has it alone),
// keeping the file; false with `error` set when the close reports a failure.
bool CloseOutputFile(PendingOutput& output, std::string& error);

// Size of a file, or -1 when it cannot be read.
long long FileSize(const std::string& path);
bool IsDirectory(const std::string& path);

// The system's text for the last error of the C library.
std::string SystemError();

// A temporary file in the system's folder for temporary files, created and
// open; removed by DiscardOutput.
bool BeginSpool(PendingOutput& spool, std::string& error);
