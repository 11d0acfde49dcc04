// Printing without a print service: the wrapping rule on a measured font,
// the document name, the printer font and the page geometry, and whole jobs
// printed into PDF files read back with poppler's tools.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/printing.h"
#include "platform/printer.h"
#include "platform/surface.h"
#include "support/pdf_text.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using namespace platform;
using namespace mirt;

namespace {

using testsupport::PdfPageLines;
using testsupport::PdfPages;

// A fixed-pitch font where every byte is `cell` pixels wide, so widths in
// the cases below read as columns.
struct Columns {
  // WrapForPrinter is handed this surface together with a width in pixels, so every case measures
  // its text with the font selected here.
  Surface dc{10, 10};
  int cell = 0;
  Columns() {
    // Courier New is fixed pitch, so the width of one measured byte times a column count gives the
    // width of that many bytes.
    dc.SelectFont(Font::Create("Courier New", -20));
    cell = dc.CurrentFont().CharWidth('a');
  }
  // Turns columns into pixels: with a cell of 12 pixels, 10 columns asks for lines at most 120
  // pixels wide.
  std::string Wrap(const std::string& text, int columns) { return WrapForPrinter(text, dc, columns * cell); }
};

}  // namespace

TEST(WrapForPrinter, LineBreaksAreNormalisedAndLinesCutAtTheFittingByteOrALateBlank) {
  Columns c;
  // A zero cell would make every width zero, and a blank of another width would move the break
  // points in the late-blank cases, so both are checked first.
  ASSERT_GT(c.cell, 0);
  ASSERT_EQ(c.dc.CurrentFont().CharWidth(' '), c.cell);
  // Forty bytes with no blank, so any break point before the cut has to come from the bytes in
  // front of this run.
  const std::string b40(40, 'b');
  struct Case {
    const char* what;
    std::string text;
    int columns;
    std::string wrapped;
  } cases[] = {
      {"empty", "", 10, ""},
      {"only line breaks", "\r\n\n\r", 10, ""},
      {"CR LF, lone CR and LF all become CR LF", "a\rb\r\nc\nd", 10, "a\r\nb\r\nc\r\nd"},
      {"trailing breaks dropped, inner empty lines kept", "a\r\n\r\nb\r\n\r\n\r\n", 10, "a\r\n\r\nb"},
      {"a line that fits exactly stays", "abcdefghij", 10, "abcdefghij"},
      {"no blank: hard cut after the fitting bytes", "abcdefghijklmnopqrstuvwxy", 10,
       "abcdefghij\r\nklmnopqrst\r\nuvwxy"},
      {"cut at the last blank, which is dropped", "hello world again", 10, "hello\r\nworld\r\nagain"},
      {"blank in the 21st byte from the end of the fit", "a" + std::string(8, 'x') + " " + b40, 30,
       "a" + std::string(8, 'x') + "\r\n" + b40.substr(0, 30) + "\r\n" + b40.substr(30)},
      {"blank one byte further back: hard cut", "a" + std::string(7, 'x') + " " + b40, 30,
       "a" + std::string(7, 'x') + " " + b40.substr(0, 21) + "\r\n" + b40.substr(21)},
      {"blank as the first byte after the fit is not looked at", "abcdefghij klm", 10, "abcdefghij\r\n klm"},
      {"a narrower page than one character still moves on", "abc", 0, "a\r\nb\r\nc"},
  };
  // Worked case: with 30 columns the fit is bytes 1 to 30, and a blank at byte 10 is the 21st from
  // the fit's end, so the line breaks there and the blank is dropped. With one x fewer, the blank
  // is at byte 9, the 22nd from the end. That is too far back, so the cut falls after byte 30 and
  // the blank stays inside the first line.
  for (const Case& k : cases) EXPECT_EQ(c.Wrap(k.text, k.columns), k.wrapped) << k.what;
}

TEST(WrapForPrinter, MeasuresAtMost8190BytesOfALine) {
  Columns c;
  // The line has no blank, so the break after 8190 bytes is a hard cut and not a cut at a blank.
  const std::string line(9000, 'x');
  // Wide enough for the whole line, but only 8190 bytes are measured.
  EXPECT_EQ(c.Wrap(line, 20000), line.substr(0, 8190) + "\r\n" + line.substr(8190));
}

