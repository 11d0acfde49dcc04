// The printing module (libmirt_print.so): the code that needs Qt's print
// support and the print service's client library, loaded on the first print
// so that a start of the program loads neither. Internal to the platform.
#pragma once

#include <string>

class QPageLayout;
class QPagedPaintDevice;
class QString;

namespace platform {

// What the module offers; the table's layout changes with kPrintModuleVersion.
struct PrintModuleFunctions {
  int version;
  // The print service's default printer, "" when there is none.
  QString (*defaultPrinterName)();
  // The named printer's default paper and printable margins (in *layout)
  // and its resolution (in *dpi); false when the service has no such printer.
  bool (*printerPage)(const QString& name, QPageLayout* layout, int* dpi);
  // A device that writes pages into the PDF file at path: the layout is the
  // whole paper, device coordinates start at its corner. Owned by the caller
  // (deleted through its base class).
  QPagedPaintDevice* (*newPdfOutput)(const QString& path, const QPageLayout& layout, int dpi, const QString& docName);
  // Whether writing the device's file failed; asked once its painter ended.
  bool (*outputFailed)(const QPagedPaintDevice* output);
  // Hands the PDF file to the print service as a job on queue (texts in
  // UTF-8, the path as the file system spells it): the job's id (> 0) once
  // the service accepted it, else 0 with the service's words in *error.
  int (*submitJob)(const std::string& queue, const std::string& path, const std::string& title,
                   const std::string& media, std::string* error);
};

constexpr int kPrintModuleVersion = 1;

// The module's one exported symbol.
#define MIRT_PRINT_MODULE_ENTRY "MirtPrintModule"
using PrintModuleEntry = const PrintModuleFunctions* (*)();

// The module's functions, loading it on the first call; nullptr when it
// cannot be loaded, and then *why (when given) says why in words for the
// user. Found at ../lib/mirt/modules/libmirt_print.so from the executable's
// folder.
const PrintModuleFunctions* PrintModule(std::string* why = nullptr);

}  // namespace platform
