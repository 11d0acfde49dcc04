/*
 * Reads and writes the system clipboard's text through Qt; with no clipboard object, reads give an
 * empty string or false and writes do nothing.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/qt_bridge.h"

namespace platform {

std::string GetClipboardText() {
  QClipboard* cb = QGuiApplication::clipboard();
  return cb ? FromQString(cb->text()) : std::string();
}

bool HasClipboardText() {
  QClipboard* cb = QGuiApplication::clipboard();
  // Text is present only when the clipboard's data offers it.
  const QMimeData* md = cb ? cb->mimeData() : nullptr;
  return md && md->hasText();
}

void SetClipboardText(const std::string& text) {
  if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(ToQString(text));
}

}  // namespace platform
