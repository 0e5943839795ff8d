/* Public interface of the PICT image plug-in KELPCT32.dll (libkelpct32.so
 * natively) for host applications.
 *
 * The host calls kelGetCap first, then one entry at a time from one thread.
 * Reading by file handle: kelReadHeader, then kelReadImg or kelReadDIBImg on
 * the same file. Reading by name: kelOpenFile, kelGetImageInfo,
 * kelGetImagePortailData as often as needed, kelCloseFile. Saving:
 * kelSaveHeader, then kelSaveImg or kelSaveDIBImg. Every entry that returns
 * an int32_t answers 1 for success and 0 for failure unless said otherwise.
 */
#ifndef KELPCT32_H
#define KELPCT32_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define KELPCT_CALL __stdcall
#else
#define KELPCT_CALL
#endif

/* The module-definition file plugin/kelpct32.def is the one list of exports
 * and ordinals; the Windows build exports through it alone, and natively the
 * library's symbol list is derived from it. */
#if defined(KELPCT_BUILDING_PLUGIN) && !defined(_WIN32)
#define KELPCT_API __attribute__((visibility("default")))
#else
#define KELPCT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A small-integer file handle of the kind _lread and _lwrite take (natively
 * a POSIX file descriptor); -1 means no file. */
typedef int32_t KelFile;
/* A logical palette handle (HPALETTE). */
typedef void* KelPalette;

/* ImageHeader.typeCode and ImageInfo.typeCode. */
enum {
  KEL_TYPE_BILEVEL = 0,  /* 1 bit per pixel, two-entry palette */
  KEL_TYPE_DIRECT24 = 1, /* 24 bits per pixel, blue, green, red; no palette */
  KEL_TYPE_INDEXED4 = 2, /* 4 bits per pixel, 16-entry palette */
  KEL_TYPE_INDEXED8 = 3  /* 8 bits per pixel, 256-entry palette */
};

/* ImageHeader.readerTag after a successful kelReadHeader. */
enum { KEL_READER_TAG = 6 };

/* TransferDesc.bufferKind. */
enum {
  KEL_BUFFER_ADDRESS = 0,              /* buffer is the storage's address */
  KEL_BUFFER_HANDLE = 1,               /* buffer is a movable memory block the host owns */
  KEL_BUFFER_ADDRESS_WITH_PROGRESS = 2 /* an address, and progress is reported whatever the size */
};

/* TransferDesc.storageKind. */
enum {
  KEL_STORAGE_MEMORY = 0,  /* rows at the buffer */
  KEL_STORAGE_MAPPING = 1, /* rows through views of the file mapping storageHandle */
  KEL_STORAGE_FILE = 2     /* rows in the kernel file storageHandle (any other value too) */
};

/* Transfers of more bytes than this report progress. */
enum { KEL_PROGRESS_THRESHOLD_BYTES = 786432 };

/* The host's picture header. kelReadHeader fills the fields marked R;
 * kelSaveHeader reads those marked S. Unnamed fields are left alone. */
typedef struct ImageHeader {
  int16_t typeCode;     /* R: 0 bilevel, 1 24-bit direct, 2 4-bit indexed, 3 8-bit indexed */
  int32_t width;        /* R, S: pixels */
  int32_t height;       /* R, S: rows */
  int32_t rowStride;    /* R, S: bytes per host row, a multiple of 4 */
  int16_t bitsPerPixel; /* R, S: 1, 4, 8 or 24 */
  uint32_t xResolution; /* R, S: dots per inch (the save side uses the low 16 bits) */
  uint32_t yResolution; /* R, S */
  uint32_t reserved1;
  KelPalette palette; /* R, S: bilevel and indexed palette, or null. A palette the
                         reader creates belongs to the host, which deletes it. */
  uint32_t reserved2;
  uint32_t reserved3;
  uint16_t readerTag; /* R: 6 after a successful kelReadHeader */
} ImageHeader;

/* The host's description of its storage for a pixel read or save. The
 * plug-in only reads it. */
typedef struct TransferDesc {
  int32_t totalSize;   /* bytes; above 786432 switches progress on */
  uint16_t bufferKind; /* 1: buffer is a movable memory handle; otherwise an address.
                          2 also switches progress on */
  void* buffer;        /* memory handle or address; must not be null */
  uint32_t reserved1;
  uint32_t reserved2;
  uint32_t granularity; /* alignment of file-mapping view offsets */
  uint32_t reserved3;
  uint32_t reserved4;
  uint32_t storageKind; /* 0 memory at buffer, 1 views of the mapping storageHandle,
                           anything else the file storageHandle */
  void* storageHandle;  /* file-mapping handle or kernel file handle */
} TransferDesc;

/* Picture information of the simple reader. */
typedef struct ImageInfo {
  int32_t typeCode;
  uint32_t width;
  uint32_t height;
  int32_t bitsPerPixel;
  uint32_t alwaysOne;
  uint32_t alwaysZero;
  KelPalette palette; /* bilevel and indexed pictures; owned by the host */
} ImageInfo;

/* The 44 bytes kelGetCap copies to the host. */
typedef struct CapabilityRecord {
  char formatName[4]; /* "PCT" */
  uint32_t value4;
  uint32_t value8;
  uint32_t value12;
  uint32_t value16;
  uint32_t value20;
  uint8_t libraryNameLength; /* 13, the terminating zero included */
  char libraryName[13];      /* "kelpct32.dll" */
  uint16_t value38;
  uint32_t value40;
} CapabilityRecord;

/* Progress callback: (minimum, maximum, position); answer 0 to go on and
 * anything else to stop the transfer. */
