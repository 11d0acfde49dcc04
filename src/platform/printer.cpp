#include "platform/printer.h"

#include <cups/cups.h>

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include "platform/qt_bridge.h"
#include "platform/surface_impl.h"

namespace platform {

std::string GetDefaultPrinterName() { return FromQString(QPrinterInfo::defaultPrinterName()); }

struct PrinterDC::Impl {
  std::string printerName;  // "" for a PDF file device
  std::string pdfPath;      // where a PDF file device writes
  QPageLayout layout;       // paper and printable margins
  int dpi = 600;
  std::unique_ptr<Surface> surface;

  // One job: pages go into a PDF file, which for a printer is a temporary
  // one handed to the print service at the end. Qt's own CUPS engine does
  // the same but drops the service's answer, so a refused job would look
  // printed.
  std::unique_ptr<QTemporaryFile> spool;
  std::unique_ptr<QPrinter> output;
  QPainter painter;
  bool inDoc = false;
  bool pageOpen = false;
  bool firstPage = true;
  std::string docName;
  std::string error;

  void AbandonJob() {
    if (surface) surface->impl()->jobPainter = nullptr;
    if (painter.isActive()) painter.end();
    output.reset();
    spool.reset();
    inDoc = pageOpen = false;
  }
};

PrinterDC::PrinterDC(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  auto s = std::make_unique<Surface::Impl>();
  const QRect full = impl_->layout.fullRectPixels(impl_->dpi);
  s->deviceWidth = full.width();
  s->deviceHeight = full.height();
  s->dpiX = s->dpiY = impl_->dpi;
  s->owned = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
  impl_->surface = std::make_unique<Surface>(std::move(s));
}

PrinterDC::~PrinterDC() {
  if (impl_) impl_->AbandonJob();
}

std::unique_ptr<PrinterDC> PrinterDC::ForPrinter(const std::string& name) {
  if (name.empty()) return nullptr;
  const QPrinterInfo info = QPrinterInfo::printerInfo(ToQString(name));
  if (info.isNull()) return nullptr;
  QPrinter probe(info, QPrinter::HighResolution);
  if (!probe.isValid()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->printerName = name;
  impl->layout = probe.pageLayout();
  impl->layout.setMode(QPageLayout::StandardMode);
  impl->dpi = probe.resolution() > 0 ? probe.resolution() : 600;
  return std::unique_ptr<PrinterDC>(new PrinterDC(std::move(impl)));
}

std::unique_ptr<PrinterDC> PrinterDC::ForPdfFile(const std::string& path, const PdfPaper& paper) {
  auto impl = std::make_unique<Impl>();
  impl->pdfPath = path;
  impl->layout = QPageLayout(QPageSize(QSizeF(paper.widthPt, paper.heightPt), QPageSize::Point), QPageLayout::Portrait,
                             QMarginsF(paper.leftPt, paper.topPt, paper.rightPt, paper.bottomPt), QPageLayout::Point);
  impl->dpi = paper.dpi > 0 ? paper.dpi : 600;
  return std::unique_ptr<PrinterDC>(new PrinterDC(std::move(impl)));
}

int PrinterDC::GetDeviceCaps(int index) const {
  const QRect full = impl_->layout.fullRectPixels(impl_->dpi);
  const QMargins m = impl_->layout.marginsPixels(impl_->dpi);
  switch (index) {
    case HORZRES: return full.width() - m.left() - m.right();
    case VERTRES: return full.height() - m.top() - m.bottom();
    case LOGPIXELSX:
    case LOGPIXELSY: return impl_->dpi;
    case PHYSICALWIDTH: return full.width();
    case PHYSICALHEIGHT: return full.height();
    case PHYSICALOFFSETX: return m.left();
    case PHYSICALOFFSETY: return m.top();
    default: return 0;
  }
}

Surface& PrinterDC::Dc() { return *impl_->surface; }

const std::string& PrinterDC::LastError() const { return impl_->error; }

int PrinterDC::StartDoc(const std::string& docName) {
  Impl& d = *impl_;
  if (d.inDoc) return 0;
  d.error.clear();
  d.docName = docName;
  QString file;
  if (d.printerName.empty()) {
    file = QString::fromLocal8Bit(d.pdfPath.c_str());
  } else {
    d.spool = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/mirt-print-XXXXXX.pdf"));
    if (!d.spool->open()) {
      d.error = FromQString(d.spool->errorString());
      d.spool.reset();
      return 0;
    }
    file = d.spool->fileName();
  }
  d.output = std::make_unique<QPrinter>(QPrinter::HighResolution);
  d.output->setOutputFormat(QPrinter::PdfFormat);
  d.output->setResolution(d.dpi);
  QPageLayout full = d.layout;
  // Device coordinates start at the paper's corner, as the page geometry
  // is reckoned from there.
  full.setMode(QPageLayout::FullPageMode);
  d.output->setPageLayout(full);
  d.output->setFullPage(true);
  d.output->setDocName(ToQString(docName));
  d.output->setCreator(QStringLiteral("MIRT"));
  d.output->setOutputFileName(file);
  if (!d.painter.begin(d.output.get())) {
    d.error = "The print file " + FromQString(file) + " could not be written.";
    d.AbandonJob();
    return 0;
  }
  d.inDoc = true;
  d.firstPage = true;
  d.pageOpen = false;
  d.surface->impl()->jobPainter = &d.painter;
  return 1;
}

int PrinterDC::StartPage() {
  Impl& d = *impl_;
  if (!d.inDoc || d.pageOpen) return 0;
  // The painter's start opened the first page already.
  if (!d.firstPage && !d.output->newPage()) return 0;
  d.firstPage = false;
  d.pageOpen = true;
  return 1;
}

int PrinterDC::EndPage() {
  Impl& d = *impl_;
  if (!d.inDoc || !d.pageOpen) return 0;
  d.pageOpen = false;
  return 1;
}

int PrinterDC::EndDoc() {
  Impl& d = *impl_;
  if (!d.inDoc) return 0;
  d.surface->impl()->jobPainter = nullptr;
  const bool written = d.painter.end() && d.output->printerState() != QPrinter::Error;
  d.inDoc = false;
  d.pageOpen = false;
  d.output.reset();
  if (!written) {
    d.error = "The print file could not be written.";
    d.spool.reset();
    return 0;
  }
  if (d.printerName.empty()) return 1;

  // CUPS names a printer's instance after a slash; jobs go to the printer.
  const std::string queue = d.printerName.substr(0, d.printerName.find('/'));
  const QByteArray media = d.layout.pageSize().key().toUtf8();
  cups_option_t* options = nullptr;
  int count = cupsAddOption("media", media.constData(), 0, &options);
  const QByteArray title = ToQString(d.docName).toUtf8();
  const QByteArray path = QFile::encodeName(d.spool->fileName());
  const int job = cupsPrintFile(queue.c_str(), path.constData(), title.constData(), count, options);
  cupsFreeOptions(count, options);
  if (job <= 0) {
    const char* why = cupsLastErrorString();
    d.error = why && *why ? FromQString(QString::fromUtf8(why)) : "The print service did not accept the job.";
  }
  d.spool.reset();
  return job > 0 ? job : 0;
}

}  // namespace platform
