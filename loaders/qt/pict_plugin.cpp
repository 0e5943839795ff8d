#include "loaders/qt/pict_plugin.h"

#include "loaders/qt/pict_handler.h"

namespace {

bool IsOurFormat(const QByteArray& format) {
  const QByteArray name = format.toLower();
  return name == "pict" || name == "pct" || name == "pic";
}

}  // namespace

QImageIOPlugin::Capabilities PictPlugin::capabilities(QIODevice* device,
                                                      const QByteArray& format) const {
  if (IsOurFormat(format)) return CanRead | CanWrite;
  if (!format.isEmpty() || device == nullptr || !device->isOpen()) return {};
  Capabilities capabilities;
  if (device->isReadable() && PictHandler::CanRead(device)) capabilities |= CanRead;
  if (device->isWritable()) capabilities |= CanWrite;
  return capabilities;
}

QImageIOHandler* PictPlugin::create(QIODevice* device, const QByteArray& /*format*/) const {
  auto* handler = new PictHandler;
  handler->setDevice(device);
  handler->setFormat("pict");
  return handler;
}
