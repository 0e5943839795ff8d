// Entries of the table that do no work: their answers are fixed and they
// touch no state. kelNeedSaveOption and kelNeedReadOption share one entry
// point, under both names.
#include "kelpct32.h"

int32_t KELPCT_CALL kelSavePalette(int32_t, int32_t) {
  return 0;
}

int32_t KELPCT_CALL kelSaveData(int32_t, int32_t, int32_t, int32_t) {
  return 0;
}

int32_t KELPCT_CALL kelSetSaveOption(int32_t) {
  return 0;
}

int32_t KELPCT_CALL kelNeedSaveOption(void) {
  return 0;
}

void KELPCT_CALL kelSetReadOption(int32_t) {}

// The alias names the symbol behind the entry: stdcall symbols on 32-bit
// Windows carry the bytes of their arguments.
#if defined(_WIN32) && !defined(_WIN64)
#define KELPCT_ENTRY_SYMBOL(name, argumentBytes) #name "@" #argumentBytes
#else
#define KELPCT_ENTRY_SYMBOL(name, argumentBytes) #name
#endif

// GCC takes the targets as nothrow and warns when an alias lacks it; clang
// takes the attribute as a throw declaration that the declaration in
// kelpct32.h lacks, and refuses it.
#if defined(__clang__)
#define KELPCT_ALIAS_NOTHROW
#else
#define KELPCT_ALIAS_NOTHROW , nothrow
#endif

extern "C" {
int32_t KELPCT_CALL kelNeedReadOption(void)
    __attribute__((alias(KELPCT_ENTRY_SYMBOL(kelNeedSaveOption, 0)) KELPCT_ALIAS_NOTHROW));
}