typedef int32_t(KELPCT_CALL* WaitingCallback)(int32_t minimum, int32_t maximum, int32_t position);

/* Fixed answers: these entries do no work and return 0 (kelSetReadOption
 * returns nothing). kelNeedSaveOption and kelNeedReadOption are one entry
 * point. */
KELPCT_API int32_t KELPCT_CALL kelSavePalette(int32_t unused1, int32_t unused2);
KELPCT_API int32_t KELPCT_CALL kelSaveData(int32_t unused1, int32_t unused2, int32_t unused3,
                                           int32_t unused4);
KELPCT_API int32_t KELPCT_CALL kelSetSaveOption(int32_t unused);
KELPCT_API int32_t KELPCT_CALL kelNeedSaveOption(void);
KELPCT_API int32_t KELPCT_CALL kelNeedReadOption(void);
KELPCT_API void KELPCT_CALL kelSetReadOption(int32_t unused);

/* 1 when `file` (a handle of the kind kelReadHeader takes) holds a picture
 * kelReadHeader opens, found where the reader looks for one; 0 otherwise,
 * at once for -1 and for any value that is not an open file on disk. The
 * file's position and any read in progress are left as they were. */
KELPCT_API int32_t KELPCT_CALL kelIsCorrectHeader(KelFile file);

/* Copies the 44-byte capability record to `destination`, which the host
 * owns, and returns 1; a null destination gets nothing and 0. */
KELPCT_API int32_t KELPCT_CALL kelGetCap(void* destination);

/* Registers the progress callback (null unregisters); returns `callback`. A
 * transfer that reports progress unregisters it at its end. */
KELPCT_API WaitingCallback KELPCT_CALL kelSetWaitingCallback(WaitingCallback callback);

/* Reading by file handle. kelReadHeader leaves the decoder's buffers held
 * until the pixel read that follows releases them; the file position is 0
 * afterwards and must not be moved in between. */
KELPCT_API int32_t KELPCT_CALL kelReadPalette(KelFile file);
KELPCT_API int32_t KELPCT_CALL kelReadHeader(KelFile file, ImageHeader* header,
                                             int32_t createPalette);
KELPCT_API int32_t KELPCT_CALL kelReadImg(KelFile file, TransferDesc* transfer);
/* As kelReadImg, rows starting `bitsOffset` bytes into the storage (the low 16
 * bits count, as a signed value). */
KELPCT_API int32_t KELPCT_CALL kelReadDIBImg(KelFile file, TransferDesc* transfer,
                                             int32_t bitsOffset);

/* Reading by name. */
KELPCT_API int32_t KELPCT_CALL kelOpenFile(const char* fileName);
KELPCT_API int32_t KELPCT_CALL kelGetImageInfo(ImageInfo* info);
/* Stores the next `rows` rows into `destination`, last slot first; the host
 * provides rows * stride bytes. */
KELPCT_API int32_t KELPCT_CALL kelGetImagePortailData(void* destination, int32_t rows);
KELPCT_API int32_t KELPCT_CALL kelCloseFile(void);

/* Saving. kelSaveHeader prepares the encoder; the pixel save writes the
 * whole file front to back and releases every buffer. */
KELPCT_API int32_t KELPCT_CALL kelSaveHeader(KelFile file, ImageHeader* header, int32_t usePalette,
                                             int32_t unused);
KELPCT_API int32_t KELPCT_CALL kelSaveImg(KelFile file, TransferDesc* transfer);
KELPCT_API int32_t KELPCT_CALL kelSaveDIBImg(KelFile file, TransferDesc* transfer,
                                             int32_t bitsOffset);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && defined(_WIN32) && !defined(_WIN64)
/* The records shared with the host have exactly these layouts in the
 * 32-bit library. */
static_assert(sizeof(CapabilityRecord) == 44, "CapabilityRecord size");
static_assert(offsetof(CapabilityRecord, libraryNameLength) == 24, "CapabilityRecord layout");
static_assert(offsetof(CapabilityRecord, libraryName) == 25, "CapabilityRecord layout");
static_assert(offsetof(CapabilityRecord, value38) == 38, "CapabilityRecord layout");
static_assert(offsetof(CapabilityRecord, value40) == 40, "CapabilityRecord layout");
static_assert(sizeof(ImageHeader) == 48, "ImageHeader size");
static_assert(offsetof(ImageHeader, width) == 4, "ImageHeader layout");
static_assert(offsetof(ImageHeader, bitsPerPixel) == 16, "ImageHeader layout");
static_assert(offsetof(ImageHeader, xResolution) == 20, "ImageHeader layout");
static_assert(offsetof(ImageHeader, palette) == 32, "ImageHeader layout");
static_assert(offsetof(ImageHeader, readerTag) == 44, "ImageHeader layout");
static_assert(sizeof(TransferDesc) == 40, "TransferDesc size");
static_assert(offsetof(TransferDesc, bufferKind) == 4, "TransferDesc layout");
static_assert(offsetof(TransferDesc, buffer) == 8, "TransferDesc layout");
static_assert(offsetof(TransferDesc, granularity) == 20, "TransferDesc layout");
static_assert(offsetof(TransferDesc, storageKind) == 32, "TransferDesc layout");
static_assert(offsetof(TransferDesc, storageHandle) == 36, "TransferDesc layout");
static_assert(sizeof(ImageInfo) == 28, "ImageInfo size");
static_assert(offsetof(ImageInfo, palette) == 24, "ImageInfo layout");
#endif

#endif /* KELPCT32_H */
