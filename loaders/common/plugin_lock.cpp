#include "loaders/common/plugin_lock.h"

std::mutex& PluginLock() {
  static std::mutex lock;
  return lock;
}
