// The accessibility bridge: Qt's accessible interfaces for our windows, fed
// by their descriptions (accessible_info.cpp), and the events that tell the
// desktop of changes. One file because the interfaces (a window, its
// virtual children, its table, its text) derive from one another inside it
// and share the factory that makes them.
#include "platform/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <utility>

#include "platform/qt_bridge.h"
#include "platform/std_control_messages.h"
#include "platform/window_host.h"

namespace platform {

namespace {

// Any role not listed below, including values outside the enumeration, falls through to Pane.
QAccessible::Role ToQtRole(AccRole r) {
  switch (r) {
    case AccRole::Frame: return QAccessible::Window;
    case AccRole::Dialog: return QAccessible::Dialog;
    case AccRole::PushButton: return QAccessible::PushButton;
    case AccRole::Link: return QAccessible::Link;
    case AccRole::CheckBox: return QAccessible::CheckBox;
    case AccRole::Radio: return QAccessible::RadioButton;
    case AccRole::StaticText: return QAccessible::StaticText;
    case AccRole::StatusText: return QAccessible::StatusBar;
    case AccRole::Grouping: return QAccessible::Grouping;
    case AccRole::List: return QAccessible::List;
    case AccRole::ListItem: return QAccessible::ListItem;
    case AccRole::Table: return QAccessible::Table;
    case AccRole::Row: return QAccessible::Row;
    case AccRole::Cell: return QAccessible::Cell;
    case AccRole::ColumnHeader: return QAccessible::ColumnHeader;
    case AccRole::ComboBox: return QAccessible::ComboBox;
    case AccRole::Text: return QAccessible::EditableText;
    case AccRole::ProgressBar: return QAccessible::ProgressBar;
    case AccRole::ScrollBar: return QAccessible::ScrollBar;
    case AccRole::Pane: return QAccessible::Pane;
  }
  return QAccessible::Pane;
}

// Only the flags the description carries are set; invisible is left to the callers, which derive
// it from the host widget.
QAccessible::State ToQtState(const AccInfo& info) {
  QAccessible::State s;
  s.focused = (info.states & ACC_FOCUSED) != 0;
  s.focusable = (info.states & ACC_FOCUSABLE) != 0;
  s.pressed = (info.states & ACC_PRESSED) != 0;
  s.checked = (info.states & ACC_CHECKED) != 0;
  s.checkable = (info.states & ACC_CHECKABLE) != 0;
  s.disabled = (info.states & ACC_DISABLED) != 0;
  s.readOnly = (info.states & ACC_READONLY) != 0;
  s.selected = (info.states & ACC_SELECTED) != 0;
  s.selectable = (info.states & ACC_SELECTABLE) != 0;
  s.defaultButton = (info.states & ACC_DEFAULT) != 0;
  s.multiLine = (info.states & ACC_MULTILINE) != 0;
  s.offscreen = (info.states & ACC_OFFSCREEN) != 0;
  return s;
}

// Kinds the description has no field for answer with an empty string.
QString TextOf(const AccInfo& info, QAccessible::Text t) {
  switch (t) {
    case QAccessible::Name: return ToQString(info.name);
    case QAccessible::Description: return ToQString(info.description);
    case QAccessible::Value: return ToQString(info.value);
    case QAccessible::Accelerator: return ToQString(info.shortcut);
    default: return QString();
  }
}

QStringList ActionNamesOf(const AccInfo& info) {
  QStringList names;
  if (info.actions & ACC_ACTION_PRESS) names << QAccessibleActionInterface::pressAction();
  if (info.actions & ACC_ACTION_TOGGLE) names << QAccessibleActionInterface::toggleAction();
  return names;
}

// Names other than press and toggle map to 0, which the callers take as no action.
uint32_t ActionFromName(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction()) return ACC_ACTION_PRESS;
  if (name == QAccessibleActionInterface::toggleAction()) return ACC_ACTION_TOGGLE;
  return 0;
}

// Runs an action the window did not take itself: standard buttons click.
bool DoAction(HWND w, int child, uint32_t action) {
  if (!IsWindow(w)) return false;
  // Child numbers follow the window's scheme: 0 is the window itself, k > 0 its k-th described
  // item. A nonzero reply from the window means it ran the action, and no fallback runs.
  if (SendMessage(w, WM_ACCDOACTION, static_cast<WPARAM>(child), static_cast<LPARAM>(action))) return true;
  // Fallbacks for standard controls: a BUTTON window clicks on press or toggle, and a LISTBOX item
  // k is selected as row k - 1, so child 3 selects row 2.
  if (child == 0 && w->ClassName() == "BUTTON" && (action & (ACC_ACTION_PRESS | ACC_ACTION_TOGGLE))) {
    SendMessage(w, BM_CLICK, 0, 0);
    return true;
  }
  if (child > 0 && w->ClassName() == "LISTBOX" && action == ACC_ACTION_PRESS) {
    SendMessage(w, LB_SETCURSEL, static_cast<WPARAM>(child - 1), 0);
    return true;
  }
  return false;
}

// Runs a reader's action once its call has returned. A press may open a
// modal dialog whose loop runs until the dialog closes; run inside the call,
// the reader would wait that long for its answer (over the bus: until its
// call times out). Nothing runs when the window has gone meanwhile.
void PostAction(Window::Host* host, int child, uint32_t action) {
  // An action name that maps to nothing (0) posts nothing.
  if (!host || !action) return;
  QPointer<Window::Host> target(host);
  // The host is the timer's context, so Qt drops the call if the host is destroyed first; the
  // QPointer and IsWindow checks also cover a host that lives on while its window handle is gone.
  QTimer::singleShot(0, host, [target, child, action] {
    if (target && target->win && IsWindow(target->win)) DoAction(target->win, child, action);
  });
}

class WindowAccessible;

// An item a window describes (a list item, a cell, a column header): it has
// no object of its own and no children; its parent is the window's host.
class VirtualLeaf : public QAccessibleInterface {
 public:
  explicit VirtualLeaf(Window::Host* host) : host_(host) {}
  QObject* object() const override { return nullptr; }
  // The item's window is the top-level QWindow of the host, none once the host is gone.
  QWindow* window() const override { return host_ ? host_->window()->windowHandle() : nullptr; }
  // The parent is whatever interface Qt keeps for the host, made by HostFactory, so leaves hang
  // under the window's WindowAccessible.
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(host_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

 protected:
  QPointer<Window::Host> host_;
};

// Virtual child k of a window: an item its procedure describes.
class VirtualChild : public VirtualLeaf, public QAccessibleActionInterface, public QAccessibleTableCellInterface {
 public:
  VirtualChild(Window::Host* host, int index) : VirtualLeaf(host), index_(index) {}

