// Reads and writes pictures through Qt's image I/O as an application does:
//   qt_image_tool read [--dump DIR] FILE...   QImageReader by file name (format
//                                             found from the content) and from
//                                             a QBuffer; one line per file
//   qt_image_tool write IN OUT.pct [indexed]  QImageWriter, format "pict"
// A picture read both ways must agree; a failed read must come with an
// error string. The exit status is 1 when they do not, or a write fails.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cstdio>

namespace {

int Read(const QStringList& files, const QString& dump) {
  int status = 0;
  for (const QString& path : files) {
    const QByteArray name = path.toLocal8Bit();
    QImageReader byName(path);
    byName.setDecideFormatFromContent(true);
    const QSize announced = byName.size();  // from the header, before the read
    const QImage fromFile = byName.read();
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader fromDevice(&buffer, "pict");
    const QImage fromBuffer = fromDevice.read();
    if (!fromFile.isNull() && !fromBuffer.isNull()) {
      const bool same = fromFile == fromBuffer && QImageReader::imageFormat(path) == "pict" &&
                        announced == fromFile.size();
      std::printf("%s: ok %dx%d%s\n", name.constData(), fromFile.width(), fromFile.height(),
                  same ? "" : " DIFFERENT from a buffer or from its announced size");
      if (!same) status = 1;
      if (!dump.isEmpty()) {
        const QString out = dump + "/" + QFileInfo(path).completeBaseName() + ".ppm";
        fromFile.convertToFormat(QImage::Format_RGB888).save(out, "PPM");
      }
    } else if (fromFile.isNull() && fromBuffer.isNull()) {
      const QString why = fromDevice.errorString();
      std::printf("%s: error: %s\n", name.constData(), why.toLocal8Bit().constData());
      if (why.isEmpty() || byName.errorString().isEmpty()) status = 1;
    } else {
      std::printf("%s: DISAGREE: by name %s, from a buffer %s\n", name.constData(),
                  fromFile.isNull() ? "error" : "ok", fromBuffer.isNull() ? "error" : "ok");
      status = 1;
    }
  }
  return status;
}

int Write(const QString& in, const QString& out, bool indexed) {
  QImage image(in);
  if (image.isNull()) return 1;
  if (indexed) image = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  QImageWriter writer(out, "pict");
  if (!writer.write(image)) {
    std::fprintf(stderr, "%s\n", writer.errorString().toLocal8Bit().constData());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.size() >= 2 && args[0] == "read") {
    QString dump;
    args.removeFirst();
    if (args.size() >= 2 && args[0] == "--dump") {
      dump = args[1];
      args = args.mid(2);
    }
    return Read(args, dump);
  }
  if ((args.size() == 3 || args.size() == 4) && args[0] == "write") {
    return Write(args[1], args[2], args.size() == 4 && args[3] == "indexed");
  }
  std::fprintf(stderr, "usage: qt_image_tool read [--dump DIR] FILE... | write IN OUT [indexed]\n");
  return 2;
}
