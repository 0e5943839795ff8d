#include "host/plugin_library.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace {

#if defined(_WIN32)
void* OpenModule(const std::string& file, std::string& error) {
  HMODULE module = LoadLibraryA(file.c_str());
  if (module == nullptr) error = "error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(module);
}
void* Symbol(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
void CloseModule(void* module) {
  FreeLibrary(static_cast<HMODULE>(module));
}
#else
void* OpenModule(const std::string& file, std::string& error) {
  // A name without a folder is a file here, not one for the loader to search
  // its library path for.
  const std::string path = file.find('/') == std::string::npos ? "./" + file : file;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : "unknown error";
  }
  return module;
}
void* Symbol(void* module, const char* name) {
  return dlsym(module, name);
}
void CloseModule(void* module) {
  dlclose(module);
}
#endif

template <typename Entry>
void LookUp(void* module, const char* name, Entry& entry) {
  entry = reinterpret_cast<Entry>(Symbol(module, name));
}

// The entry behind a name, for MissingEntry.
const void* EntryNamed(const PluginEntries& e, const char* name) {
#define KELPCT_EXPORT(export, entry, ordinal) \
  if (std::strcmp(#export, name) == 0) return reinterpret_cast<const void*>(e.export);
#include "kelpct32_exports.inc"
#undef KELPCT_EXPORT
  return nullptr;
}

}  // namespace

std::string DefaultPluginFile() {
#if defined(_WIN32)
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return PCTCONV_PLUGIN_FILE;
  std::string self(path, length);
  const size_t slash = self.find_last_of("\\/");
#else
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return PCTCONV_PLUGIN_FILE;
  std::string self(path, static_cast<size_t>(length));
  const size_t slash = self.find_last_of('/');
#endif
  if (slash == std::string::npos) return PCTCONV_PLUGIN_FILE;
  const std::string beside = self.substr(0, slash + 1) + PCTCONV_PLUGIN_FILE;
#if !defined(_WIN32)
  // Installed, the library sits in the library folder next to the program's.
  if (access(beside.c_str(), F_OK) != 0) {
    return self.substr(0, slash + 1) + PCTCONV_INSTALLED_LIBDIR "/" PCTCONV_PLUGIN_FILE;
  }
#endif
  return beside;
}

bool LoadPlugin(const std::string& file, PluginLibrary& library, std::string& error) {
  library = PluginLibrary{};
  library.file = file;
  std::string why;
  library.module = OpenModule(file, why);
  if (library.module == nullptr) {
    error = "cannot load the plug-in " + file + ": " + why;
    return false;
  }
  PluginEntries& e = library.entries;
#define KELPCT_EXPORT(export, entry, ordinal) LookUp(library.module, #export, e.export);
#include "kelpct32_exports.inc"
#undef KELPCT_EXPORT

  // A host asks for the capability record before anything else.
  if (e.kelGetCap == nullptr) {
    error = "the library " + file + " is no image plug-in: it has no kelGetCap";
    UnloadPlugin(library);
    return false;
  }
  unsigned char record[sizeof(CapabilityRecord)];
  std::memset(record, 0, sizeof record);
  if (e.kelGetCap(record) != 1) {
    error = "the plug-in " + file + " gave no capability record";
    UnloadPlugin(library);
    return false;
  }
  std::memcpy(&library.capability, record, sizeof record);
  if (std::memcmp(library.capability.formatName, "PCT", 4) != 0) {
    error = "the plug-in " + file + " is not for PICT pictures";
    UnloadPlugin(library);
    return false;
  }
  return true;
}

void UnloadPlugin(PluginLibrary& library) {
  if (library.module != nullptr) CloseModule(library.module);
  library.module = nullptr;
  library.entries = PluginEntries{};
}

const char* MissingEntry(const PluginLibrary& library, const char* const* names) {
  for (; *names != nullptr; ++names) {
    if (EntryNamed(library.entries, *names) == nullptr) return *names;
  }
  return nullptr;
}
