// The combo box (COMBOBOX): a drop-down list, owner-drawn or plain, or
// editable with its own history, on a native combo box.
#include "platform/std_controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QValidator>
#include <algorithm>
#include <unordered_map>

#include "platform/accessible.h"
#include "platform/application.h"
#include "platform/codepage.h"
#include "platform/qt_bridge.h"
#include "platform/surface_impl.h"
#include "platform/sys_colors.h"
#include "platform/window_host.h"
#include "platform/std_controls_impl.h"

namespace platform {

using namespace std_controls_impl;

namespace {

// Asks the combo box's parent to draw one item (WM_DRAWITEM) into a memory
// surface and shows the result at r.
void OwnerDrawComboItem(HWND w, QPainter& p, const QRect& r, int item, UINT state, LPARAM data) {
  if (!IsWindow(w) || !w->Parent() || r.width() <= 0 || r.height() <= 0) return;
  Surface dc(r.width(), r.height());
  dc.FillRect(RECT{0, 0, r.width(), r.height()}, GetSysColor(COLOR_WINDOW));
  DRAWITEMSTRUCT di;
  di.CtlType = ODT_COMBOBOX;
  di.CtlID = static_cast<UINT>(w->Id());
  di.itemID = item;
  di.itemAction = ODA_DRAWENTIRE;
  di.itemState = state;
  di.hwndItem = w;
  di.hDC = &dc;
  di.rcItem = RECT{0, 0, r.width(), r.height()};
  di.itemData = data;
  SendMessage(w->Parent(), WM_DRAWITEM, static_cast<WPARAM>(w->Id()), reinterpret_cast<LPARAM>(&di));
  dc.impl()->End();
  p.drawImage(r.topLeft(), *dc.impl()->owned);
}

// The drop-down list's items of an owner-drawn combo box.
class OwnerDrawDelegate : public QStyledItemDelegate {
 public:
  OwnerDrawDelegate(HWND w, QObject* parent) : QStyledItemDelegate(parent), w_(w) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    const bool selected = (opt.state & (QStyle::State_Selected | QStyle::State_MouseOver)) != 0;
    OwnerDrawComboItem(w_, *p, opt.rect, index.row(), selected ? ODS_SELECTED : 0,
                       SendMessage(w_, CB_GETITEMDATA, static_cast<WPARAM>(index.row()), 0));
  }
  QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    // The items take the height of the program's 11-point sample text.
    return QSize(QStyledItemDelegate::sizeHint(opt, index).width(), 20);
  }

 private:
  HWND w_;
};

// The native box; an owner-drawn one lets its parent draw the closed box's
// current item too (as the edit part, ODS_COMBOBOXEDIT).
class NativeCombo : public QComboBox {
 public:
  NativeCombo(HWND w, bool ownerDraw, QWidget* parent) : QComboBox(parent), w_(w), ownerDraw_(ownerDraw) {
    if (ownerDraw_) setItemDelegate(new OwnerDrawDelegate(w, this));
  }

 protected:
  // A reader that meets the box itself (it has the keyboard focus) hears the
  // name the window gives (WM_GETACCINFO), not only the current item.
  void showEvent(QShowEvent* e) override {
    TakeAccessibleName();
    QComboBox::showEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    TakeAccessibleName();
    QComboBox::focusInEvent(e);
  }
  void paintEvent(QPaintEvent* e) override {
    if (!ownerDraw_) {
      QComboBox::paintEvent(e);
      return;
    }
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    if (currentIndex() >= 0) {
      const UINT state = ODS_COMBOBOXEDIT | (hasFocus() ? ODS_SELECTED | ODS_FOCUS : 0);
      OwnerDrawComboItem(w_, p, field, currentIndex(), state,
                         SendMessage(w_, CB_GETITEMDATA, static_cast<WPARAM>(currentIndex()), 0));
    }
  }

 private:
  void TakeAccessibleName() {
    if (!IsWindow(w_)) return;
    const QString name = ToQString(GetAccInfo(w_).name);
    if (name != accessibleName()) setAccessibleName(name);
  }

  HWND w_;
  bool ownerDraw_;
};

