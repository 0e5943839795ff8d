#include "loaders/qt/pict_handler.h"

#include <QFile>
#include <QImage>
#include <QTemporaryFile>
#include <QVariant>
#include <cstring>
#include <vector>

#include "loaders/common/picture_reader.h"
#include "loaders/common/picture_writer.h"

namespace {

// The plug-in reads a file by name. A device that is a plain file at its
// start is read in place; any other device (a buffer, a socket, a resource)
// is copied into a temporary file first, a piece at a time, so that the
// picture never has to be in memory whole.
bool SpoolDevice(QIODevice* device, QTemporaryFile& spool) {
  if (!spool.open()) return false;
  std::vector<char> piece(65536);
  for (;;) {
    const qint64 got = device->read(piece.data(), static_cast<qint64>(piece.size()));
    if (got < 0) return false;
    if (got == 0) break;
    if (spool.write(piece.data(), got) != got) return false;
  }
  return spool.flush();
}

QString FileInPlace(QIODevice* device) {
  auto* file = qobject_cast<QFile*>(device);
  if (file == nullptr || file->pos() != 0 || file->fileName().startsWith(QLatin1Char(':'))) {
    return {};
  }
  return file->fileName();
}

struct ReadTarget {
  QImage* image;
  bool allocated;
};

bool BeginImage(void* context, uint32_t width, uint32_t height) {
  auto* target = static_cast<ReadTarget*>(context);
  const QSize size(static_cast<int>(width), static_cast<int>(height));
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
  // allocateImage keeps to the reader's allocation limit.
  target->allocated = QImageIOHandler::allocateImage(size, QImage::Format_RGB888, target->image);
#else
  *target->image = QImage(size, QImage::Format_RGB888);
  target->allocated = !target->image->isNull();
#endif
  return target->allocated;
}

bool TakeRows(void* context, uint32_t firstRow, uint32_t count, const uint8_t* rgb, size_t stride) {
  QImage* image = static_cast<ReadTarget*>(context)->image;
  const auto width = static_cast<size_t>(image->width());
  for (uint32_t i = 0; i < count; ++i) {
    std::memcpy(image->scanLine(static_cast<int>(firstRow + i)), rgb + i * stride, width * 3);
  }
  return true;
}

}  // namespace

bool PictHandler::CanRead(QIODevice* device) {
  if (device == nullptr) return false;
  const QByteArray head = device->peek(526);
  // The version opcode and version-2 marker, behind the 512-byte preamble or
  // at the start; version 1 has the one-byte opcode 0x11 and version 1.
  for (const int offset : {522, 10}) {
    if (head.size() < offset + 2) continue;
    const char* p = head.constData() + offset;
    if (std::memcmp(p, "\x11\x01", 2) == 0) return true;
    if (head.size() >= offset + 4 && std::memcmp(p, "\x00\x11\x02\xff", 4) == 0) return true;
  }
  // A MacBinary file of type PICT, an AppleSingle file: the plug-in takes
  // the picture from the data fork.
  const char* p = head.constData();
  if (head.size() >= 69 && p[0] == 0 && std::memcmp(p + 65, "PICT", 4) == 0) return true;
  return head.size() >= 4 && std::memcmp(p, "\x00\x05\x16\x00", 4) == 0;
}

bool PictHandler::canRead() const {
  if (!CanRead(device())) return false;
  setFormat("pict");
  return true;
}

bool PictHandler::read(QImage* image) {
  QIODevice* source = device();
  if (source == nullptr || image == nullptr) return false;
  QTemporaryFile spool;
  QString path = FileInPlace(source);
  const bool inPlace = !path.isEmpty();
  if (!inPlace) {
    if (!SpoolDevice(source, spool)) return false;
    path = spool.fileName();
  }
  QImage result;
  ReadTarget target{&result, false};
  const RgbRowSink sink{&target, &BeginImage, &TakeRows};
  const QByteArray name = QFile::encodeName(path);
  if (ReadPictureFile(name.constData(), sink) != LoaderError::kNone) return false;
  if (inPlace) source->seek(source->size());  // the picture was read to its end
  *image = result;
  return true;
}

bool PictHandler::write(const QImage& image) {
  QIODevice* target = device();
  if (target == nullptr || image.isNull()) return false;
  QImage source = image;
  std::vector<RgbColour> palette;
  SaveImage save{};
  if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
      image.format() == QImage::Format_MonoLSB) {
    source = image.convertToFormat(QImage::Format_Indexed8);
    const auto table = source.colorTable();
    if (table.isEmpty() || table.size() > 256) return false;
    for (const QRgb colour : table) {
      palette.push_back(RgbColour{static_cast<uint8_t>(qRed(colour)),
                                  static_cast<uint8_t>(qGreen(colour)),
                                  static_cast<uint8_t>(qBlue(colour))});
    }
    save.pixelBytes = 1;
    save.palette = palette.data();
    save.paletteCount = static_cast<uint32_t>(palette.size());
  } else {
    // PICT pixel maps of this writer hold no alpha: it is dropped.
    source = image.convertToFormat(QImage::Format_RGB888);
    save.pixelBytes = 3;
  }
  if (source.isNull()) return false;
  save.width = static_cast<uint32_t>(source.width());
  save.height = static_cast<uint32_t>(source.height());
  save.pixels = source.constBits();
  save.stride = static_cast<size_t>(source.bytesPerLine());
  if (source.dotsPerMeterX() > 0) {
    save.dotsPerInch = static_cast<uint32_t>(source.dotsPerMeterX() * 0.0254 + 0.5);
  }

  QTemporaryFile out;
  if (!out.open() || !out.flush()) return false;
  const int file = out.handle();
  if (WritePictureFile(file, save) != LoaderError::kNone) return false;
  // The plug-in wrote through the descriptor; read it back through Qt.
  QFile written(out.fileName());
  if (!written.open(QIODevice::ReadOnly)) return false;
  std::vector<char> piece(65536);
  for (;;) {
    const qint64 got = written.read(piece.data(), static_cast<qint64>(piece.size()));
    if (got < 0) return false;
    if (got == 0) break;
    if (target->write(piece.data(), got) != got) return false;
  }
  return true;
}

bool PictHandler::supportsOption(ImageOption option) const {
  return option == Size || option == ImageFormat;
}

QVariant PictHandler::option(ImageOption option) const {
  if (option == ImageFormat) return QImage::Format_RGB888;
  if (option != Size) return {};
  QIODevice* source = device();
  if (source == nullptr || source->isSequential()) return {};
  // Read from the header alone, leaving the device where it was.
  const qint64 start = source->pos();
  QTemporaryFile spool;
  QString path = FileInPlace(source);
  if (path.isEmpty()) {
    if (!SpoolDevice(source, spool)) return {};
    source->seek(start);
    path = spool.fileName();
  }
  PictureSize size{};
  const QByteArray name = QFile::encodeName(path);
  if (ReadPictureSize(name.constData(), &size) != LoaderError::kNone) return {};
  return QSize(static_cast<int>(size.width), static_cast<int>(size.height));
}
