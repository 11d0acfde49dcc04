#include "platform/document_view.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTextBlockFormat>
#include <algorithm>
#include <cmath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/window_host.h"

namespace platform {

namespace {

struct ViewState {
  QTextBrowser* browser = nullptr;
  std::string clickedLink;
};

ViewState* VS(HWND w) { return IsWindow(w) ? static_cast<ViewState*>(w->UserData()) : nullptr; }

// Parsing a document costs more than building the rest of the dialog that
// shows it, and the program shows the same document at every opening: the
// last one parsed is kept, and a later view of the same text takes it over
// instead of parsing it again while no other view shows it. The view
// showing it is its parent (which it asks for resources); between views the
// application is.
struct KeptDocument {
  std::string markdown;
  QPointer<QTextDocument> doc;
  QPointer<QTextBrowser> shownBy;
};

KeptDocument& Kept() {
  static KeptDocument kept;
  return kept;
}

int parseCount = 0;

void NotifyParent(HWND w, WORD code) {
  if (IsWindow(w) && w->Parent()) SendMessage(w->Parent(), WM_COMMAND, MAKEWPARAM(w->Id(), code), HandleToParam(w));
}

// The browser's own focus becomes the window's, so GetFocus and the
// parent's EN_SETFOCUS see it whichever way it came (mouse or program).
class FocusFollower : public QObject {
 public:
  explicit FocusFollower(HWND w) : w_(w) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusIn && IsWindow(w_) && GetFocus() != w_) w_->SetFocus();
    return false;
  }

 private:
  HWND w_;
};

// Nothing in the document is wider than the view: every line wraps, code
// lines too, and a word longer than the line breaks where it must. A
// document never scrolls sideways.
void WrapEveryLine(QTextBrowser* b) {
  b->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  QTextCursor c(b->document());
  for (QTextBlock block = b->document()->begin(); block.isValid(); block = block.next()) {
    if (!block.blockFormat().nonBreakableLines()) continue;
    QTextBlockFormat f = block.blockFormat();
    f.setNonBreakableLines(false);
    c.setPosition(block.position());
    c.setBlockFormat(f);
  }
}

void SetReadOnly(QTextBrowser* b, bool on) {
  b->setReadOnly(on);
  // Links answer the mouse only, so Tab leaves the document at once instead
  // of walking its links.
  if (on)
    b->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
}