  // A child stays valid while its window lives and its index is below the count the window now
  // reports, so items past a shrunk list turn invalid rather than being deleted.
  bool isValid() const override { return Win() && index_ < GetAccInfo(Win()).childCount; }
  QString text(QAccessible::Text t) const override { return TextOf(Info(), t); }
  void setText(QAccessible::Text, const QString&) override {}
  // On the screen, from the place the window gives in its client area.
  QRect rect() const override {
    const AccInfo info = Info();
    if (!info.hasRect || !Win()) return QRect();
    // Example: an item at client (10, 20) sized 100 by 16 in a window whose client origin is at
    // screen (300, 200) gives QRect(310, 220, 100, 16).
    const POINT p = Win()->ClientToScreen(POINT{info.rect.left, info.rect.top});
    return QRect(p.x, p.y, info.rect.Width(), info.rect.Height());
  }
  QAccessible::Role role() const override { return ToQtRole(Info().role); }
  QAccessible::State state() const override {
    QAccessible::State s = ToQtState(Info());
    // A hidden or destroyed host marks the item invisible, which the description alone cannot
    // tell.
    if (!host_ || !host_->isVisible()) s.invisible = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    // The cell interface is offered only while the window answers as a table, read afresh on each
    // call.
    if (t == QAccessible::TableCellInterface && Columns() > 0) return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
  }
  QStringList actionNames() const override { return ActionNamesOf(Info()); }
  void doAction(const QString& name) override {
    // Qt's index k is the window's child k + 1, since the window keeps 0 for itself.
    if (Win()) PostAction(host_, index_ + 1, ActionFromName(name));
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // A cell of a table: virtual child row * columns + column.
  bool isSelected() const override { return (Info().states & ACC_SELECTED) != 0; }
  QList<QAccessibleInterface*> columnHeaderCells() const override;
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  // Row-major: with 3 columns, index 7 is row 2, column 1.
  int columnIndex() const override { return Columns() > 0 ? index_ % Columns() : 0; }
  int rowIndex() const override { return Columns() > 0 ? index_ / Columns() : 0; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  // The handle is checked on every use, since the host widget can outlive the window it shows.
  HWND Win() const { return host_ && host_->win && IsWindow(host_->win) ? host_->win : nullptr; }
  // Every call asks the window again; nothing is cached, so the values follow the window's
  // changes.
  AccInfo Info() const { return Win() ? GetAccInfo(Win(), index_ + 1) : AccInfo(); }
  // The columns of the table this is a cell of; 0 when the window is no table.
  int Columns() const {
    AccTable t;
    return Win() && GetAccTable(Win(), &t) ? static_cast<int>(t.columns.size()) : 0;
  }

  int index_;
};

// The header of a table's column: its name, read from the table's answer.
class ColumnHeaderCell : public VirtualLeaf {
 public:
  ColumnHeaderCell(Window::Host* host, int column) : VirtualLeaf(host), column_(column) {}

  // Read from the table each time, so a header beyond a narrowed table turns invalid.
  bool isValid() const override { return column_ < static_cast<int>(Table().columns.size()); }
  QString text(QAccessible::Text t) const override {
    const AccTable table = Table();
    // The column is checked again against the table just read, which may have narrowed since
    // isValid.
    if (t != QAccessible::Name || column_ >= static_cast<int>(table.columns.size())) return QString();
    return ToQString(table.columns[column_]);
  }
  void setText(QAccessible::Text, const QString&) override {}
  // No place on the screen is known for a header; an empty rect is returned.
  QRect rect() const override { return QRect(); }
  QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.readOnly = true;
    if (!host_ || !host_->isVisible()) s.invisible = true;
    return s;
  }

 private:
  AccTable Table() const {
    AccTable t;
    HWND w = host_ && host_->win && IsWindow(host_->win) ? host_->win : nullptr;
    if (!w || !GetAccTable(w, &t)) return AccTable();
    return t;
  }

  int column_;
};

// A window's host widget as the desktop sees it: Qt's own children (child
// windows, scroll bars, embedded Qt controls) first, then the window's
// virtual children.
class WindowAccessible : public QAccessibleWidget, public QAccessibleValueInterface, public QAccessibleTableInterface {
 public:
  explicit WindowAccessible(Window::Host* host) : QAccessibleWidget(host), host_(host) {}
  ~WindowAccessible() override {
    // Interfaces registered with Qt belong to Qt until deleted through it; deleting them here ends
    // the lazily made children and headers with their window's interface.
    for (const auto& [k, id] : virtualIds_) QAccessible::deleteAccessibleInterface(id);
    for (const auto& [c, id] : headerIds_) QAccessible::deleteAccessibleInterface(id);
  }

