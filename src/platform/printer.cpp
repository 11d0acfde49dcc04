#include "platform/printer.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTemporaryFile>

#include "platform/application.h"
#include "platform/print_module.h"
#include "platform/qt_bridge.h"
#include "platform/surface_impl.h"

namespace platform {

namespace {

// The module once loaded, or why it could not be; tried once per path.
struct ModuleState {
  std::string path;  // "" until the first print chooses the default
  bool tried = false;
  const PrintModuleFunctions* functions = nullptr;
  std::string failure;
};

ModuleState& Module() {
  static ModuleState state;
  return state;
}

// ../lib/mirt/modules/ from the executable's folder: the same in the build
// tree (bin/ beside lib/) and in an installed one (PREFIX/bin, PREFIX/lib).
std::string DefaultModulePath() { return ProgramFolder() + "../lib/mirt/modules/libmirt_print.so"; }

}  // namespace

const PrintModuleFunctions* PrintModule(std::string* why) {
  ModuleState& m = Module();
  if (!m.tried) {
    m.tried = true;
    if (m.path.empty()) m.path = DefaultModulePath();
    // Bound at once, so that a module that does not fit this program fails
    // here with a reason instead of in the middle of a job.
    void* handle = ::dlopen(m.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* error = handle ? nullptr : ::dlerror();
    auto entry = handle ? reinterpret_cast<PrintModuleEntry>(::dlsym(handle, MIRT_PRINT_MODULE_ENTRY)) : nullptr;
    const PrintModuleFunctions* f = entry ? entry() : nullptr;
    if (f && f->version == kPrintModuleVersion) {
      m.functions = f;
    } else {
      std::string reason = error ? FromQString(QString::fromLocal8Bit(error))
                           : f   ? "it was made for another version of the program"
                                 : "it lacks its entry point";
      m.failure = "The printing module " + FromQString(QFile::decodeName(m.path.c_str())) + " could not be loaded (" +
                  reason + "), so nothing was printed.";
      if (handle) ::dlclose(handle);
    }
  }
  if (!m.functions && why) *why = m.failure;
  return m.functions;
}

bool PrintingAvailable(std::string* why) { return PrintModule(why) != nullptr; }

void SetPrintModulePath(const std::string& path) {
  ModuleState& m = Module();
  m = ModuleState();
  m.path = path;
}

std::string GetDefaultPrinterName() {
  const PrintModuleFunctions* f = PrintModule();
  return f ? FromQString(f->defaultPrinterName()) : std::string();
}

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
  std::unique_ptr<QPagedPaintDevice> output;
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
  const PrintModuleFunctions* f = PrintModule();
  if (name.empty() || !f) return nullptr;
  QPageLayout layout;
  int dpi = 0;
  if (!f->printerPage(ToQString(name), &layout, &dpi)) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->printerName = name;
  impl->layout = layout;
  impl->layout.setMode(QPageLayout::StandardMode);
  impl->dpi = dpi > 0 ? dpi : 600;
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
  const PrintModuleFunctions* f = PrintModule(&d.error);
  if (!f) return 0;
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
  QPageLayout full = d.layout;
  // Device coordinates start at the paper's corner, as the page geometry
  // is reckoned from there.
  full.setMode(QPageLayout::FullPageMode);
  d.output.reset(f->newPdfOutput(file, full, d.dpi, ToQString(docName)));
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
  const PrintModuleFunctions* f = PrintModule();  // loaded by StartDoc
  const bool written = d.painter.end() && !f->outputFailed(d.output.get());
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
  std::string why;
  const int job =
      f->submitJob(queue, QFile::encodeName(d.spool->fileName()).toStdString(),
                   ToQString(d.docName).toUtf8().toStdString(), d.layout.pageSize().key().toUtf8().toStdString(), &why);
  if (job <= 0) d.error = FromQString(QString::fromUtf8(why.c_str()));
  d.spool.reset();
  return job > 0 ? job : 0;
}

}  // namespace platform
