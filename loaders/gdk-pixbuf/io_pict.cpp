// gdk-pixbuf loader for PICT pictures, over the plug-in's reader and writer.
//
// Loading from a file reads it in place. Incremental loading spools the pieces it is given into a
// temporary file and decodes at stop_load, handing the rows on portion by portion as they are
// decoded. The plug-in pulls its bytes through a read procedure that takes a short read as the end
// of the file, so it cannot start before the last piece has arrived; a temporary file keeps memory
// to one portion of rows and the pixbuf itself, never the whole file.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "loaders/common/picture_reader.h"
#include "loaders/common/picture_writer.h"

namespace {

struct LoadContext {
  GdkPixbufModuleSizeFunc sizeFunc;
  GdkPixbufModulePreparedFunc preparedFunc;
  GdkPixbufModuleUpdatedFunc updatedFunc;
  gpointer userData;
  int spool;  // the temporary file, -1 once closed
  gchar* spoolPath;
  guint64 bytes;
  GdkPixbuf* pixbuf;
  bool noMemory;
};

void SetError(GError** error, int code, const char* what) {
  g_set_error(error, GDK_PIXBUF_ERROR, code, "PICT: %s", what);
}

void FreeContext(LoadContext* c) {
  if (c->spool >= 0) close(c->spool);
  if (c->spoolPath != nullptr) {
    g_unlink(c->spoolPath);
    g_free(c->spoolPath);
  }
  if (c->pixbuf != nullptr) g_object_unref(c->pixbuf);
  g_free(c);
}

gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error) {
  gchar* path = nullptr;
  const int spool = g_file_open_tmp("kelpct-XXXXXX.pct", &path, error);
  if (spool < 0) return nullptr;
  auto* c = g_new0(LoadContext, 1);
  c->sizeFunc = sizeFunc;
  c->preparedFunc = preparedFunc;
  c->updatedFunc = updatedFunc;
  c->userData = userData;
  c->spool = spool;
  c->spoolPath = path;
  return c;
}

gboolean LoadIncrement(gpointer context, const guchar* buffer, guint size, GError** error) {
  auto* c = static_cast<LoadContext*>(context);
  while (size > 0) {
    const ssize_t written = write(c->spool, buffer, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(errno),
                  "PICT: cannot keep the picture's data in a temporary file: %s",
                  g_strerror(errno));
      return FALSE;
    }
    buffer += written;
    size -= static_cast<guint>(written);
    c->bytes += static_cast<guint64>(written);
  }
  return TRUE;
}

bool BeginRows(void* context, uint32_t width, uint32_t height) {
  auto* c = static_cast<LoadContext*>(context);
  auto w = static_cast<gint>(width);
  auto h = static_cast<gint>(height);
  // The framework may ask for another size (it scales the result itself) or
  // for none at all, when it only wanted the size.
  if (c->sizeFunc != nullptr) {
    c->sizeFunc(&w, &h, c->userData);
    if (w == 0 || h == 0) return false;
  }
  c->pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(width),
                             static_cast<int>(height));
  if (c->pixbuf == nullptr) {
    c->noMemory = true;
    return false;
  }
  // The framework may show a pixbuf that failed part way: rows never
  // decoded are black, not whatever the memory held.
  gdk_pixbuf_fill(c->pixbuf, 0);
  if (c->preparedFunc != nullptr) c->preparedFunc(c->pixbuf, nullptr, c->userData);
  return true;
}

bool TakeRows(void* context, uint32_t firstRow, uint32_t count, const uint8_t* rgb, size_t stride) {
  auto* c = static_cast<LoadContext*>(context);
  guchar* pixels = gdk_pixbuf_get_pixels(c->pixbuf);
  const auto rowstride = static_cast<size_t>(gdk_pixbuf_get_rowstride(c->pixbuf));
  const auto width = static_cast<size_t>(gdk_pixbuf_get_width(c->pixbuf));
  for (uint32_t i = 0; i < count; ++i) {
    std::memcpy(pixels + (firstRow + i) * rowstride, rgb + i * stride, width * 3);
  }
  if (c->updatedFunc != nullptr) {
    c->updatedFunc(c->pixbuf, 0, static_cast<int>(firstRow), static_cast<int>(width),
                   static_cast<int>(count), c->userData);
  }
  return true;
}