  QAccessible::Role role() const override { return ToQtRole(Info().role); }
  QString text(QAccessible::Text t) const override {
    // Without a live window the widget's own texts stand in.
    if (!Win()) return QAccessibleWidget::text(t);
    return TextOf(Info(), t);
  }
  QAccessible::State state() const override {
    // Starts from Qt's state for the widget and overrides only the flags the window describes; the
    // rest, invisible and offscreen among them, stay as QAccessibleWidget computes them.
    QAccessible::State s = QAccessibleWidget::state();
    const QAccessible::State own = ToQtState(Info());
    s.focused = own.focused;
    s.focusable = own.focusable;
    s.pressed = own.pressed;
    s.checked = own.checked;
    s.checkable = own.checkable;
    s.disabled = own.disabled;
    s.readOnly = own.readOnly;
    s.selected = own.selected;
    s.selectable = own.selectable;
    s.defaultButton = own.defaultButton;
    s.multiLine = own.multiLine;
    return s;
  }

  // The described children (list items, cells) come first, so that item k
  // is child k whatever native windows (a scroll bar) the control holds.
  int childCount() const override { return Info().childCount + QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int index) const override {
    const int described = Info().childCount;
    if (index < 0) return nullptr;
    // Example: with 3 described items and 2 Qt children, indexes 0 to 2 are items and index 3 is
    // Qt's child 0.
    if (index >= described) return QAccessibleWidget::child(index - described);
    auto it = virtualIds_.find(index);
    if (it != virtualIds_.end()) return QAccessible::accessibleInterface(it->second);
    // Made on first request and registered, so later requests return the same interface through
    // its id.
    auto* item = new VirtualChild(host_, index);
    virtualIds_[index] = QAccessible::registerAccessibleInterface(item);
    return item;
  }
  int indexOfChild(const QAccessibleInterface* c) const override {
    // A virtual child is found by a linear search of the cache; a Qt child's index is shifted past
    // the described items.
    for (const auto& [k, id] : virtualIds_)
      if (QAccessible::accessibleInterface(id) == c) return k;
    const int real = QAccessibleWidget::indexOfChild(c);
    return real < 0 ? real : Info().childCount + real;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    // The value interface is offered only when the window describes a range; the table interface
    // only while it answers GetAccTable.
    if (t == QAccessible::ValueInterface && Info().hasRange) return static_cast<QAccessibleValueInterface*>(this);
    if (t == QAccessible::TableInterface && IsTable()) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  QStringList actionNames() const override {
    const AccInfo info = Info();
    QStringList names = ActionNamesOf(info);
    // Focusable windows also offer Qt's set-focus action, which doAction runs at once rather than
    // posting.
    if (info.states & ACC_FOCUSABLE) names << setFocusAction();
    return names;
  }
  void doAction(const QString& name) override {
    const uint32_t action = ActionFromName(name);
    // Press and toggle are posted with child 0, meaning the window itself; other names fall to the
    // set-focus branch or to Qt.
    if (action && Win()) {
      PostAction(host_, 0, action);
      return;
    }
    if (name == setFocusAction() && Win()) {
      Win()->SetFocus();
      return;
    }
    QAccessibleWidget::doAction(name);
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    const AccInfo info = Info();
    // The shortcut is offered for press and toggle only.
    if (ActionFromName(name) && !info.shortcut.empty()) return {ToQString(info.shortcut)};
    return {};
  }

  QVariant currentValue() const override { return Info().current; }
  // Readers cannot set the value here, and the step is fixed at 1; the value changes only through
  // the window.
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return Info().maximum; }
  QVariant minimumValue() const override { return Info().minimum; }
  QVariant minimumStepSize() const override { return 1.0; }

