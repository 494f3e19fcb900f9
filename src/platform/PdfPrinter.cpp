/*
 * Collects the printed bytes in memory and delivers them as a PDF when the document ends.
 * PdfPrinter hands the PDF to a command when its target starts with '|', writes it to the named
 * file, or picks a dated name when the target is empty. RenderPrintStreamPdf reads the bytes into
 * pages, gives them all one size and draws each through a one-bit mask. After a failed delivery
 * the bytes are kept, and the next status query or document end tries again.
 */
#include "platform/PdfPrinter.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/Fonts.h"
#include "platform/PrintJobs.h"
#include "platform/PrintedPages.h"
#include "platform/Printers.h"

namespace qh {
namespace {

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Writes the whole file under a temporary name and renames it into place,
// so that a reader never sees half a PDF.
bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  // Beside the target, so the rename stays within one file system.
  const std::string partial = path + ".part";
  const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool written = true;
  // write may take fewer bytes than offered, so at advances by what it took. An interrupted call
  // is repeated; a result of 0 counts as failure, or the loop might never end.
  for (size_t at = 0; at < bytes.size() && written;) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) at += static_cast<size_t>(n);
  }
  // close stands first so that the descriptor is released after a failed write too.
  written = close(fd) == 0 && written;
  if (written && std::rename(partial.c_str(), path.c_str()) == 0) return true;
  std::remove(partial.c_str());
  return false;
}

// print/YYYY-MM-DD_HH-MM-SS.pdf, with -2, -3 ... when runs share a second.
std::string DatedPrintPath() {
  // The result is ignored because the directory may exist already; any other failure shows when
  // the file is opened.
  mkdir("print", 0755);
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char stem[64];
  std::snprintf(stem, sizeof stem, "print/%04d-%02d-%02d_%02d-%02d-%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string path = std::string(stem) + ".pdf";
  struct stat info {};
  for (int n = 2; stat(path.c_str(), &info) == 0; ++n) {
    path = std::string(stem) + "-" + std::to_string(n) + ".pdf";
  }
  return path;
}

class PdfPrinter : public PrinterPort {
 public:
  explicit PdfPrinter(std::string where) : where_(std::move(where)) {
    if (!where_.empty() && where_[0] == '|') command_ = SplitCommand(where_.substr(1));
  }
  // Bytes not yet delivered get a last try here.
  ~PdfPrinter() override { EndDocument(); }
  PdfPrinter(const PdfPrinter&) = delete;
  PdfPrinter& operator=(const PdfPrinter&) = delete;

  // While a delivery is outstanding, asking for the status repeats it, so the printer turns ready
  // once the target accepts the PDF.
  uint8_t Status() override { return failed_ ? Output() : kPrinterReady; }
  uint8_t PrintByte(uint8_t byte) override {
    // The byte is kept even when the answer is an error, so a caller that sends it again would
    // print it twice.
    document_.push_back(static_cast<char>(byte));
    return failed_ ? kPrinterIoError : kPrinterReady;
  }
  uint8_t EndDocument() override { return document_.empty() ? Status() : Output(); }
  // What was printed of a run given up still goes out; only a failure to
  // deliver it is dropped.
  void CancelDocument() override {
    if (!document_.empty()) Output();
    document_.clear();
    failed_ = false;
  }

 private:
  uint8_t Output() {
    const std::string pdf = RenderPrintStreamPdf(document_);
    bool delivered = !pdf.empty();
    if (delivered && !command_.empty()) {
      delivered = RunPrintCommand(command_, pdf);
    } else if (delivered) {
      delivered = WriteWholeFile(where_.empty() ? DatedPrintPath() : where_, pdf);
    }
    // On failure document_ stays whole for the next try; it is cleared only after delivery.
    failed_ = !delivered;
    if (failed_) return kPrinterIoError;
    document_.clear();
    return kPrinterReady;
  }

  std::string where_;
  std::vector<std::string> command_;
  std::string document_;
  bool failed_ = false;
};

}  // namespace

std::string RenderPrintStreamPdf(const std::string& bytes) {
  const std::vector<PrintedPage> pages = ReadPrintStream(bytes);
  const PrintedPageSize size = MeasurePrintedPages(pages);
  // A cell is 8 x 16 pixels: 80 columns make 640 pixels, scaled to points, with a margin on both
  // sides.
  const double width = size.columns * 8 * kPdfPointsPerPixel + 2 * kPdfMarginPoints;
  const double height = size.lines * 16 * kPdfPointsPerPixel + 2 * kPdfMarginPoints;
  std::string pdf;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(AppendToString, &pdf, width, height);
  cairo_t* cr = cairo_create(surface);
  auto glyphs = MakeFontGlyphSource();
  PrintedPageBitmap bitmap;
  for (const PrintedPage& page : pages) {
    RasterizePrintedPage(page, size, *glyphs, bitmap);
    cairo_surface_t* ink = cairo_image_surface_create(CAIRO_FORMAT_A1, bitmap.width, bitmap.height);
    const int stride = cairo_image_surface_get_stride(ink);
    unsigned char* data = cairo_image_surface_get_data(ink);
    cairo_surface_flush(ink);
    // The two row lengths may differ through padding; the smaller one keeps the copy inside both.
    // CAIRO_FORMAT_A1 packs its pixels into native-endian 32-bit words, so the bitmap must use the
    // same bit order.
    const size_t rowBytes =
        std::min(static_cast<size_t>(stride), bitmap.words.size() / bitmap.height * 4);
    for (int y = 0; y < bitmap.height && data != nullptr; ++y) {
      const auto* row = reinterpret_cast<const unsigned char*>(
          bitmap.words.data() + static_cast<size_t>(y) * bitmap.stride);
      std::copy_n(row, rowBytes, data + static_cast<ptrdiff_t>(y) * stride);
    }
    // cairo must be told that its pixels were changed directly.
    cairo_surface_mark_dirty(ink);
    // Without this pair the shift and scale would add up from page to page.
    cairo_save(cr);
    // Painted before the shift, so the white covers the margins too.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_translate(cr, kPdfMarginPoints, kPdfMarginPoints);
    cairo_scale(cr, kPdfPointsPerPixel, kPdfPointsPerPixel);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_pattern_t* mask = cairo_pattern_create_for_surface(ink);
    // Each font pixel stays a sharp square however far the page is zoomed.
    cairo_pattern_set_filter(mask, CAIRO_FILTER_NEAREST);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
    cairo_surface_destroy(ink);
    cairo_restore(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing sends the last bytes through AppendToString, so neither pdf nor the status is final
  // before this.
  cairo_surface_finish(surface);
  const bool good = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  // Output takes an empty string as a failed delivery.
  return good ? pdf : std::string();
}

std::unique_ptr<PrinterPort> MakePdfPrinter(const std::string& where) {
  return std::make_unique<PdfPrinter>(where);
}

}  // namespace qh
