// The built library as a host sees it: loaded by name, entries looked up by
// name (and on Windows by ordinal), called through the host's prototypes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "kelpct32.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// What kelpct32.def exports so far.
struct Export {
  const char* name;
  const char* entry;  // the entry point behind the name
  int ordinal;
};
// Each line of the include file becomes one record, with the name and the entry turned into
// strings. A new export added there is thus picked up by the tests below without a change here.
const Export kBuilt[] = {
#define KELPCT_EXPORT(name, entry, ordinal) {#name, #entry, ordinal},
#include "kelpct32_exports.inc"
#undef KELPCT_EXPORT
};

// The host's table: every name and ordinal the library comes to export.
struct TableEntry {
  const char* name;
  int ordinal;
};
// The ordinals have gaps, 18 to 27 and 30 to 40, which must stay empty in the library. A name may
// stand here before the library exports it.
const TableEntry kEntryTable[] = {
    {"kelReadPalette", 1},    {"kelReadHeader", 2},
    {"kelReadImg", 3},        {"kelSavePalette", 4},
    {"kelSaveHeader", 5},     {"kelSaveImg", 6},
    {"kelSaveData", 7},       {"kelIsCorrectHeader", 8},
    {"kelNeedSaveOption", 9}, {"kelNeedReadOption", 10},
    {"kelSetSaveOption", 11}, {"kelSetReadOption", 12},
    {"kelGetCap", 13},        {"kelCloseFile", 14},
    {"kelGetImageInfo", 15},  {"kelGetImagePortailData", 16},
    {"kelOpenFile", 17},      {"kelReadDIBImg", 28},
    {"kelSaveDIBImg", 29},    {"kelSetWaitingCallback", 41},
};

// Null means that the table names the entry but the library does not export it yet.
const Export* Built(const std::string& name) {
  for (const Export& e : kBuilt)
    if (name == e.name) return &e;
  return nullptr;
}

