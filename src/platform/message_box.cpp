#include "platform/message_box.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/qt_bridge.h"
#include "platform/window_host.h"

namespace platform {

namespace {
std::function<int(const MessageBoxCall&)>& Handler() {
  static std::function<int(const MessageBoxCall&)> h;
  return h;
}
}  // namespace

void SetMessageBoxHandler(std::function<int(const MessageBoxCall&)> handler) { Handler() = std::move(handler); }

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  // The box holds its owner (without one, a task-modal box the whole
  // program) and the focus until it is answered.
  ModalScope modal(owner, (type & MB_TASKMODAL) != 0);
  if (Handler()) return Handler()(MessageBoxCall{owner, text, caption, type});

  QWidget* parent = owner && IsWindow(owner) && owner->host() ? owner->host()->window() : nullptr;
  QMessageBox box(parent);
  // A dialog of its owner's, kept above it, fixed in size, with a close box.
  box.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  box.setWindowTitle(ToQString(caption.empty() ? std::string("Error") : caption));
  box.setText(ToQString(text));
  switch (type & 0xF0) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct B {
    QMessageBox::StandardButton qt;
    int id;
  };
  std::vector<B> buttons;
  switch (type & 0x0F) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_YESNOCANCEL:
      buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
  }
  QMessageBox::StandardButtons set;
  for (const B& b : buttons) set |= b.qt;
  box.setStandardButtons(set);
  const size_t def = (type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
  box.setDefaultButton(buttons[def].qt);
  if (type & (MB_SETFOREGROUND | MB_TOPMOST | MB_SYSTEMMODAL)) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const B& b : buttons)
    if (clicked == box.button(b.qt)) return b.id;
  // Closed with Esc or the close box: Cancel where there is one, else the
  // only button.
  for (const B& b : buttons)
    if (b.id == IDCANCEL) return IDCANCEL;
  return buttons.size() == 1 ? buttons[0].id : IDNO;
}

}  // namespace platform
