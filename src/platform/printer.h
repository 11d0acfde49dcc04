// Printing on the system's print service (CUPS): its default printer, and
// print jobs in the manner of a printer device context. Pages are drawn
// through a Surface with the printer's resolution; a job goes to the print
// service when it ends, or into a PDF file for a device made for one.
#pragma once

#include <memory>
#include <string>

#include "platform/surface.h"

namespace platform {

// Printing lives in a module of its own, loaded on the first print (see
// print_module.h). False when it cannot be loaded; then *why, when given,
// says so in words for the user.
bool PrintingAvailable(std::string* why = nullptr);
// Loads the printing module from path from now on instead of its place
// beside the program ("" goes back to that place); for tests.
void SetPrintModulePath(const std::string& path);

// The print service's default printer; "" when there is none, the service
// cannot be reached or printing is not available.
std::string GetDefaultPrinterName();

// GetDeviceCaps indexes.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;

// A paper for a device that prints into a PDF file: its size and printable
// margins in points (1/72 inch), and the device resolution.
struct PdfPaper {
  double widthPt = 612, heightPt = 792;  // US Letter
  double leftPt = 18, topPt = 36, rightPt = 18, bottomPt = 36;
  int dpi = 600;
};

class PrinterDC {
 public:
  // A device context for the named printer of the print service, with the
  // printer's default paper, margins and resolution; nullptr when the
  // service has no such printer.
  static std::unique_ptr<PrinterDC> ForPrinter(const std::string& name);
  // A device whose jobs are written to a PDF file at path.
  static std::unique_ptr<PrinterDC> ForPdfFile(const std::string& path, const PdfPaper& paper);
  ~PrinterDC();
  PrinterDC(const PrinterDC&) = delete;
  PrinterDC& operator=(const PrinterDC&) = delete;

  // Device units are the printer's pixels, counted from the paper's
  // top-left corner.
  int GetDeviceCaps(int index) const;

  // Measures with the selected font at the printer's resolution at any
  // time; draws on the current page between StartPage and EndPage.
  Surface& Dc();

  // Begins a job under the document name: > 0 when it could begin, 0 when
  // it could not (nothing is printed then).
  int StartDoc(const std::string& docName);
  int StartPage();
  int EndPage();
  // Ends the job and hands it to the print service: the service's job id
  // (> 0) once it has accepted the job, 1 for a PDF file written in full,
  // 0 when the job failed (see LastError).
  int EndDoc();
  // Why the last StartDoc or EndDoc failed, in the service's words.
  const std::string& LastError() const;

  struct Impl;

 private:
  explicit PrinterDC(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
