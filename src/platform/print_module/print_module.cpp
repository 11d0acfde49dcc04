// libmirt_print.so: Qt's print support and the print service's client
// library behind the table of print_module.h. The program loads it on its
// first print; nothing here keeps state between calls.
#include <cups/cups.h>

#include <QFile>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/print_module.h"

namespace {

QString DefaultPrinterName() { return QPrinterInfo::defaultPrinterName(); }

bool PrinterPage(const QString& name, QPageLayout* layout, int* dpi) {
  const QPrinterInfo info = QPrinterInfo::printerInfo(name);
  if (info.isNull()) return false;
  QPrinter probe(info, QPrinter::HighResolution);
  if (!probe.isValid()) return false;
  *layout = probe.pageLayout();
  *dpi = probe.resolution();
  return true;
}

QPagedPaintDevice* NewPdfOutput(const QString& path, const QPageLayout& layout, int dpi, const QString& docName) {
  auto* out = new QPrinter(QPrinter::HighResolution);
  out->setOutputFormat(QPrinter::PdfFormat);
  out->setResolution(dpi);
  out->setPageLayout(layout);
  out->setFullPage(true);
  out->setDocName(docName);
  out->setCreator(QStringLiteral("MIRT"));
  out->setOutputFileName(path);
  return out;
}

bool OutputFailed(const QPagedPaintDevice* output) {
  return static_cast<const QPrinter*>(output)->printerState() == QPrinter::Error;
}

// Qt's own CUPS engine would hand over the job too but drops the service's
// answer, so a refused job would look printed.
int SubmitJob(const std::string& queue, const std::string& path, const std::string& title, const std::string& media,
              std::string* error) {
  cups_option_t* options = nullptr;
  const int count = cupsAddOption("media", media.c_str(), 0, &options);
  const int job = cupsPrintFile(queue.c_str(), path.c_str(), title.c_str(), count, options);
  cupsFreeOptions(count, options);
  if (job > 0) return job;
  const char* why = cupsLastErrorString();
  *error = why && *why ? why : "The print service did not accept the job.";
  return 0;
}

const platform::PrintModuleFunctions kFunctions = {
    platform::kPrintModuleVersion, DefaultPrinterName, PrinterPage, NewPdfOutput, OutputFailed, SubmitJob,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const platform::PrintModuleFunctions* MirtPrintModule() {
  return &kFunctions;
}
