#include "reports/ReportFiles.h"

namespace qh {

void AppendReportByte(std::string& line, unsigned char byte) {
  if (byte == '\t') {
    line.append(8, ' ');
  } else if (byte != '\r') {
    line.push_back(static_cast<char>(byte));
  }
}

bool ReadReportLine(std::FILE* file, std::string& line) {
  line.clear();
  int byte = std::getc(file);
  if (byte == EOF || EndsReportText(byte)) return false;
  while (byte != EOF && byte != '\n' && !EndsReportText(byte)) {
    AppendReportByte(line, static_cast<unsigned char>(byte));
    byte = std::getc(file);
  }
  // The end mark stays the end for the reads that follow.
  if (EndsReportText(byte)) std::ungetc(byte, file);
  return true;
}

}  // namespace qh
