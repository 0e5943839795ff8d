#include "host/save_sink.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "host/file_io.h"

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

struct SinkWriter {
  int readEnd = -1;
  int fd = -1;
  int error = 0;  // errno of the first failed write into the file
  std::thread thread;
#if defined(__linux__)
  struct sigaction pipeAction {};  // what SIGPIPE did before the save
#endif
};

#if defined(__linux__)
namespace {

// Each read holds the pipe's lock while it copies: small reads let the
// plug-in's writes in between.
constexpr size_t kPipeRead = 64 * 1024;

// Reads what the pipe holds into a block and writes the block: splice would
// hold the pipe's lock through each write into the file, and the plug-in's
// writes would wait on it.
void MoveIntoFile(SinkWriter& w) {
  std::vector<uint8_t> block(kBlockBytes);
  std::string why;
  for (;;) {
    size_t held = 0;
    long long n = 0;
    // Gathers until the block is full or the pipe is empty for now.
    do {
      n = ReadSome(w.readEnd, block.data() + held, std::min(kPipeRead, block.size() - held), why);
      if (n > 0) held += static_cast<size_t>(n);
    } while (n > 0 && held < block.size());
    if (held > 0 && !WriteAll(w.fd, block.data(), held, why)) {
      w.error = errno != 0 ? errno : EIO;
      break;
    }
    if (n <= 0) {
      if (n < 0) w.error = errno != 0 ? errno : EIO;
      break;
    }
  }
  // After a failure the plug-in's next write finds no reader and fails.
  close(w.readEnd);
  w.readEnd = -1;
}

}  // namespace
#endif

bool BeginSaveSink(SaveSink& sink, int fd) {
  sink = SaveSink{};
#if defined(__linux__)
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) == 0) {
    // A pipe of a block's size lets the plug-in run ahead of the file.
    fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(kBlockBytes));
    auto writer = std::make_shared<SinkWriter>();
    writer->readEnd = ends[0];
    writer->fd = fd;
    // A write into a pipe without a reader fails with EPIPE instead of
    // ending the process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &writer->pipeAction);
    try {
      writer->thread = std::thread([w = writer.get()] { MoveIntoFile(*w); });
      sink.forPlugin = ends[1];
      sink.writer = writer;
      return true;
    } catch (const std::system_error&) {
      sigaction(SIGPIPE, &writer->pipeAction, nullptr);
      close(ends[0]);
      close(ends[1]);
    }
  }
#endif
  sink.forPlugin = fd;
  return fd >= 0;
}

bool EndSaveSink(SaveSink& sink, std::string& error) {
  if (sink.writer == nullptr) {
    sink.forPlugin = kPlatNoFile;
    return true;
  }
  SinkWriter& w = *sink.writer;
#if defined(__linux__)
  close(sink.forPlugin);
  if (w.thread.joinable()) w.thread.join();
  sigaction(SIGPIPE, &w.pipeAction, nullptr);
#endif
  sink.forPlugin = kPlatNoFile;
  const int failure = w.error;
  sink.writer.reset();
  if (failure == 0) return true;
  error = std::strerror(failure);
  return false;
}
