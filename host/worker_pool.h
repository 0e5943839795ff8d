#pragma once
// Conversions run in worker processes, each loading nothing anew: they are
// forked from this one with the plug-in already loaded, and each runs one
// picture at a time, as the plug-in allows per process. Workers take the
// next job themselves from a counter they share, so that none waits for
// this process between pictures; this process only prints the results, each
// file's lines whole, so that no two files' lines mix.
#include <cstddef>
#include <functional>

#include "host/batch.h"

// False where the system has no fork (the Windows build runs one job at a
// time).
bool WorkersAvailable();

// Runs jobs 0 .. count-1: `run` in a worker, `report` in this process for
// each result, in the order they finish; `idle` before this process waits
// for more (where what `report` buffered is best written out). After Ctrl-C,
// or once a job reports it was interrupted, no job is started.
void RunInWorkers(size_t count, int workers, const std::function<JobResult(size_t)>& run,
                  const std::function<void(size_t, const JobResult&)>& report,
                  const std::function<void()>& idle);

// The number of cores this process may run on.
int CoreCount();