// Decodes the file at `path` into c->pixbuf, answering the framework's way.
gboolean DecodeFile(LoadContext* c, const char* path, GError** error) {
  const RgbRowSink sink{c, &BeginRows, &TakeRows};
  const LoaderError result = ReadPictureFile(path, sink);
  if (result == LoaderError::kNone) return TRUE;
  if (c->noMemory || result == LoaderError::kNoMemory) {
    SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, LoaderErrorText(LoaderError::kNoMemory));
    return FALSE;
  }
  // The size function asked for no pixels: nothing to report.
  if (result == LoaderError::kStopped && c->pixbuf == nullptr) return TRUE;
  const int code = result == LoaderError::kTooLarge ? GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY
                                                    : GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
  SetError(error, code, LoaderErrorText(result));
  return FALSE;
}

// Closes the spool and decodes it.
gboolean DecodeSpool(LoadContext* c, GError** error) {
  const bool closed = close(c->spool) == 0;
  c->spool = -1;
  if (!closed) {
    SetError(error, GDK_PIXBUF_ERROR_FAILED, "cannot keep the picture's data in a temporary file");
    return FALSE;
  }
  if (c->bytes == 0) {
    SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the file is empty");
    return FALSE;
  }
  return DecodeFile(c, c->spoolPath, error);
}

gboolean StopLoad(gpointer context, GError** error) {
  auto* c = static_cast<LoadContext*>(context);
  const gboolean ok = DecodeSpool(c, error);
  FreeContext(c);
  return ok;
}

// Loading from an open file. A regular file is read in place through its
// descriptor's name, which opens the same file afresh; anything else (a
// pipe) is spooled like pushed pieces.
GdkPixbuf* Load(FILE* file, GError** error) {
  struct stat info;
  const int fd = fileno(file);
  gchar* path = g_strdup_printf("/proc/self/fd/%d", fd);
  const bool inPlace =
      fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && access(path, R_OK) == 0;
  LoadContext* c = nullptr;
  gboolean ok = FALSE;
  if (inPlace) {
    c = g_new0(LoadContext, 1);
    c->spool = -1;
    if (info.st_size == 0) {
      SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the file is empty");
    } else {
      ok = DecodeFile(c, path, error);
    }
  } else {
    c = static_cast<LoadContext*>(BeginLoad(nullptr, nullptr, nullptr, nullptr, error));
    if (c != nullptr) {
      std::vector<guchar> piece(65536);
      ok = TRUE;
      size_t got = 0;
      while (ok && (got = fread(piece.data(), 1, piece.size(), file)) > 0) {
        ok = LoadIncrement(c, piece.data(), static_cast<guint>(got), error);
      }
      if (ok && ferror(file)) {
        SetError(error, GDK_PIXBUF_ERROR_FAILED, "cannot read the file");
        ok = FALSE;
      }
      if (ok) ok = DecodeSpool(c, error);
    }
  }
  g_free(path);
  GdkPixbuf* pixbuf = nullptr;
  if (c != nullptr) {
    if (ok && c->pixbuf != nullptr) pixbuf = static_cast<GdkPixbuf*>(g_object_ref(c->pixbuf));
    FreeContext(c);
  }
  return pixbuf;
}