// The native combo box inside a COMBOBOX window, and the Qt input that is
// being offered to the window's procedure right now.
struct ComboState {
  QComboBox* box = nullptr;
  std::vector<LPARAM> data;
  bool* passToNative = nullptr;
  bool dropped = false;
};

ComboState* CS(HWND w) { return static_cast<ComboState*>(w->UserData()); }

// Offers a Qt input event on the native box to the window's procedure as
// messages; the event reaches the box only when the procedure chain lets it
// pass down to the control's own handling.
class ComboInput : public QObject {
 public:
  explicit ComboInput(HWND w) : w_(w) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (!IsWindow(w_) || !CS(w_)) return false;
    UINT msg = 0;
    WPARAM wp = 0;
    LPARAM lp = 0;
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(e);
        NoteModifiers(ke->modifiers());
        int vk = VirtualKeyFromQt(ke->key(), (ke->modifiers() & Qt::KeypadModifier) != 0);
        if (!vk) return false;
        NoteKey(vk, e->type() == QEvent::KeyPress);
        msg = e->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
        wp = static_cast<WPARAM>(vk);
        lp = e->type() == QEvent::KeyPress ? 1 : static_cast<LPARAM>(0xC0000001u);
        break;
      }
      case QEvent::FocusIn:
        if (GetFocus() != w_) w_->SetFocus();
        return false;
      default: return false;
    }
    bool pass = false;
    ComboState* st = CS(w_);
    bool* outer = st->passToNative;
    st->passToNative = &pass;
    SendMessage(w_, msg, wp, lp);
    if (IsWindow(w_) && CS(w_)) CS(w_)->passToNative = outer;
    return !pass;
  }

 private:
  HWND w_;
};

// Program text is Windows-1252. A character the code page lacks (an emoji,
// most scripts) could only be handed on as a stand-in, and a search for "?"
// finds what the user never typed, so typing or pasting one is refused with
// a beep and the edit stays as it was.
class AnsiOnlyValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    for (char32_t cp : input.toUcs4()) {
      if (cp != U'?' && CodePointToAnsi(cp) == '?') {
        MessageBeep(0);
        return Invalid;
      }
    }
    return Acceptable;
  }
};

// Changing the list never changes what the edit part shows, nor where its
// caret and selection are: the box would show the first item added to an
// empty list, and a reset text puts the caret at its end, so that letters
// typed next would land elsewhere.
class EditPartKept {
 public:
  explicit EditPartKept(QLineEdit* edit) : edit_(edit) {
    if (!edit_) return;
    text_ = edit_->text();
    cursor_ = edit_->cursorPosition();
    if (edit_->hasSelectedText()) {
      selStart_ = edit_->selectionStart();
      selLength_ = static_cast<int>(edit_->selectedText().size());
    }
  }
  ~EditPartKept() {
    if (!edit_ || edit_->text() == text_) return;
    edit_->setText(text_);
    if (selLength_ > 0 && cursor_ == selStart_)
      edit_->setSelection(selStart_ + selLength_, -selLength_);
    else if (selLength_ > 0)
      edit_->setSelection(selStart_, selLength_);
    else
      edit_->setCursorPosition(cursor_);
  }
  EditPartKept(const EditPartKept&) = delete;
  EditPartKept& operator=(const EditPartKept&) = delete;

 private:
  QLineEdit* edit_;
  QString text_;
  int cursor_ = 0;
  int selStart_ = 0;
  int selLength_ = 0;
};

}  // namespace