  // A table: its cells are the virtual children, row by row.
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    const AccTable t = Table();
    const int columns = static_cast<int>(t.columns.size());
    // Bounds are the window's row count and the number of column names. With 4 columns, row 2,
    // column 1 is child 9.
    if (row < 0 || row >= t.rows || column < 0 || column >= columns) return nullptr;
    return child(VirtualIndex(row * columns + column));
  }
  int selectedCellCount() const override {
    const AccTable t = Table();
    // One row at most is selected, and the whole of it: its cells are the column count, else none.
    return t.selectedRow >= 0 ? static_cast<int>(t.columns.size()) : 0;
  }
  QList<QAccessibleInterface*> selectedCells() const override {
    const AccTable t = Table();
    QList<QAccessibleInterface*> cells;
    // Cells come through cellAt, so they are the same cached interfaces child() hands out.
    for (int c = 0; t.selectedRow >= 0 && c < static_cast<int>(t.columns.size()); ++c)
      if (QAccessibleInterface* cell = cellAt(t.selectedRow, c)) cells << cell;
    return cells;
  }
  QString columnDescription(int column) const override {
    const AccTable t = Table();
    return column >= 0 && column < static_cast<int>(t.columns.size()) ? ToQString(t.columns[column]) : QString();
  }
  QString rowDescription(int) const override { return QString(); }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return Table().selectedRow >= 0 ? 1 : 0; }
  int columnCount() const override { return static_cast<int>(Table().columns.size()); }
  int rowCount() const override { return Table().rows; }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override {
    const int sel = Table().selectedRow;
    return sel >= 0 ? QList<int>{sel} : QList<int>{};
  }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override { return row >= 0 && Table().selectedRow == row; }
  // The window answers nonzero when it selected the row; unselecting is not offered.
  bool selectRow(int row) override { return Win() && SendMessage(Win(), WM_ACCSELECTROW, static_cast<WPARAM>(row), 0); }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  // Cells read the window afresh by their index each time, and one past the
  // new end is no longer valid: nothing is kept to drop.
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

