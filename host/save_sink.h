#pragma once
// Where the plug-in's save writes a PICT file that pctconv makes. The save
// writes in chunks of 64 KiB, each its own system call straight into the
// file. Natively the plug-in is given the writing end of a pipe instead,
// and a thread of ours moves what comes through it into the file in large
// blocks while the plug-in encodes the next rows: the kernel's work of
// placing the file's pages then costs the conversion no time of its own.
// A write into the file that fails closes the pipe, so the plug-in's next
// write fails at once and the save stops.
#include <memory>
#include <string>

#include "platform/platform.h"

struct SinkWriter;

struct SaveSink {
  PlatFile forPlugin = kPlatNoFile;    // what the plug-in's save is given
  std::shared_ptr<SinkWriter> writer;  // null: the plug-in writes into the file itself
};

// Natively: a pipe into the file open as `fd`, with its writing thread;
// where no pipe or thread can be had, the plug-in writes into `fd` itself.
// False only when nothing can be given to the plug-in.
bool BeginSaveSink(SaveSink& sink, int fd);

// Closes the plug-in's end, waits until everything it wrote is in the file
// and ends the thread. False with `error` set when a write into the file
// failed (the plug-in's own failures are its save's answer).
bool EndSaveSink(SaveSink& sink, std::string& error);
