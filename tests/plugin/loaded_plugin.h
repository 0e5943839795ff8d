#pragma once
// The built plug-in loaded as a host loads it (LoadLibraryA under Windows,
// dlopen natively, from KELPCT_LIBRARY_FILE) and its entries looked up by
// name, for the tests that go through the library rather than the core.
#include <string>

#include "tests/plugin/read_host.h"
#include "tests/plugin/save_host.h"

// Null when the library cannot be loaded. It stays loaded.
void* LoadPlugin();

// Each entry looked up by name; false (with a test failure naming it) when
// any is missing.
bool BindReadEntries(void* library, ReadEntries& entries);
bool BindSaveEntries(void* library, SaveEntries& entries);

// A fixture the plug-in refuses (see DeliveryRefusal).
inline bool Undecodable(const std::string& fixtureName) {
  return DeliveryRefusal(fixtureName) != PictReason::kNone;
}