  // The header of a table's column, the same interface each time.
  QAccessibleInterface* HeaderCell(int column) const {
    // Cached by column and registered like the virtual children, so Qt sees one interface per
    // header.
    if (column < 0 || column >= columnCount()) return nullptr;
    auto it = headerIds_.find(column);
    if (it != headerIds_.end()) return QAccessible::accessibleInterface(it->second);
    auto* cell = new ColumnHeaderCell(host_, column);
    headerIds_[column] = QAccessible::registerAccessibleInterface(cell);
    // Qt owns the cell through the registration, and the destructor deletes it by id.
    return cell;
  }

  // The child index Qt uses for virtual child k.
  int VirtualIndex(int k) const { return k; }

 private:
  HWND Win() const { return host_ && host_->win && IsWindow(host_->win) ? host_->win : nullptr; }
  AccInfo Info() const { return Win() ? GetAccInfo(Win()) : AccInfo(); }
  bool IsTable() const {
    AccTable t;
    return Win() && GetAccTable(Win(), &t);
  }
  AccTable Table() const {
    AccTable t;
    if (!Win() || !GetAccTable(Win(), &t)) return AccTable();
    return t;
  }

  QPointer<Window::Host> host_;
  mutable std::map<int, QAccessible::Id> virtualIds_;
  mutable std::map<int, QAccessible::Id> headerIds_;
};

QList<QAccessibleInterface*> VirtualChild::columnHeaderCells() const {
  const int columns = Columns();
  // The parent is the host's interface; the cast finds it for plain and text windows alike, since
  // TextWindowAccessible derives from WindowAccessible.
  auto* table = dynamic_cast<WindowAccessible*>(parent());
  QAccessibleInterface* header = table && columns > 0 ? table->HeaderCell(index_ % columns) : nullptr;
  return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

AccessibleEventHook gEventHook = nullptr;

void Raise(QAccessibleEvent& ev) {
  // The test hook sees every raised event before Qt passes it on.
  if (gEventHook) gEventHook(&ev);
  QAccessible::updateAccessibility(&ev);
}

QAccessibleInterface* MakeTextWindowAccessible(Window::Host* host);

QAccessibleInterface* HostFactory(const QString&, QObject* object) {
  auto* host = dynamic_cast<Window::Host*>(object);
  if (!host || !host->win) return nullptr;
  AccText text;
  // A window that answers GetAccText gets the text interface on top of the window's; any other
  // host gets the plain one. Objects that are no host, or whose window is gone, get nothing from
  // this factory.
  if (GetAccText(host->win, &text)) return MakeTextWindowAccessible(host);
  return new WindowAccessible(host);
}

// ---- Text windows -------------------------------------------------------

// A text window as the desktop sees it: the window's description plus the
// text interface over its lines.
class TextWindowAccessible : public WindowAccessible,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
 public:
  // known_ starts as the whole text when the interface is made, so the first TextChanged compares
  // against that; Whole() uses host_, which is declared before known_ and so is set first.
  explicit TextWindowAccessible(Window::Host* host) : WindowAccessible(host), host_(host), known_(Whole()) {}

  // The text last announced, replaced by now.
  QString TakeKnownText(const QString& now) { return std::exchange(known_, now); }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface) {
      AccText text;
      // Editing is offered only while the window gives a replace callback.
      return Text(&text) && text.replace ? static_cast<QAccessibleEditableTextInterface*>(this) : nullptr;
    }
    return WindowAccessible::interface_cast(t);
  }

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    AccText t;
    if (selectionIndex != 0 || !Text(&t)) return;
    // Anchor and end may come in either order; offsets are reordered so start is never past end,
    // and an empty span reports no selection.
    const int64_t a = AccTextOffset(t, t.anchorLine, t.anchorCol);
    const int64_t b = AccTextOffset(t, t.endLine, t.endCol);
    if (a == b) return;
    *startOffset = static_cast<int>(std::min(a, b));
    *endOffset = static_cast<int>(std::max(a, b));
  }
  int selectionCount() const override {
    int s = 0, e = 0;
    selection(0, &s, &e);
    return s != e ? 1 : 0;
  }
  // One selection at most: adding one replaces it.
  void addSelection(int startOffset, int endOffset) override { Select(startOffset, endOffset); }
  void removeSelection(int selectionIndex) override {
    // Removing collapses the selection onto the caret.
    if (selectionIndex == 0) setCursorPosition(cursorPosition());
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex == 0) Select(startOffset, endOffset);
  }
  void setCursorPosition(int position) override { Select(position, position); }
  // Only the caret moves; the length is not used.
  void scrollToSubstring(int startIndex, int) override { setCursorPosition(startIndex); }

  // Editing, while the text may be changed.
  void deleteText(int startOffset, int endOffset) override { Replace(startOffset, endOffset, QString()); }
  void insertText(int offset, const QString& text) override { Replace(offset, offset, text); }
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    Replace(startOffset, endOffset, text);
  }

  int cursorPosition() const override {
    AccText t;
    return Text(&t) ? static_cast<int>(AccTextOffset(t, t.caretLine, t.caretCol)) : 0;
  }
  // Only the lines the span touches are read.
  QString text(int startOffset, int endOffset) const override {
    AccText t;
    if (!Text(&t) || endOffset <= startOffset) return QString();
    int l1 = 0, c1 = 0, l2 = 0, c2 = 0;
    // Negative starts count from 0. Columns slice the line's bytes, and the lines are joined with
    // a '\n', the same join Whole() uses.
    AccTextPosition(t, std::max(startOffset, 0), &l1, &c1);
    AccTextPosition(t, endOffset, &l2, &c2);
    QString out;
    for (int k = l1; k <= l2; ++k) {
      const std::string bytes = t.line(k);
      const size_t from = k == l1 ? static_cast<size_t>(c1) : 0;
      const size_t to = k == l2 ? static_cast<size_t>(c2) : bytes.size();
      if (to > from) out += ToQString(bytes.substr(from, to - from));
      if (k < l2) out += QLatin1Char('\n');
    }
    return out;
  }
  int characterCount() const override {
    AccText t;
    if (!Text(&t) || t.lineCount <= 0) return 0;
    // INT_MAX as column asks for the offset at the end of the last line, which is the text's
    // length.
    return static_cast<int>(AccTextOffset(t, t.lineCount - 1, INT_MAX));
  }
  QRect characterRect(int offset) const override {
    AccText t;
    if (!Text(&t) || !Win()) return QRect();
    int line = 0, col = 0;
    AccTextPosition(t, offset, &line, &col);
    const POINT p =
        Win()->ClientToScreen(POINT{t.originX + col * t.charWidth, t.originY + (line - t.firstLine) * t.lineHeight});
    return QRect(p.x, p.y, t.charWidth, t.lineHeight);
  }
  int offsetAtPoint(const QPoint& point) const override {
    AccText t;
    // Zero sizes would divide by zero below, so they answer -1 at once.
    if (!Text(&t) || !Win() || t.charWidth <= 0 || t.lineHeight <= 0) return -1;
    const POINT p = Win()->ScreenToClient(POINT{point.x(), point.y()});
    if (p.x < t.originX || p.y < t.originY) return -1;
    const int line = t.firstLine + (p.y - t.originY) / t.lineHeight;
    if (line >= t.lineCount) return -1;
    const int col = (p.x - t.originX) / t.charWidth;
    if (col >= AccTextLineLength(t, line)) return -1;
    return static_cast<int>(AccTextOffset(t, line, col));
  }
  // The attributes run line by line, break included: a bookmarked line
  // reads "bookmark:true;", any other nothing.
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    AccText t;
    if (!Text(&t) || offset < 0) return QString();
    int line = 0, col = 0;
    AccTextPosition(t, offset, &line, &col);
    const int64_t start = AccTextOffset(t, line, 0);
    // The run covers the line and its break; the last line has none. Example: a line starting at
    // offset 10 with 4 characters runs to 15, or to 14 when it is the last.
    const int64_t end = start + AccTextLineLength(t, line) + (line + 1 < t.lineCount ? 1 : 0);
    if (offset >= end) return QString();
    *startOffset = static_cast<int>(start);
    *endOffset = static_cast<int>(end);
    // bookmarked is optional; without it no line is marked.
    return t.bookmarked && t.bookmarked(line) ? QStringLiteral("bookmark:true;") : QString();
  }

  using WindowAccessible::text;

 private:
  HWND Win() const { return host_ && host_->win && IsWindow(host_->win) ? host_->win : nullptr; }
  // Fills t only while the window lives and answers with its text callbacks; each method reads it
  // anew.
  bool Text(AccText* t) const { return Win() && GetAccText(Win(), t); }
  void Select(int anchor, int end) {
    AccText t;
    if (!Text(&t) || !t.select) return;
    int al = 0, ac = 0, el = 0, ec = 0;
    AccTextPosition(t, anchor, &al, &ac);
    AccTextPosition(t, end, &el, &ec);
    t.select(al, ac, el, ec);
  }
  void Replace(int start, int end, const QString& with) {
    AccText t;
    if (!Text(&t) || !t.replace) return;
    int l1 = 0, c1 = 0, l2 = 0, c2 = 0;
    // Ends may come in either order.
    AccTextPosition(t, std::min(start, end), &l1, &c1);
    AccTextPosition(t, std::max(start, end), &l2, &c2);
    QString lines = with;
    // CRLF is replaced first so it becomes one '\n', not two; lone CRs follow.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(l1, c1, l2, c2, FromQString(lines));
  }
  QString Whole() const {
    AccText t;
    if (!Text(&t)) return QString();
    QString all;
    for (int k = 0; k < t.lineCount; ++k) {
      if (k) all += QLatin1Char('\n');
      all += ToQString(t.line(k));
    }
    return all;
  }

  QPointer<Window::Host> host_;
  QString known_;
};