#if defined(_WIN32)
using Module = HMODULE;
Module Load() {
  return LoadLibraryA(KELPCT_LIBRARY_FILE);
}
void* ByName(Module m, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(m, name));
}
// GetProcAddress takes an ordinal in place of a name when the pointer's value fits in its low 16
// bits, hence the cast from a number.
void* ByOrdinal(Module m, int ordinal) {
  return reinterpret_cast<void*>(
      GetProcAddress(m, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ordinal))));
}
#else
using Module = void*;
// Binding at once makes an unresolved symbol fail the load itself and not some later call. The
// local flag keeps the library's symbols from serving other modules.
Module Load() {
  return dlopen(KELPCT_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
}
void* ByName(Module m, const char* name) {
  return dlsym(m, name);
}
#endif

class Exports : public ::testing::Test {
 protected:
  // Loads the library once for the whole suite. It is not unloaded here, so the addresses that
  // tests look up stay valid.
  static void SetUpTestSuite() { library = Load(); }
  // The check sits here because a fatal assertion in SetUp keeps the test body from running with a
  // null library.
  void SetUp() override { ASSERT_NE(library, nullptr) << "cannot load " << KELPCT_LIBRARY_FILE; }

  template <typename Fn>
  static Fn Entry(const char* name) {
    return reinterpret_cast<Fn>(ByName(library, name));
  }

  static Module library;
};
Module Exports::library = nullptr;

// Works on the two tables alone and needs no loaded library, so a wrong definition is reported
// even when loading fails.
TEST(ExportDefinition, AgreesWithTheEntryTable) {
  std::set<std::string> names;
  std::set<int> ordinals;
  for (const Export& e : kBuilt) {
    SCOPED_TRACE(e.name);
    // The second part of insert's result is false when the value was already there, which is how
    // duplicates are found.
    EXPECT_TRUE(names.insert(e.name).second) << "named twice";
    EXPECT_TRUE(ordinals.insert(e.ordinal).second) << "ordinal used twice";
    bool listed = false;
    for (const TableEntry& t : kEntryTable)
      if (std::string(t.name) == e.name) {
        listed = true;
        EXPECT_EQ(e.ordinal, t.ordinal);
      }
    EXPECT_TRUE(listed) << "not an entry of the table";
    std::string entry = e.entry;
    if (entry != e.name) {
      // Only one pair shares an entry point: kelSetSaveOption is a fixed
      // answer of its own, no longer kelIsCorrectHeader, which reads a file.
      bool pair = entry == "kelNeedSaveOption" && std::string(e.name) == "kelNeedReadOption";
      EXPECT_TRUE(pair) << "bound to " << entry;
    }
  }
}

TEST_F(Exports, BuiltEntriesResolveAndNoOthers) {
  for (const TableEntry& t : kEntryTable) {
    SCOPED_TRACE(t.name);
    void* byName = ByName(library, t.name);
    // Compares two truths, so it fails both ways: when a built entry is missing and when an entry
    // not in the export list turns up.
    EXPECT_EQ(byName != nullptr, Built(t.name) != nullptr);
#if defined(_WIN32)
    // For an entry that is not built both lookups must give null, so the ordinal slot has to be
    // empty as well.
    EXPECT_EQ(ByOrdinal(library, t.ordinal), byName);
#endif
  }
  // These two names must stay internal, whatever the library defines.
  EXPECT_EQ(ByName(library, "DllMain"), nullptr);
  EXPECT_EQ(ByName(library, "ReleaseSessionBuffers"), nullptr);
#if defined(_WIN32)
  // Walks the gaps between the listed ordinals and goes one past the highest, 41. The three
  // skipped numbers belong to the table and were checked above.
  for (int ordinal = 18; ordinal <= 42; ++ordinal) {
    if (ordinal == 28 || ordinal == 29 || ordinal == 41) continue;
    EXPECT_EQ(ByOrdinal(library, ordinal), nullptr) << "ordinal " << ordinal;
  }
#endif
}

// Names bound to one entry share its address; different entries differ.
TEST_F(Exports, AliasedNamesShareOneEntryPoint) {
  std::set<std::string> entries;
  std::set<void*> addresses;
  for (const Export& e : kBuilt) {
    void* address = ByName(library, e.name);
    ASSERT_NE(address, nullptr) << e.name;
    // The inner loop also meets the entry itself, where the comparison holds trivially. It matters
    // for a second name bound to the same entry point.
    for (const Export& other : kBuilt)
      if (std::string(other.entry) == e.entry) {
        EXPECT_EQ(ByName(library, other.name), address) << e.name << " and " << other.name;
      }
    entries.insert(e.entry);
    addresses.insert(address);
  }
  // The loop has shown that names of one entry share an address. Equal set sizes then mean that no
  // two entries have the same one. A linker that folds identical functions together would make the
  // address set the smaller one and fail here.
  EXPECT_EQ(addresses.size(), entries.size());
}

#if defined(_WIN32)
// The export directory as the loader reads it: module name, ordinal base and
// the ordinal slots up to the highest, with the empty ones in between.
TEST_F(Exports, ExportDirectoryNamesTheModuleAndItsOrdinals) {
  // On Windows a module handle is the address the image is loaded at, so the headers can be read
  // from it directly. Offsets found in them are relative to this base.
  auto* base = reinterpret_cast<const uint8_t*>(library);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  ASSERT_NE(dir.VirtualAddress, 0u);
  auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  EXPECT_STREQ(reinterpret_cast<const char*>(base + exports->Name), "KELPCT32.dll");
  // Starts above every ordinal in the table, so the first record replaces it.
  int lowest = 1000, highest = 0;
  for (const Export& e : kBuilt) {
    lowest = e.ordinal < lowest ? e.ordinal : lowest;
    highest = e.ordinal > highest ? e.ordinal : highest;
  }
  // The linker starts the table at the lowest ordinal in use: 1 once
  // kelReadPalette is exported.
  EXPECT_EQ(exports->Base, static_cast<DWORD>(lowest));
  // Counts slots and not functions: ordinals 1 to 41 take 41 slots even though about half of them
  // are empty.
  EXPECT_EQ(exports->NumberOfFunctions, static_cast<DWORD>(highest - lowest + 1));
  // Two names for one entry point count as two here, as each has its own line in the export list.
  EXPECT_EQ(exports->NumberOfNames, sizeof kBuilt / sizeof kBuilt[0]);
  if (Built("kelReadPalette") != nullptr && Built("kelSetWaitingCallback") != nullptr) {
    EXPECT_EQ(exports->Base, 1u);
    EXPECT_EQ(exports->NumberOfFunctions, 41u);
  }
}
#endif

TEST_F(Exports, GetCapWritesExactlyTheRecord) {
  auto getCap = Entry<decltype(&kelGetCap)>("kelGetCap");
  ASSERT_NE(getCap, nullptr);
  // The record is packed, with no padding: 4 + 12 + 8 + 14 + 2 + 4 is 44 bytes. The 13 in front of
  // the file name counts its 12 characters and the closing zero. Numbers are little-endian, so 8D
  // 03 is 0x038D, or 909.
  const uint8_t want[44] = {
      'P',  'C',  'T', 0,                                                    // format name
      0,    0,    0,   0,   1,   0,   0,   0,   1,   0,   0,   0,            // 0, 1, 1
      0,    0,    0,   0,   0,   0,   0,   0,                                // 0, 0
      13,   'k',  'e', 'l', 'p', 'c', 't', '3', '2', '.', 'd', 'l', 'l', 0,  // name
      2,    0,                                                               // 2
      0x8D, 0x03, 0,   0,                                                    // 909
  };
  uint8_t got[64];
  // The 20 bytes behind the record keep this filler unless the library writes too far. Inside the
  // record it reveals fields that were left unset, since the comparison expects zeros there.
  std::memset(got, 0xCC, sizeof got);
  EXPECT_EQ(getCap(got), 1);
  EXPECT_EQ(std::memcmp(got, want, 44), 0);
  for (size_t i = 44; i < sizeof got; ++i) EXPECT_EQ(got[i], 0xCC) << "byte " << i;
  // The length byte is at offset 24, so the text itself starts at 25.
  EXPECT_STREQ(reinterpret_cast<const char*>(got + 25), "kelpct32.dll");
  EXPECT_EQ(getCap(nullptr), 0);
}

TEST_F(Exports, FixedAnswers) {
  auto savePalette = Entry<decltype(&kelSavePalette)>("kelSavePalette");
  auto saveData = Entry<decltype(&kelSaveData)>("kelSaveData");
  auto setReadOption = Entry<decltype(&kelSetReadOption)>("kelSetReadOption");
  ASSERT_NE(savePalette, nullptr);
  ASSERT_NE(saveData, nullptr);
  ASSERT_NE(setReadOption, nullptr);
  EXPECT_EQ(savePalette(1, -1), 0);
  EXPECT_EQ(saveData(1, 2, 3, 4), 0);
  // Returns nothing to compare. The call shows that the entry can be called through its prototype
  // and comes back.
  setReadOption(7);
  auto setSaveOption = Entry<decltype(&kelSetSaveOption)>("kelSetSaveOption");
  ASSERT_NE(setSaveOption, nullptr);
  EXPECT_EQ(setSaveOption(5), 0);
  EXPECT_EQ(setSaveOption(-1), 0);
  // kelSetSaveOption must have an entry point of its own, because kelIsCorrectHeader reads a file
  // and could not give this fixed answer.
  EXPECT_NE(reinterpret_cast<void*>(setSaveOption), ByName(library, "kelIsCorrectHeader"));
  for (const char* name : {"kelNeedSaveOption", "kelNeedReadOption"}) {
    // One prototype serves both names, which share the entry point kelNeedSaveOption.
    auto entry = Entry<decltype(&kelNeedSaveOption)>(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry(), 0) << name;
  }
}

// Has the signature and calling convention of a waiting callback. The test uses its address as a
// value to recognise.
int32_t KELPCT_CALL NeverStop(int32_t, int32_t, int32_t) {
  return 0;
}

TEST_F(Exports, SetWaitingCallbackAnswersWhatItWasGiven) {
  auto setCallback = Entry<decltype(&kelSetWaitingCallback)>("kelSetWaitingCallback");
  ASSERT_NE(setCallback, nullptr);
  // The answer is the pointer just passed in, not the one set before. A setter that returned the
  // previous callback would hand back NeverStop on the null call below.
  EXPECT_EQ(setCallback(NeverStop), &NeverStop);
  EXPECT_EQ(setCallback(nullptr), nullptr);
}

}  // namespace
