/* A native host built against the installed library alone: reads a picture
 * by name through the plug-in, with a movable block of its own for the rows,
 * and prints what it found. */
#include <kelpct32.h>
#include <kelpct32_host.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  unsigned char cap[44];
  if (kelGetCap(cap) != 1 || memcmp(cap, "PCT", 3) != 0) return 3;
  if (kelOpenFile(argv[1]) != 1) return 4;
  ImageInfo info;
  if (kelGetImageInfo(&info) != 1) return 5;
  uint32_t colours = 0;
  KelPaletteEntry first = {0, 0, 0, 0};
  if (info.palette != NULL) {
    colours = kelHostPaletteEntryCount(info.palette);
    if (kelHostGetPaletteEntries(info.palette, 0, 1, &first) != 1) return 6;
    if (kelHostDeletePalette(info.palette) != 1) return 7;
  }
  const uint32_t stride = (info.width * (uint32_t)info.bitsPerPixel + 31) / 32 * 4;
  KelMemory block = kelHostMemAlloc(stride * info.height);
  unsigned char* rows = block != NULL ? (unsigned char*)kelHostMemLock(block) : NULL;
  if (rows == NULL) return 8;
  const int32_t read = kelGetImagePortailData(rows, (int32_t)info.height);
  /* The last slot holds the picture's top row. */
  const unsigned topLeft = rows[(size_t)(info.height - 1) * stride];
  kelHostMemUnlock(block);
  kelHostMemFree(block);
  kelCloseFile();
  kelCloseFile(); /* with no file open: releases the reader's buffers */
  if (read != 1) return 9;
  printf("type %d %ux%u %d bits, %u colours, first %u %u %u, top-left %u\n", (int)info.typeCode,
         info.width, info.height, (int)info.bitsPerPixel, colours, first.red, first.green,
         first.blue, topLeft);
  return info.typeCode == KEL_TYPE_INDEXED8 ? 0 : 10;
}