TEST(Printing, DocumentNameAndPrinterFont) {
  // tm_year counts from 1900 and tm_mon from 0, so this is 2 January 2003. The expected name puts
  // the month before the day, pads every field to two digits and uses a 24-hour clock.
  std::tm t{};
  t.tm_year = 2003 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 16;
  t.tm_min = 5;
  t.tm_sec = 9;
  EXPECT_EQ(PrintDocumentName(t), "KELMA Printout - 01-02-2003 - 16:05:09");

  // No job is started on this device, so its path is never opened. It only supplies the resolution
  // that point sizes are scaled to.
  auto dc = PrinterDC::ForPdfFile("/nonexistent/never-written.pdf", PdfPaper{});
  // An empty face name and a size of zero points each give a null font.
  EXPECT_TRUE(CreatePrinterFont(&dc->Dc(), "", 10).IsNull());
  EXPECT_TRUE(CreatePrinterFont(&dc->Dc(), "Courier", 0).IsNull());
  // 10 points at 600 dpi: a cell of at most 83 device pixels.
  const Font f = CreatePrinterFont(&dc->Dc(), "Courier", 10);
  ASSERT_FALSE(f.IsNull());
  EXPECT_LE(f.Metrics().tmHeight, 83);
  EXPECT_GE(f.Metrics().tmHeight, 75);
  EXPECT_TRUE(f.Metrics().fixedPitch);
  // Without a device, the screen's 96 pixels per inch.
  EXPECT_LE(CreatePrinterFont(nullptr, "Courier", 10).Metrics().tmHeight, 13);
}

TEST(Printing, PageGeometryFromThePrintableAreaWithFreeRightAndBottom) {
  // 612 x 792 points is Letter paper. At 600 dpi a point is 600/72 pixels, so 612 becomes 5100,
  // 792 becomes 6600, the 18-point left margin 150 pixels and the 36-point top margin 300.
  auto dc = PrinterDC::ForPdfFile("/nonexistent/never-written.pdf", PdfPaper{612, 792, 18, 36, 18, 36, 600});
  EXPECT_EQ(dc->GetDeviceCaps(PHYSICALWIDTH), 5100);
  EXPECT_EQ(dc->GetDeviceCaps(PHYSICALHEIGHT), 6600);
  EXPECT_EQ(dc->GetDeviceCaps(PHYSICALOFFSETX), 150);
  EXPECT_EQ(dc->GetDeviceCaps(PHYSICALOFFSETY), 300);
  dc->Dc().SelectFont(CreatePrinterFont(&dc->Dc(), "Courier", 10));
  const PrintLayout l = PrinterLayout(*dc);
  EXPECT_EQ(l.left, 150);
  EXPECT_EQ(l.top, 300);
  EXPECT_EQ(l.textWidth, 5100 - 150 - 450);   // 3/4 inch free on the right
  EXPECT_EQ(l.textHeight, 6600 - 300 - 600);  // one inch free at the bottom
  const TEXTMETRIC tm = dc->Dc().GetTextMetrics();
  EXPECT_EQ(l.lineHeight, tm.tmHeight + tm.tmExternalLeading);
  // Integer division: a part line at the bottom is not counted.
  EXPECT_EQ(l.linesPerPage, l.textHeight / l.lineHeight);

  // 0.75 x an odd resolution rounds half to even.
  auto odd = PrinterDC::ForPdfFile("/nonexistent/never-written.pdf", PdfPaper{612, 792, 0, 0, 0, 0, 150});
  odd->Dc().SelectFont(CreatePrinterFont(&odd->Dc(), "Courier", 10));
  // With margins of zero the text starts at the page's edge. 0.75 x 150 is 112.5, which rounds to
  // the even 112, so the text width is 1275 - 112.
  EXPECT_EQ(PrinterLayout(*odd).textWidth, 1275 - 112);
}

class PdfPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::CommandOutput("command -v pdftotext pdfinfo").empty())
      GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) are not installed";
    dir = testsupport::MakeTestFolder("mirt-pdfprint");
    pdf = dir / "out.pdf";
    // The same paper as the geometry test, so the layout here has left 150, top 300 and a text
    // width of 4500 pixels.
    dc = PrinterDC::ForPdfFile(pdf.string(), PdfPaper{612, 792, 18, 36, 18, 36, 600});
    dc->Dc().SelectFont(CreatePrinterFont(&dc->Dc(), "Courier", 10));
    layout = PrinterLayout(*dc);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Numbered lines, each ended by CR LF, so the first and last line of a printed page show where
  // the page breaks fell.
  static std::string Lines(int from, int count) {
    std::string s;
    for (int i = from; i < from + count; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
  }
  fs::path dir, pdf;
  std::unique_ptr<PrinterDC> dc;
  PrintLayout layout;
};

TEST_F(PdfPrintTest, PagesHoldLinesPerPageLinesWithoutAnEmptyTrailingPage) {
  const int n = layout.linesPerPage;
  ASSERT_GT(n, 40);
  struct Case {
    int lines;
    std::string tail;
    int pages;
  } cases[] = {{2 * n, "", 2}, {2 * n + 1, "", 3}, {n, "\r\n\r\n\r\n", 1}, {1, "", 1}};
  for (const Case& k : cases) {
    std::string why = "untouched";
    // Success is -1 and empties why. Each case's job writes the PDF that the checks after it read.
    ASSERT_EQ(PrintTextOn(*dc, Lines(1, k.lines) + k.tail, "KELMA Printout - test", &why), -1) << why;
    EXPECT_EQ(why, "");
    EXPECT_EQ(PdfPages(pdf), k.pages) << k.lines << " lines";
    const std::vector<std::string> first = PdfPageLines(pdf, 1);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), "line 1");
    EXPECT_EQ(first.back(), "line " + std::to_string(std::min(n, k.lines)));
    if (k.pages >= 2) {
      const std::vector<std::string> second = PdfPageLines(pdf, 2);
      ASSERT_FALSE(second.empty());
      EXPECT_EQ(second.front(), "line " + std::to_string(n + 1));
    }
    const std::vector<std::string> last = PdfPageLines(pdf, k.pages);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), "line " + std::to_string(k.lines));
  }
}

TEST_F(PdfPrintTest, LongLinesWrapInsideTheTextWidthAndEmptyLinesStay) {
  const int cell = dc->Dc().CurrentFont().CharWidth('x');
  const int perLine = layout.textWidth / cell;
  // The first line is 5 bytes too long and has no blank, so it is hard cut. The third is perLine +
  // 3 bytes long and its last blank is byte perLine - 1, inside the fit, so the line breaks there
  // and "tail" moves down.
  const std::string text = std::string(perLine + 5, 'x') + "\r\n\r\nwords " + std::string(perLine - 8, 'y') + " tail";
  ASSERT_EQ(PrintTextOn(*dc, text, "doc"), -1);
  // With MIRT_SHOT_DIR set, the printed page is kept there for people to see.
  if (const char* shots = std::getenv("MIRT_SHOT_DIR"))
    fs::copy_file(pdf, fs::path(shots) / "printed-page.pdf", fs::copy_options::overwrite_existing);
  const std::vector<std::string> lines = PdfPageLines(pdf, 1);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], std::string(perLine, 'x'));
  EXPECT_EQ(lines[1], "xxxxx");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "words " + std::string(perLine - 8, 'y'));
  EXPECT_EQ(lines[4], "tail");

  // Where the text sits on the paper, in points: from the printable
  // area's corner, the widest line ending before the free 3/4 inch.
  const std::string bbox = testsupport::CommandOutput("pdftotext -bbox '" + pdf.string() + "' - 2>/dev/null");
  // The first word is the run of x's, the widest line. The numbers start just past each
  // attribute's opening quote: 12 characters into "<word xMin=\"" and 6 into "xMax=\"".
  const size_t word = bbox.find("<word xMin=\"");
  ASSERT_NE(word, std::string::npos) << bbox;
  const double xMin = std::stod(bbox.substr(word + 12));
  const size_t xMaxAt = bbox.find("xMax=\"", word);
  const double xMax = std::stod(bbox.substr(xMaxAt + 6));
  // 18 points is the left margin given in the paper, and 54 points is the free 3/4 inch on the
  // right.
  EXPECT_NEAR(xMin, 18.0, 1.0);
  EXPECT_LE(xMax, 612.0 - 54.0);
  EXPECT_GT(xMax, 612.0 - 54.0 - 8.0);  // within one character of the limit
}

