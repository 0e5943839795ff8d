#include "host/progress_display.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#define PCTCONV_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define PCTCONV_ISATTY(fd) isatty(fd)
#endif

namespace {

constexpr int kBarWidth = 30;

std::atomic<int> interrupted{0};

struct ProgressState {
  std::string label;
  bool show = false;
  bool drawn = false;
  int lastPercent = -1;
  // Test hook: PCTCONV_TEST_INTERRUPT_AT=N sends this process SIGINT at the
  // Nth callback, so that tests can press Ctrl-C at a known row.
  long interruptAt = 0;
  // PCTCONV_TEST_CRASH_AT=N ends this process at once at the Nth callback,
  // as a crash in the middle of a picture would.
  long crashAt = 0;
  long callbacks = 0;
};
ProgressState progress;

void OnInterrupt(int) {
  interrupted.store(1);
  // Some C libraries reset the handler before calling it.
  std::signal(SIGINT, OnInterrupt);
}

}  // namespace

void InstallInterruptHandler() {
  std::signal(SIGINT, OnInterrupt);
  const char* at = std::getenv("PCTCONV_TEST_INTERRUPT_AT");
  if (at != nullptr) progress.interruptAt = std::strtol(at, nullptr, 10);
  const char* crash = std::getenv("PCTCONV_TEST_CRASH_AT");
  if (crash != nullptr) progress.crashAt = std::strtol(crash, nullptr, 10);
}

bool Interrupted() {
  return interrupted.load() != 0;
}

bool StandardErrorIsTerminal() {
  return PCTCONV_ISATTY(2) != 0;
}

void BeginProgress(const std::string& label, bool show) {
  progress.label = label.size() > 40 ? "..." + label.substr(label.size() - 37) : label;
  progress.show = show;
  progress.drawn = false;
  progress.lastPercent = -1;
}

void ShowProgress(int32_t minimum, int32_t maximum, int32_t position) {
  if (!progress.show) return;
  const int64_t span = int64_t{maximum} - minimum;
  int64_t done = int64_t{position} - minimum;
  if (done < 0) done = 0;
  if (done > span) done = span;
  const int percent = span <= 0 ? 100 : static_cast<int>(done * 100 / span);
  if (percent == progress.lastPercent) return;
  progress.lastPercent = percent;
  char bar[kBarWidth + 1];
  const int filled = percent * kBarWidth / 100;
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kBarWidth] = '\0';
  std::fprintf(stderr, "\r%s [%s] %3d%%", progress.label.c_str(), bar, percent);
  std::fflush(stderr);
  progress.drawn = true;
}

void EndProgress() {
  if (progress.drawn) {
    // Blank the line so that the next message starts clean.
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(progress.label.size()) + kBarWidth + 8, "");
    std::fflush(stderr);
  }
  progress.drawn = false;
  progress.lastPercent = -1;
}

int32_t KELPCT_CALL WaitingForTransfer(int32_t minimum, int32_t maximum, int32_t position) {
  ++progress.callbacks;
  if (progress.interruptAt > 0 && progress.callbacks == progress.interruptAt) std::raise(SIGINT);
  if (progress.crashAt > 0 && progress.callbacks == progress.crashAt) {
#if defined(_WIN32)
    _exit(3);
#else
    std::raise(SIGKILL);
#endif
  }
  if (Interrupted()) return 1;
  ShowProgress(minimum, maximum, position);
  return 0;
}
