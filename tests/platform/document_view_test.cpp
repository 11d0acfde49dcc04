// The document view: a text is parsed once for the views that show it one
// after another, and every view still shows its own text from the top.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/document_view.h"
#include "platform/window.h"

using namespace platform;

namespace {

const std::string kFirst = "# First\n\nSome *text* with a [link](https://example.org/).\n\n## Part\n\n- one\n- two\n";
const std::string kSecond = "# Second\n\nOther text.\n";

class DocumentViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterDocumentView();
    RegisterWindowClass("TESTDOCPARENT", DefWindowProc);
    top = CreateWindowEx(0, "TESTDOCPARENT", "p", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, 0);
    top->Show(SW_SHOW);
  }
  void TearDown() override { top->Destroy(); }

  // A view showing markdown; returns how many texts that made the views parse.
  int Show(HWND& view, const std::string& markdown) {
    if (!view)
      view = CreateWindowEx(0, kDocumentViewClass, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 300, 120, top, 7);
    const int before = DocumentParseCount();
    SetDocumentMarkdown(view, markdown);
    return DocumentParseCount() - before;
  }
  // The view shows the text of markdown whose first heading is heading, from
  // its start, read-only.
  static void ExpectShows(HWND view, const std::string& heading) {
    ASSERT_FALSE(DocumentHeadings(view).empty());
    EXPECT_EQ(DocumentHeadings(view).front(), heading);
    EXPECT_EQ(SendMessage(view, EM_GETSEL, 0, 0), MAKELPARAM(0, 0));
    EXPECT_EQ(DocumentScrollPos(view), 0);
    EXPECT_TRUE(DocumentReadOnly(view));
  }
  HWND top = nullptr;
};

TEST_F(DocumentViewTest, ATextShownViewAfterViewIsParsedOnce) {
  HWND first = nullptr;
  ASSERT_GE(Show(first, kFirst), 0);  // 0 when an earlier test left it parsed
  const std::string text = DocumentPlainText(first);
  ASSERT_NE(text.find("Some text with a link."), std::string::npos) << text;
  SendMessage(first, EM_SETSEL, 3, 9);
  SetDocumentScrollPos(first, 40);
  first->Destroy();
  for (int opening = 0; opening < 3; ++opening) {
    HWND view = nullptr;
    EXPECT_EQ(Show(view, kFirst), 0) << opening;
    EXPECT_EQ(DocumentPlainText(view), text);
    ExpectShows(view, "First");
    // What the reader does in one view is not carried into the next.
    SendMessage(view, EM_SETSEL, 3, 9);
    SetDocumentScrollPos(view, 40);
    view->Destroy();
  }
}

TEST_F(DocumentViewTest, ViewsShownAtOnceOrOfOtherTextsParseTheirOwn) {
  HWND a = nullptr, b = nullptr, c = nullptr;
  Show(a, kFirst);                 // kept: a shows it
  EXPECT_EQ(Show(b, kFirst), 1);   // a still shows the kept one
  EXPECT_EQ(Show(b, kSecond), 1);  // b's own document
  ExpectShows(a, "First");
  ExpectShows(b, "Second");
  a->Destroy();
  EXPECT_EQ(Show(c, kFirst), 0);  // a's document, taken over
  ExpectShows(c, "First");
  EXPECT_EQ(Show(c, kSecond), 1);  // c's text changes: the kept one is now this
  ExpectShows(c, "Second");
  ExpectShows(b, "Second");
  c->Destroy();
  b->Destroy();
  HWND d = nullptr;
  EXPECT_EQ(Show(d, kSecond), 0);
  ExpectShows(d, "Second");
  EXPECT_EQ(Show(d, kFirst), 1);
  ExpectShows(d, "First");
  d->Destroy();
}

}  // namespace
