// The PDF printer: each print run read as the dot-matrix printer would
// read it (PrintedPages.h) and drawn with cairo, black on white, each glyph
// pixel a sharp square at any zoom, on pages that fit the widest line and
// the longest page. Most printers today cannot print raw GB2312 text; a PDF
// can go to any of them.
#pragma once
#include <memory>
#include <string>

#include "platform/Devices.h"

namespace qh {

// where: "" for one file per run in print/ of the current directory, named
// by the date and time; "|COMMAND ARGS" to give each run's PDF to a
// command's input (such as "lp -d QUEUE"); anything else a file path that
// each run writes anew. A file that cannot be written or a command that
// fails is a printer error until a retry succeeds.
std::unique_ptr<PrinterPort> MakePdfPrinter(const std::string& where);

// The PDF of a whole print stream, as MakePdfPrinter writes it; empty when
// cairo fails.
std::string RenderPrintStreamPdf(const std::string& bytes);

// Points per font pixel and the margin around the printed area, in points.
constexpr double kPdfPointsPerPixel = 0.6;
constexpr double kPdfMarginPoints = 36;

}  // namespace qh