// Saving: the plug-in writes into a temporary file, which is then handed to
// the framework's callback piece by piece.
gboolean SaveToCallback(GdkPixbufSaveFunc saveFunc, gpointer userData, GdkPixbuf* pixbuf,
                        gchar** /*keys*/, gchar** /*values*/, GError** error) {
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4)) {
    SetError(error, GDK_PIXBUF_ERROR_BAD_OPTION, "only 8-bit RGB images can be saved");
    return FALSE;
  }
  SaveImage image{};
  image.width = static_cast<uint32_t>(gdk_pixbuf_get_width(pixbuf));
  image.height = static_cast<uint32_t>(gdk_pixbuf_get_height(pixbuf));
  image.pixels = gdk_pixbuf_read_pixels(pixbuf);
  image.stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  image.pixelBytes = static_cast<uint32_t>(channels);

  gchar* path = nullptr;
  const int file = g_file_open_tmp("kelpct-XXXXXX.pct", &path, error);
  if (file < 0) return FALSE;
  g_unlink(path);
  g_free(path);
  const LoaderError result = WritePictureFile(file, image);
  gboolean ok = FALSE;
  if (result != LoaderError::kNone) {
    SetError(
        error,
        result == LoaderError::kBadImage ? GDK_PIXBUF_ERROR_BAD_OPTION : GDK_PIXBUF_ERROR_FAILED,
        LoaderErrorText(result));
  } else if (lseek(file, 0, SEEK_SET) != 0) {
    SetError(error, GDK_PIXBUF_ERROR_FAILED, LoaderErrorText(LoaderError::kCannotWrite));
  } else {
    std::vector<gchar> piece(65536);
    ok = TRUE;
    for (;;) {
      const ssize_t got = read(file, piece.data(), piece.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        SetError(error, GDK_PIXBUF_ERROR_FAILED, LoaderErrorText(LoaderError::kCannotWrite));
        ok = FALSE;
      }
      if (got <= 0) break;
      if (!saveFunc(piece.data(), static_cast<gsize>(got), error, userData)) {
        if (error != nullptr && *error == nullptr) {
          SetError(error, GDK_PIXBUF_ERROR_FAILED, "the picture could not be stored");
        }
        ok = FALSE;
        break;
      }
    }
  }
  close(file);
  return ok;
}

// The version opcode 0x0011 and version 0x02FF, after the picture size and
// frame, at offset 522 behind the 512-byte preamble or at 10 without it;
// version-1 pictures have the one-byte opcode 0x11 and version 0x01 there.
// A MacBinary file of type PICT, and an AppleSingle file, whose data fork
// the plug-in takes the picture from. A mask 'z' byte must be zero, ' '
// must match, 'x' may be anything.
struct Signature {
  char prefix[527];
  char mask[527];
};

Signature MakeSignature(size_t offset, const char* bytes, const char* mask) {
  Signature s{};
  const size_t n = std::strlen(mask);
  std::memset(s.prefix, 'x', offset);
  std::memset(s.mask, 'x', offset);
  std::memcpy(s.prefix + offset, bytes, n);
  std::memcpy(s.mask + offset, mask, n);
  return s;
}

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
  module->load = Load;
  module->begin_load = BeginLoad;
  module->stop_load = StopLoad;
  module->load_increment = LoadIncrement;
  module->save_to_callback = SaveToCallback;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
  static Signature v2Preamble = MakeSignature(522, "?\x11\x02\xff", "z   ");
  static Signature v2Bare = MakeSignature(10, "?\x11\x02\xff", "z   ");
  static Signature v1Preamble = MakeSignature(522, "\x11\x01", "  ");
  static Signature v1Bare = MakeSignature(10, "\x11\x01", "  ");
  static Signature macBinary = MakeSignature(65, "PICT", "    ");
  static Signature appleSingle = MakeSignature(0, "?\x05\x16?", "z  z");
  static GdkPixbufModulePattern signature[] = {
      {v2Preamble.prefix, v2Preamble.mask, 100},
      {v2Bare.prefix, v2Bare.mask, 90},
      {v1Preamble.prefix, v1Preamble.mask, 60},
      {v1Bare.prefix, v1Bare.mask, 20},
      {macBinary.prefix, macBinary.mask, 50},
      {appleSingle.prefix, appleSingle.mask, 40},
      {nullptr, nullptr, 0},
  };
  static gchar* mimeTypes[] = {const_cast<gchar*>("image/x-pict"), nullptr};
  static gchar* extensions[] = {const_cast<gchar*>("pct"), const_cast<gchar*>("pict"),
                                const_cast<gchar*>("pic"), nullptr};
  info->name = const_cast<gchar*>("pict");
  info->signature = signature;
  info->description = const_cast<gchar*>("QuickDraw PICT picture");
  info->mime_types = mimeTypes;
  info->extensions = extensions;
  info->flags = GDK_PIXBUF_FORMAT_WRITABLE | GDK_PIXBUF_FORMAT_THREADSAFE;
  info->license = const_cast<gchar*>("other");
}

}  // extern "C"