LRESULT DocumentViewProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  ViewState* s = VS(w);
  switch (msg) {
    case WM_CREATE: {
      auto* st = new ViewState();
      w->SetUserData(st);
      st->browser = new QTextBrowser(w->host());
      st->browser->setFrameShape(QFrame::NoFrame);
      st->browser->setOpenLinks(false);
      st->browser->setOpenExternalLinks(false);
      SetReadOnly(st->browser, true);
      st->browser->setTabChangesFocus(true);
      // Reached by the mouse or by the program, never by Tab.
      st->browser->setFocusPolicy(Qt::ClickFocus);
      st->browser->setVerticalScrollBarPolicy((w->Style() & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                        : Qt::ScrollBarAsNeeded);
      st->browser->setGeometry(w->host()->ClientArea());
      w->host()->setFocusProxy(st->browser);
      auto* follower = new FocusFollower(w);
      follower->setParent(st->browser);
      st->browser->installEventFilter(follower);
      st->browser->viewport()->installEventFilter(follower);
      QObject::connect(st->browser, &QTextBrowser::anchorClicked, st->browser, [w](const QUrl& url) {
        ViewState* vs = VS(w);
        if (!vs) return;
        vs->clickedLink = url.toString().toStdString();
        NotifyParent(w, DVN_LINKCLICKED);
      });
      st->browser->show();
      return 0;
    }
    case WM_DESTROY:
      // The kept document outlives its view (and must not measure on it).
      if (s && s->browser && s->browser->document() == Kept().doc) {
        Kept().doc->documentLayout()->setPaintDevice(nullptr);
        Kept().doc->setParent(QCoreApplication::instance());
        Kept().shownBy = nullptr;  // the browser itself may go later
      }
      delete s;
      w->SetUserData(nullptr);
      return 0;
    case WM_SIZE:
      if (s && s->browser) s->browser->setGeometry(w->host()->ClientArea());
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFOCUS:
      if (s && s->browser && !s->browser->hasFocus()) s->browser->setFocus(Qt::OtherFocusReason);
      NotifyParent(w, EN_SETFOCUS);
      return 0;
    case EM_SETREADONLY:
      if (s && s->browser) SetReadOnly(s->browser, wp != 0);
      return 1;
    case EM_SETSEL: {
      if (!s || !s->browser) return 0;
      QTextCursor c(s->browser->document());
      const int last = c.document()->characterCount() - 1;
      auto clampPos = [last](LPARAM v) {
        const int p = static_cast<int>(v);
        return p < 0 || p > last ? last : p;
      };
      const int start = static_cast<int>(wp) < 0 ? -1 : clampPos(static_cast<LPARAM>(wp));
      const int end = clampPos(lp);
      if (start < 0) {
        c = s->browser->textCursor();
        c.clearSelection();
      } else {
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
      }
      // The view stays where it is: the parent moves the caret whenever the
      // view gets the focus, also by a click into a page read further down.
      const int scrolled = s->browser->verticalScrollBar()->value();
      s->browser->setTextCursor(c);
      s->browser->verticalScrollBar()->setValue(scrolled);
      return 1;
    }
    case EM_GETSEL: {
      if (!s || !s->browser) return 0;
      const QTextCursor c = s->browser->textCursor();
      return MAKELPARAM(c.selectionStart(), c.selectionEnd());
    }
    case WM_GETDLGCODE:
      // Arrows and paging scroll the document; Tab and Esc stay the dialog's.
      return DLGC_WANTARROWS;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

}  // namespace

void RegisterDocumentView() {
  if (!IsClassRegistered(kDocumentViewClass)) RegisterWindowClass(kDocumentViewClass, DocumentViewProc, 0, 0);
}

void SetDocumentMarkdown(HWND view, const std::string& markdown) {
  ViewState* s = VS(view);
  if (!s || !s->browser) return;
  KeptDocument& kept = Kept();
  QTextDocument* current = s->browser->document();
  if (kept.doc && kept.markdown == markdown && (current == kept.doc || !kept.shownBy)) {
    if (current != kept.doc) {
      // Resources (pictures) are asked of the document's parent; its
      // layout measures on the view, as on a view's own document.
      kept.doc->setParent(s->browser);
      s->browser->setDocument(kept.doc);
      kept.doc->documentLayout()->setPaintDevice(s->browser->viewport());
    }
  } else {
    current->setMarkdown(QString::fromUtf8(markdown.data(), static_cast<int>(markdown.size())),
                         QTextDocument::MarkdownDialectGitHub);
    ++parseCount;
    if (current == kept.doc) {
      kept.markdown = markdown;
    } else if (!kept.shownBy) {
      delete kept.doc;
      current->setParent(s->browser);
      kept.doc = current;
      kept.markdown = markdown;
    }
  }
  if (s->browser->document() == kept.doc) kept.shownBy = s->browser;
  WrapEveryLine(s->browser);
  s->browser->moveCursor(QTextCursor::Start);
  s->browser->verticalScrollBar()->setValue(0);
}

int DocumentParseCount() { return parseCount; }

std::string DocumentPlainText(HWND view) {
  ViewState* s = VS(view);
  return s && s->browser ? s->browser->document()->toPlainText().toStdString() : std::string();
}

std::vector<std::string> DocumentHeadings(HWND view) {
  std::vector<std::string> out;
  ViewState* s = VS(view);
  if (!s || !s->browser) return out;
  for (QTextBlock b = s->browser->document()->begin(); b.isValid(); b = b.next())
    if (b.blockFormat().headingLevel() > 0) out.push_back(b.text().toStdString());
  return out;
}

bool DocumentReadOnly(HWND view) {
  ViewState* s = VS(view);
  return s && s->browser && s->browser->isReadOnly();
}

std::string DocumentClickedLink(HWND view) {
  ViewState* s = VS(view);
  return s ? s->clickedLink : std::string();
}

int DocumentOverhang(HWND view) {
  ViewState* s = VS(view);
  if (!s || !s->browser) return 0;
  const double ideal = s->browser->document()->idealWidth();
  return std::max(0, static_cast<int>(std::ceil(ideal)) - s->browser->viewport()->width());
}

int DocumentScrollPos(HWND view) {
  ViewState* s = VS(view);
  return s && s->browser ? s->browser->verticalScrollBar()->value() : 0;
}

void SetDocumentScrollPos(HWND view, int pos) {
  if (ViewState* s = VS(view); s && s->browser) s->browser->verticalScrollBar()->setValue(pos);
}

}  // namespace platform
