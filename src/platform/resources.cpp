/*
 * Reads a data resource whole from Qt's resource system under ":/data/", giving nullopt when no
 * such file opens.
 */
#include "platform/resources.h"

#include <QFile>

#include "platform/qt_bridge.h"

namespace platform {

std::optional<std::string> LoadDataResource(const std::string& name) {
  QFile f(QStringLiteral(":/data/") + ToQString(name));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = f.readAll();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace platform