TEST_F(PdfPrintTest, NothingToPrintAndUnwritableFiles) {
  std::string why = "untouched";
  // Text that is empty or holds only line breaks is not an error: the result is 0, the reason
  // stays empty and no file is made.
  EXPECT_EQ(PrintTextOn(*dc, "", "doc", &why), 0);
  EXPECT_EQ(why, "");
  EXPECT_EQ(PrintTextOn(*dc, "\r\n\r\n", "doc", &why), 0);
  EXPECT_EQ(why, "");
  EXPECT_FALSE(fs::exists(pdf));

  // Drawing on the page surface outside a job goes nowhere and harms nothing.
  RECT r{0, 0, 500, 100};
  dc->Dc().TextOut(10, 10, "outside");
  dc->Dc().DrawText("outside", r, DT_SINGLELINE);
  // Outside a job, starting a page and ending a document both report 0.
  EXPECT_EQ(dc->StartPage(), 0);
  EXPECT_EQ(dc->EndDoc(), 0);
  EXPECT_FALSE(fs::exists(pdf));

  auto nowhere = PrinterDC::ForPdfFile((dir / "missing-folder" / "x.pdf").string(), PdfPaper{});
  // When the PDF file cannot be created, the result is 0 and a reason is given.
  EXPECT_EQ(PrintTextOn(*nowhere, "some text", "doc", &why), 0);
  EXPECT_FALSE(why.empty());
}

TEST(Printing, WithoutAPrintServiceNothingIsPrintedAndTheReasonIsGiven) {
  // The test's CUPS_SERVER names no service: no default printer.
  EXPECT_EQ(GetDefaultPrinterName(), "");
  EXPECT_EQ(PrinterDC::ForPrinter("NoSuchPrinter"), nullptr);
  std::string why;
  EXPECT_EQ(PrintText("hello", &why), 0);
  EXPECT_EQ(why, "There is no default printer, so nothing was printed.");
  // Empty text gives 0 with an empty reason here too, as on the PDF device.
  EXPECT_EQ(PrintText("", &why), 0);
  EXPECT_EQ(why, "");
}

TEST_F(PdfPrintTest, WithoutItsModuleNothingIsPrintedAndTheMessageSaysWhy) {
  // Any loaded library without the module's entry point: the C library's.
  Dl_info libc{};
  // dladdr names the file of the loaded C library that holds printf. That file loads, but it lacks
  // the module's entry point.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::printf), &libc), 0);
  const fs::path notALibrary = dir / "libmirt_print.so";
  testsupport::WriteAll(notALibrary, "not a shared object\n");
  const struct Case {
    std::string path, reason;
  } cases[] = {{(dir / "missing" / "libmirt_print.so").string(), "No such file or directory"},
               {notALibrary.string(), notALibrary.string() + ": "},
               {libc.dli_fname, "it lacks its entry point"}};
  for (const Case& k : cases) {
    SetPrintModulePath(k.path);
    const std::string start = "The printing module " + k.path + " could not be loaded (";
    std::string why;
    EXPECT_FALSE(PrintingAvailable(&why));
    EXPECT_EQ(why.rfind(start, 0), 0u) << why;
    EXPECT_NE(why.find(k.reason, start.size()), std::string::npos) << why;
    // 26 is the length of "), so nothing was printed.", so this checks that the message ends
    // exactly with those words.
    EXPECT_EQ(why.substr(why.size() - 26), "), so nothing was printed.") << why;
    const std::string message = why;
    why.clear();
    // While the module cannot be loaded, every entry point gives the same message and writes
    // nothing. Asking for the default printer gives an empty name.
    EXPECT_EQ(PrintText("hello", &why), 0);
    EXPECT_EQ(why, message);
    EXPECT_EQ(PrintTextOn(*dc, "hello", "doc", &why), 0);
    EXPECT_EQ(why, message);
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_EQ(GetDefaultPrinterName(), "");
  }
  // Back at its place beside the program, the module prints again.
  SetPrintModulePath("");
  EXPECT_TRUE(PrintingAvailable());
  // -1 marks success again, and the PDF holds the one printed line.
  EXPECT_EQ(PrintTextOn(*dc, "hello", "doc"), -1);
  EXPECT_EQ(PdfPageLines(pdf, 1), std::vector<std::string>{"hello"});
}
