// Loads pictures through gdk-pixbuf as an application does, by file and
// incrementally in small pieces, and reports each result on one line:
//   pixbuf_load [--dump DIR] FILE...
// A picture both ways must agree: the same size and pixels, or an error
// both times. --dump writes each decoded picture as DIR/NAME.ppm. The exit
// status is 1 when the two ways disagree or an error carries no message.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<guint8> Pixels(GdkPixbuf* pixbuf) {
  std::vector<guint8> rgb;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* data = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guint8* p = data + y * stride + x * channels;
      rgb.insert(rgb.end(), p, p + 3);
    }
  }
  return rgb;
}

struct Progress {
  int prepared = 0;
  int nextRow = 0;
  bool inOrder = true;
};

void OnPrepared(GdkPixbufLoader*, gpointer data) {
  static_cast<Progress*>(data)->prepared++;
}

void OnUpdated(GdkPixbufLoader*, gint, gint y, gint, gint height, gpointer data) {
  auto* progress = static_cast<Progress*>(data);
  if (y != progress->nextRow) progress->inOrder = false;
  progress->nextRow = y + height;
}

// Feeds the file in pieces of 1, 7, 64 and 4093 bytes in turn.
GdkPixbuf* LoadIncrementally(const char* path, Progress* progress, GError** error) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path, &contents, &length, error)) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "area-prepared", G_CALLBACK(OnPrepared), progress);
  g_signal_connect(loader, "area-updated", G_CALLBACK(OnUpdated), progress);
  static const gsize kPieces[] = {1, 7, 64, 4093};
  gsize at = 0;
  bool ok = true;
  for (size_t i = 0; ok && at < length; ++i) {
    const gsize n = std::min(kPieces[i % 4], length - at);
    ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<guchar*>(contents) + at, n, error);
    at += n;
  }
  GError* closeError = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader, ok ? error : &closeError);
  if (closeError != nullptr) g_error_free(closeError);
  GdkPixbuf* pixbuf = nullptr;
  if (ok && closed) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  g_free(contents);
  return pixbuf;
}

void Dump(const std::string& folder, const char* path, GdkPixbuf* pixbuf) {
  std::string name = path;
  name = name.substr(name.find_last_of('/') + 1);
  name = folder + "/" + name.substr(0, name.find_last_of('.')) + ".ppm";
  FILE* out = std::fopen(name.c_str(), "wb");
  if (out == nullptr) return;
  std::fprintf(out, "P6\n%d %d\n255\n", gdk_pixbuf_get_width(pixbuf),
               gdk_pixbuf_get_height(pixbuf));
  const std::vector<guint8> rgb = Pixels(pixbuf);
  std::fwrite(rgb.data(), 1, rgb.size(), out);
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dump;
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
      dump = argv[++i];
      continue;
    }
    const char* path = argv[i];
    GError* fileError = nullptr;
    GdkPixbuf* byFile = gdk_pixbuf_new_from_file(path, &fileError);
    GError* pieceError = nullptr;
    Progress progress;
    GdkPixbuf* byPieces = LoadIncrementally(path, &progress, &pieceError);
    if (byFile != nullptr && byPieces != nullptr) {
      const bool same = gdk_pixbuf_get_width(byFile) == gdk_pixbuf_get_width(byPieces) &&
                        gdk_pixbuf_get_height(byFile) == gdk_pixbuf_get_height(byPieces) &&
                        Pixels(byFile) == Pixels(byPieces);
      const bool rowsShown = progress.prepared == 1 && progress.inOrder &&
                             progress.nextRow == gdk_pixbuf_get_height(byPieces);
      std::printf("%s: ok %dx%d%s%s\n", path, gdk_pixbuf_get_width(byFile),
                  gdk_pixbuf_get_height(byFile), same ? "" : " DIFFERENT incrementally",
                  rowsShown ? "" : " ROWS NOT SHOWN top to bottom");
      if (!same || !rowsShown) status = 1;
      if (!dump.empty()) Dump(dump, path, byFile);
    } else if (byFile == nullptr && byPieces == nullptr) {
      const bool messages = fileError != nullptr && fileError->message[0] != '\0' &&
                            pieceError != nullptr && pieceError->message[0] != '\0';
      std::printf("%s: error: %s\n", path, fileError != nullptr ? fileError->message : "(none)");
      if (!messages) status = 1;
    } else {
      std::printf("%s: DISAGREE: by file %s, in pieces %s\n", path, byFile ? "ok" : "error",
                  byPieces ? "ok" : "error");
      status = 1;
    }
    if (byFile != nullptr) g_object_unref(byFile);
    if (byPieces != nullptr) g_object_unref(byPieces);
    if (fileError != nullptr) g_error_free(fileError);
    if (pieceError != nullptr) g_error_free(pieceError);
  }
  return status;
}
