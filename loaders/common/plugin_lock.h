#pragma once
// The plug-in keeps one session per process and takes one call at a time;
// frameworks load pictures from several threads. Every use of its entries
// from a loader holds this lock.
#include <mutex>

std::mutex& PluginLock();