LRESULT std_controls_impl::ComboProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  ComboState* s = CS(w);
  switch (msg) {
    case WM_CREATE: {
      auto* st = new ComboState();
      OwnState(w, st);
      const DWORD type = w->Style() & 3;
      st->box = new NativeCombo(w, (w->Style() & CBS_OWNERDRAWFIXED) != 0, w->host());
      st->box->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
      st->box->setInsertPolicy(QComboBox::NoInsert);
      // What the user types is the text, letter for letter: an editable box
      // would otherwise complete it inline from its list (and Enter would
      // take the completion). The list is offered in the drop-down only.
      if (st->box->isEditable()) st->box->setCompleter(nullptr);
      st->box->setMaxVisibleItems(12);
      st->box->setFont(Font::Stock(ANSI_VAR_FONT).impl()->qfont);
      if (st->box->lineEdit()) {
        st->box->lineEdit()->setFont(Font::Stock(ANSI_VAR_FONT).impl()->qfont);
        st->box->lineEdit()->setValidator(new AnsiOnlyValidator(st->box->lineEdit()));
      }
      // The box sits inside the window's frame (a client edge), which adds
      // to the box's own height rather than squeezing it.
      w->host()->fixedHeight = std::max(21, st->box->sizeHint().height()) + 2 * w->host()->Inset();
      w->host()->setFocusProxy(st->box);
      st->box->setFocusPolicy((w->Style() & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
      auto* filter = new ComboInput(w);
      filter->setParent(st->box);
      st->box->installEventFilter(filter);
      if (st->box->lineEdit()) st->box->lineEdit()->installEventFilter(filter);
      QObject::connect(st->box, QOverload<int>::of(&QComboBox::activated), st->box, [w](int) {
        if (IsWindow(w)) {
          Notify(w, CBN_SELCHANGE);
          if (IsWindow(w)) Notify(w, CBN_SELENDOK);
        }
      });
      if (st->box->lineEdit())
        QObject::connect(st->box->lineEdit(), &QLineEdit::textEdited, st->box, [w](const QString&) {
          if (IsWindow(w)) Notify(w, CBN_EDITCHANGE);
        });
      st->box->show();
      return 0;
    }
    case WM_SIZE:
      if (s && s->box) s->box->setGeometry(w->host()->ClientArea());
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      DefWindowProc(w, msg, wp, lp);
      if (wp && s && s->box) s->box->setFont(reinterpret_cast<const Font*>(wp)->impl()->qfont);
      return 0;
    case WM_SETFOCUS:
      if (s && s->box && !s->box->hasFocus()) s->box->setFocus(Qt::OtherFocusReason);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      // The control's own handling: let the native box have the key.
      if (s && s->passToNative) {
        *s->passToNative = true;
      } else if (s && s->box) {
        // Sent by the program rather than typed: hand it to the box.
        QWidget* target = s->box->lineEdit() ? static_cast<QWidget*>(s->box->lineEdit()) : s->box;
        if (msg == WM_CHAR) {
          QKeyEvent ev(QEvent::KeyPress, 0, Qt::NoModifier, ToQString(std::string(1, static_cast<char>(wp))));
          QApplication::sendEvent(target, &ev);
        }
      }
      return 0;
    case WM_SETTEXT:
      DefWindowProc(w, msg, wp, lp);
      if (s && s->box) {
        if (s->box->lineEdit())
          s->box->lineEdit()->setText(ToQString(CopyText(lp)));
        else
          s->box->setCurrentIndex(s->box->findText(ToQString(CopyText(lp)), Qt::MatchFixedString));
      }
      return 1;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      std::string t = s && s->box ? FromQString(s->box->currentText()) : std::string();
      if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(t.size());
      if (wp == 0 || !lp) return 0;
      t.resize(std::min(t.size(), static_cast<size_t>(wp) - 1));
      return CopyOut(t, lp);
    }
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      int at = msg == CB_ADDSTRING || static_cast<int>(wp) < 0 || static_cast<int>(wp) > s->box->count()
                   ? s->box->count()
                   : static_cast<int>(wp);
      QString text = ToQString(CopyText(lp));
      if (msg == CB_ADDSTRING && (w->Style() & CBS_SORT)) {
        // A sorted box puts the item before the first one that sorts after
        // it, ignoring case; equal items keep the order they came in.
        at = 0;
        while (at < s->box->count() && s->box->itemText(at).compare(text, Qt::CaseInsensitive) <= 0) ++at;
      }
      const EditPartKept keep(s->box->lineEdit());
      s->box->insertItem(at, text);
      s->data.insert(s->data.begin() + at, 0);
      return at;
    }
    case CB_DELETESTRING: {
      const int i = static_cast<int>(wp);
      if (i < 0 || i >= s->box->count()) return CB_ERR;
      const EditPartKept keep(s->box->lineEdit());
      s->box->removeItem(i);
      s->data.erase(s->data.begin() + i);
      return s->box->count();
    }
    case CB_RESETCONTENT:
      s->box->clear();
      s->data.clear();
      return 0;
    case CB_GETCOUNT: return s->box->count();
    case CB_GETCURSEL: return s->box->currentIndex();
    case CB_SETCURSEL: {
      const int i = static_cast<int>(wp);
      if (i < 0 || i >= s->box->count()) {
        s->box->setCurrentIndex(-1);
        if (s->box->lineEdit()) s->box->lineEdit()->clear();
        return CB_ERR;
      }
      s->box->setCurrentIndex(i);
      if (s->box->lineEdit()) s->box->lineEdit()->setText(s->box->itemText(i));
      return i;
    }
    case CB_GETLBTEXT:
      if (static_cast<int>(wp) < 0 || static_cast<int>(wp) >= s->box->count()) return CB_ERR;
      return CopyOut(FromQString(s->box->itemText(static_cast<int>(wp))), lp);
    case CB_GETLBTEXTLEN:
      if (static_cast<int>(wp) < 0 || static_cast<int>(wp) >= s->box->count()) return CB_ERR;
      return static_cast<LRESULT>(FromQString(s->box->itemText(static_cast<int>(wp))).size());
    case CB_FINDSTRINGEXACT: {
      const QString want = ToQString(CopyText(lp));
      const int n = s->box->count();
      const int start = static_cast<int>(wp) < -1 || static_cast<int>(wp) >= n ? -1 : static_cast<int>(wp);
      for (int k = 1; k <= n; ++k) {
        int i = (start + k) % n;
        if (s->box->itemText(i).compare(want, Qt::CaseInsensitive) == 0) return i;
      }
      return CB_ERR;
    }
    case CB_SELECTSTRING: {
      LRESULT i = ComboProc(w, CB_FINDSTRINGEXACT, wp, lp);
      if (i != CB_ERR) ComboProc(w, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return i;
    }
    case CB_GETITEMDATA: return static_cast<int>(wp) >= 0 && wp < s->data.size() ? s->data[wp] : CB_ERR;
    case CB_SETITEMDATA:
      if (static_cast<int>(wp) < 0 || wp >= s->data.size()) return CB_ERR;
      s->data[wp] = lp;
      return 0;
    case CB_SETEDITSEL:
      if (s->box->lineEdit()) {
        const int len = s->box->lineEdit()->text().size();
        int start = static_cast<short>(LOWORD(static_cast<WPARAM>(lp)));
        int end = static_cast<short>(HIWORD(static_cast<WPARAM>(lp)));
        if (start < 0) {
          s->box->lineEdit()->deselect();
          return 1;
        }
        if (end < 0 || end > len) end = len;
        start = std::min(start, len);
        if (start == end)
          s->box->lineEdit()->setCursorPosition(end);
        else
          s->box->lineEdit()->setSelection(start, end - start);
        return 1;
      }
      return CB_ERR;
    case CB_GETEDITSEL: {
      if (!s->box->lineEdit()) return CB_ERR;
      QLineEdit* le = s->box->lineEdit();
      int a = le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
      int b = le->hasSelectedText() ? le->selectionEnd() : le->cursorPosition();
      return MAKELPARAM(a, b);
    }
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
      // The editing commands of an editable box act on its edit part.
      if (QLineEdit* le = s->box->lineEdit()) {
        if (msg == WM_CUT) le->cut();
        if (msg == WM_COPY) le->copy();
        if (msg == WM_PASTE) le->paste();
        if (msg == WM_CLEAR) le->del();
        if (msg == WM_UNDO) le->undo();
        return 1;
      }
      return 0;
    case CB_SHOWDROPDOWN:
      if (wp)
        s->box->showPopup();
      else
        s->box->hidePopup();
      return 1;
    case CB_GETDROPPEDSTATE: return s->box->view() && s->box->view()->isVisible() ? 1 : 0;
    case CB_LIMITTEXT:
      if (s->box->lineEdit()) s->box->lineEdit()->setMaxLength(wp ? static_cast<int>(wp) : 32767);
      return 1;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

}  // namespace platform
