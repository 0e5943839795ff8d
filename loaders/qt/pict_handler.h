#pragma once
// Qt image I/O handler for PICT pictures, over the plug-in's reader and
// writer.
#include <QImageIOHandler>

class PictHandler : public QImageIOHandler {
 public:
  bool canRead() const override;
  bool read(QImage* image) override;
  bool write(const QImage& image) override;
  bool supportsOption(ImageOption option) const override;
  QVariant option(ImageOption option) const override;

  // Whether the bytes at the device's position look like a PICT picture.
  static bool CanRead(QIODevice* device);
};
