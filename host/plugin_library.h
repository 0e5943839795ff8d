#pragma once
// The plug-in as pctconv sees it: a library loaded at run time and the
// entries looked up by name. An entry the library does not export stays
// null; a command checks for the entries it needs before it starts.
#include <string>

#include "kelpct32.h"

struct PluginEntries {
  decltype(&kelGetCap) getCap = nullptr;
  decltype(&kelSetWaitingCallback) setWaitingCallback = nullptr;
  decltype(&kelReadPalette) readPalette = nullptr;
  decltype(&kelReadHeader) readHeader = nullptr;
  decltype(&kelReadImg) readImg = nullptr;
  decltype(&kelReadDIBImg) readDIBImg = nullptr;
  decltype(&kelOpenFile) openFile = nullptr;
  decltype(&kelGetImageInfo) getImageInfo = nullptr;
  decltype(&kelGetImagePortailData) getImagePortailData = nullptr;
  decltype(&kelCloseFile) closeFile = nullptr;
  decltype(&kelSaveHeader) saveHeader = nullptr;
  decltype(&kelSaveImg) saveImg = nullptr;
  decltype(&kelSaveDIBImg) saveDIBImg = nullptr;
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