// Defined after the class so that HostFactory, above it, can make one through the declaration.
QAccessibleInterface* MakeTextWindowAccessible(Window::Host* host) { return new TextWindowAccessible(host); }

// ---- end of text windows ------------------------------------------------

}  // namespace

void SetAccessibleEventHookForTest(AccessibleEventHook hook) { gEventHook = hook; }

void InstallAccessibleFactory() {
  // The static flag makes repeated calls install the factory and focus observer once.
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(HostFactory);
  // Every focus change the platform observes is raised as a Focus event on that window.
  SetFocusObserver([](HWND w) { NotifyAccessibleEvent(w, AccEvent::Focus); });
}

void NotifyAccessibleEvent(HWND w, AccEvent kind, int child) {
  // Nobody listens: no interfaces are made, nothing is asked.
  if (!gEventHook && !QAccessible::isActive()) return;
  // Events for windows without a host widget are dropped.
  if (!IsWindow(w) || !w->host()) return;
  QWidget* host = w->host();
  QObject* target = host;
  int index = -1;
  // The window's child numbers are 1-based; child 3 becomes Qt index 2. Index -1 leaves the event
  // about the window itself, as it also is when the interface is no WindowAccessible.
  if (child > 0) {
    auto* iface = dynamic_cast<WindowAccessible*>(QAccessible::queryAccessibleInterface(target));
    if (iface) index = iface->VirtualIndex(child - 1);
  }
  switch (kind) {
    case AccEvent::Focus: {
      QAccessibleEvent ev(target, QAccessible::Focus);
      if (index >= 0) ev.setChild(index);
      Raise(ev);
      break;
    }
    case AccEvent::StateChanged: {
      QAccessible::State changed;
      // All five flags are reported as changed together, without reading which ones did.
      changed.pressed = changed.checked = changed.disabled = changed.selected = changed.focused = true;
      QAccessibleStateChangeEvent ev(target, changed);
      if (index >= 0) ev.setChild(index);
      Raise(ev);
      break;
    }
    case AccEvent::ValueChanged: {
      const AccInfo info = GetAccInfo(w, child);
      // A ranged control reports its numeric current value, any other its value text.
      QAccessibleValueChangeEvent ev(target, info.hasRange ? QVariant(info.current) : QVariant(ToQString(info.value)));
      if (index >= 0) ev.setChild(index);
      Raise(ev);
      break;
    }
    case AccEvent::TableReset: {
      // A reset has no child: the event concerns the whole table.
      QAccessibleTableModelChangeEvent ev(target, QAccessibleTableModelChangeEvent::ModelReset);
      Raise(ev);
      break;
    }
    case AccEvent::NameChanged:
    case AccEvent::DialogStart:
    case AccEvent::DialogEnd:
    case AccEvent::SelectionChanged: {
      const QAccessible::Event type = kind == AccEvent::NameChanged   ? QAccessible::NameChanged
                                      : kind == AccEvent::DialogStart ? QAccessible::DialogStart
                                      : kind == AccEvent::DialogEnd   ? QAccessible::DialogEnd
                                                                      : QAccessible::Selection;
      QAccessibleEvent ev(target, type);
      if (index >= 0) ev.setChild(index);
      Raise(ev);
      break;
    }
  }
}

