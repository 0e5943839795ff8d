// The smallest Qt image viewer: shows the picture named on the command line
// at its own size in a window of its own.
#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) return 2;
  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  const QImage image = reader.read();
  if (image.isNull()) return 1;
  QLabel label;
  label.setPixmap(QPixmap::fromImage(image));
  label.setWindowTitle("qt_view");
  label.move(0, 0);
  label.show();
  return app.exec();
}
