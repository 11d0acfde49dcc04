// Printing a text on the default printer without a print dialog: 10-point
// Courier, each line cut to the printable width, pages of whole lines from
// the printable area's corner with 3/4 inch free on the right and one inch
// free at the bottom.
#pragma once

#include <ctime>
#include <string>

#include "platform/printer.h"
#include "platform/surface.h"

namespace mirt {

// "KELMA Printout - mm-dd-yyyy - hh:mm:ss" for a local time.
std::string PrintDocumentName(const std::tm& local);

// A font of the face at the point size for the device (the screen when dc
// is null); a null font for an empty face or a size below 1.
platform::Font CreatePrinterFont(const platform::Surface* dc, const std::string& face, int points);

// The text with line breaks as CR LF and every line cut to fit width
// device units in the device's selected font: a line that does not fit is
// cut after its last fitting byte, or at a blank among its last 21 fitting
// bytes (the blank is dropped); the rest goes on as the next line. Trailing
// line breaks are dropped.
std::string WrapForPrinter(const std::string& text, const platform::Surface& dc, int width);

// The page layout for a printer: where lines start, how wide they may be,
// the line height and how many lines make a page.
struct PrintLayout {
  int left = 0, top = 0;
  int textWidth = 0, textHeight = 0;
  int lineHeight = 0;
  int linesPerPage = 0;
};
// With the printer font selected in the device.
PrintLayout PrinterLayout(platform::PrinterDC& dc);

// Prints text as one job named docName on the device: -1 when the job was
// printed, 0 when nothing was printed (then *why, when given, says why in
// words for the user; it stays empty for a text with nothing to print).
int PrintTextOn(platform::PrinterDC& dc, const std::string& text, const std::string& docName,
                std::string* why = nullptr);

// Prints text on the default printer, named after the current time; the
// result and *why as PrintTextOn gives them, also for a missing printer.
int PrintText(const std::string& text, std::string* why = nullptr);

}  // namespace mirt
