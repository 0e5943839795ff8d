#pragma once
// An output written under a temporary name in the target's folder and
// renamed over the target only when the conversion has succeeded, so that a
// failed or interrupted conversion leaves neither a partial file nor a
// damaged earlier one behind.
#include <string>

struct PendingOutput {
  std::string target;
  std::string temporary;  // empty once committed or discarded
};

// Creates a new, empty temporary file beside `target` (a name no other file
// has). `suffix` tells two temporaries of one target apart. On failure
// `error` holds the system's reason.
bool BeginOutput(const std::string& target, PendingOutput& output, std::string& error,
                 const char* suffix = "tmp");

// Renames the temporary over the target. On failure the temporary is removed.
bool CommitOutput(PendingOutput& output, std::string& error);

// Removes the temporary, if any.
void DiscardOutput(PendingOutput& output);

// Size of a file, or -1 when it cannot be read.
long long FileSize(const std::string& path);
bool IsDirectory(const std::string& path);

// The system's text for the last error of the C library.
std::string SystemError();
