#pragma once
// The plug-in as pctconv sees it: a library loaded at run time and the
// entries looked up by name. An entry the library does not export stays
// null; a command checks for the entries it needs before it starts.
#include <string>

#include "kelpct32.h"

// One field for every export of plugin/kelpct32.def, named as exported: the
// list is generated from that file, the one list of the plug-in's entries.
struct PluginEntries {
#define KELPCT_EXPORT(name, entry, ordinal) decltype(&::name) name = nullptr;
#include "kelpct32_exports.inc"
#undef KELPCT_EXPORT
};

struct PluginLibrary {
  void* module = nullptr;  // the dlopen handle, or the HMODULE
  std::string file;        // what was loaded
  PluginEntries entries;
  CapabilityRecord capability{};
};

// The plug-in file beside the running program.
std::string DefaultPluginFile();

// Loads `file`, looks every entry up and copies the capability record, which
// must be a PICT plug-in's. On failure `error` says why and nothing stays
// loaded.
bool LoadPlugin(const std::string& file, PluginLibrary& library, std::string& error);
void UnloadPlugin(PluginLibrary& library);

// Null when every entry of `names` (a null-terminated list) is present, else
// the first one missing.
const char* MissingEntry(const PluginLibrary& library, const char* const* names);