// ---- Text windows -------------------------------------------------------

void ResetAccessibleText(HWND w) {
  // Takes the text now as the baseline without raising an event, so the next TextChanged reports
  // only what changes after this.
  if (!AccessibleEventsWanted() || !IsWindow(w) || !w->host()) return;
  auto* own = dynamic_cast<TextWindowAccessible*>(QAccessible::queryAccessibleInterface(w->host()));
  if (own) own->TakeKnownText(own->text(0, own->characterCount()));
}

bool AccessibleEventsWanted() { return gEventHook || QAccessible::isActive(); }

void NotifyAccessibleTextEvent(HWND w, AccTextEvent kind) {
  if (!AccessibleEventsWanted()) return;
  if (!IsWindow(w) || !w->host()) return;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w->host());
  QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
  // Only hosts whose interface offers text, the text windows, get these events.
  if (!text) return;
  switch (kind) {
    case AccTextEvent::CaretMoved: {
      QAccessibleTextCursorEvent ev(w->host(), text->cursorPosition());
      Raise(ev);
      break;
    }
    case AccTextEvent::SelectionChanged: {
      int start = 0, end = 0;
      text->selection(0, &start, &end);
      QAccessibleTextSelectionEvent ev(w->host(), start, end);
      ev.setCursorPosition(text->cursorPosition());
      Raise(ev);
      break;
    }
    case AccTextEvent::TextChanged: {
      // What changed is the span between the longest common start and end
      // of the text last announced (or read when the interface was made)
      // and the text now.
      auto* own = dynamic_cast<TextWindowAccessible*>(iface);
      if (!own) return;
      // Example: before "hello world", now "hello there world": head stops at 6, tail is capped at
      // shorter - head = 5, so the event at offset 6 removes "" and inserts "there ". The cap
      // keeps head and tail from overlapping when text repeats.
      const QString now = text->text(0, text->characterCount());
      const QString before = own->TakeKnownText(now);
      if (before == now) return;
      qsizetype head = 0;
      const qsizetype shorter = std::min(before.size(), now.size());
      while (head < shorter && before[head] == now[head]) ++head;
      qsizetype tail = 0;
      while (tail < shorter - head && before[before.size() - 1 - tail] == now[now.size() - 1 - tail]) ++tail;
      QAccessibleTextUpdateEvent ev(w->host(), static_cast<int>(head), before.mid(head, before.size() - head - tail),
                                    now.mid(head, now.size() - head - tail));
      ev.setCursorPosition(text->cursorPosition());
      Raise(ev);
      break;
    }
  }
}

// ---- end of text windows ------------------------------------------------

}  // namespace platform
