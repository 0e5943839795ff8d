#include "plugin/capability.h"

#include <cstddef>
#include <cstring>

// The host copies the record as 44 little-endian bytes, on every build.
static_assert(sizeof(CapabilityRecord) == 44, "capability record size");
static_assert(offsetof(CapabilityRecord, value4) == 4, "capability record layout");
static_assert(offsetof(CapabilityRecord, libraryNameLength) == 24, "capability record layout");
static_assert(offsetof(CapabilityRecord, libraryName) == 25, "capability record layout");
static_assert(offsetof(CapabilityRecord, value38) == 38, "capability record layout");
static_assert(offsetof(CapabilityRecord, value40) == 40, "capability record layout");

const CapabilityRecord kCapabilityRecord = {
    {'P', 'C', 'T', '\0'},
    0,
    1,
    1,
    0,
    0,
    13,  // the name's length, its terminating zero included
    {'k', 'e', 'l', 'p', 'c', 't', '3', '2', '.', 'd', 'l', 'l', '\0'},
    2,
    909,
};

int32_t KELPCT_CALL kelGetCap(void* destination) {
  // A null destination would be a host fault; it gets nothing rather than a
  // crash inside the plug-in.
  if (destination == nullptr) return 0;
  std::memcpy(destination, &kCapabilityRecord, sizeof kCapabilityRecord);
  return 1;
}
