#include "tests/plugin/loaded_plugin.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

void* Symbol(void* library, const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
  return dlsym(library, name);
#endif
}

template <typename Fn>
bool Bind(void* library, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(Symbol(library, name));
  EXPECT_NE(entry, nullptr) << name;
  return entry != nullptr;
}

}  // namespace

void* LoadPlugin() {
#if defined(_WIN32)
  return reinterpret_cast<void*>(LoadLibraryA(KELPCT_LIBRARY_FILE));
#else
  return dlopen(KELPCT_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
#endif
}

bool BindReadEntries(void* library, ReadEntries& entries) {
  bool bound = Bind(library, "kelReadHeader", entries.readHeader);
  bound &= Bind(library, "kelReadImg", entries.readImg);
  bound &= Bind(library, "kelReadDIBImg", entries.readDIBImg);
  bound &= Bind(library, "kelReadPalette", entries.readPalette);
  bound &= Bind(library, "kelOpenFile", entries.openFile);
  bound &= Bind(library, "kelGetImageInfo", entries.getImageInfo);
  bound &= Bind(library, "kelGetImagePortailData", entries.getImagePortailData);
  bound &= Bind(library, "kelCloseFile", entries.closeFile);
  bound &= Bind(library, "kelSetWaitingCallback", entries.setWaitingCallback);
  bound &= Bind(library, "kelIsCorrectHeader", entries.isCorrectHeader);
  return bound;
}

bool BindSaveEntries(void* library, SaveEntries& entries) {
  bool bound = Bind(library, "kelSaveHeader", entries.saveHeader);
  bound &= Bind(library, "kelSaveImg", entries.saveImg);
  bound &= Bind(library, "kelSaveDIBImg", entries.saveDIBImg);
  bound &= Bind(library, "kelSetWaitingCallback", entries.setWaitingCallback);
  return bound;
}
