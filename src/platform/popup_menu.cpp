#include "platform/popup_menu.h"

#include <QAction>
#include <QMenu>

#include "platform/qt_bridge.h"
#include "platform/surface_impl.h"
#include "platform/window_host.h"

namespace platform {

namespace {

std::function<UINT(const PopupMenuCall&)>& Handler() {
  static std::function<UINT(const PopupMenuCall&)> h;
  return h;
}

bool Choosable(const std::vector<MenuEntry>& entries, UINT id) {
  if (id == 0) return false;
  for (const MenuEntry& e : entries)
    if (!e.separator && !e.grayed && e.id == id) return true;
  return false;
}

// QMenu shows the part after a TAB as the shortcut column and takes "&" as
// the mnemonic mark, just as a Windows menu does.
void Fill(QMenu& menu, const std::vector<MenuEntry>& entries) {
  for (const MenuEntry& e : entries) {
    if (e.separator) {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(ToQString(e.label));
    a->setData(static_cast<uint>(e.id));
    a->setEnabled(!e.grayed);
  }
}

}  // namespace

void SetPopupMenuHandler(std::function<UINT(const PopupMenuCall&)> handler) { Handler() = std::move(handler); }

void PopupMenu::AppendItem(UINT id, const std::string& label, bool grayed) {
  entries_.push_back(MenuEntry{id, label, grayed, false});
}

void PopupMenu::AppendSeparator() { entries_.push_back(MenuEntry{0, "", false, true}); }

int PopupMenu::Track(UINT flags, int x, int y, HWND owner) const {
  UINT chosen = 0;
  if (Handler()) {
    chosen = Handler()(PopupMenuCall{entries_, flags, POINT{x, y}, owner});
    if (!Choosable(entries_, chosen)) chosen = 0;
  } else {
    QWidget* parent = owner && IsWindow(owner) && owner->host() ? owner->host() : nullptr;
    QMenu menu(parent);
    Fill(menu, entries_);
    QAction* a = menu.exec(QPoint(x, y));
    if (a && a->isEnabled()) chosen = a->data().toUInt();
  }
  if (chosen == 0) return 0;
  if (flags & TPM_RETURNCMD) return static_cast<int>(chosen);
  // Posted, as the choice arrives once the menu has closed and the caller
  // has finished with it.
  if (IsWindow(owner)) PostMessage(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return 1;
}

Image PopupMenu::Render() const {
  QMenu menu;
  Fill(menu, entries_);
  menu.ensurePolished();
  menu.adjustSize();
  Image img = Image::FromPixels(1, 1, {0});
  const_cast<Image::Impl*>(img.impl())->image =
      menu.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return img;
}

}  // namespace platform
