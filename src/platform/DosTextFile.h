// DOS text files as the suite reads and writes them (the help text, report
// files, printer output): lines end in CR LF, and a Ctrl+Z byte ends the
// file wherever it stands. The reader also takes lines ending in a bare
// line feed; the writer always ends them in CR LF.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace qh {

class DosTextReader {
 public:
  explicit DosTextReader(const std::string& path);
  ~DosTextReader();
  DosTextReader(const DosTextReader&) = delete;
  DosTextReader& operator=(const DosTextReader&) = delete;

  // False when the file could not be opened.
  bool IsOpen() const { return file_ != nullptr; }
  // The next whole line, of any length, without its line end. False when
  // nothing was left to read.
  bool ReadLine(std::string& line);
  // The next piece the way the C library's fgets reads a text file: at
  // most size - 1 bytes, up to and including the line feed (a CR LF pair
  // arrives as the line feed alone), always terminated. False when nothing
  // was left to read.
  bool ReadPiece(char* buffer, size_t size);
  // True when reading failed (a directory of that name, a failing disk)
  // rather than reaching the end.
  bool Failed() const;

 private:
  int Next();

  std::FILE* file_ = nullptr;
  bool ended_ = false;
};

class DosTextWriter {
 public:
  // Creates the file, or empties it when it exists.
  explicit DosTextWriter(const std::string& path);
  ~DosTextWriter();
  DosTextWriter(const DosTextWriter&) = delete;
  DosTextWriter& operator=(const DosTextWriter&) = delete;

  // False when the file could not be created.
  bool IsOpen() const { return file_ != nullptr; }
  // The line's bytes followed by CR LF. False once any write has failed.
  bool WriteLine(std::string_view line);
  // Bytes as they are (a page feed, a line without its end).
  bool Write(std::string_view bytes);
  // Flushes and closes the file; false when anything written was not
  // written whole. Closing again does nothing and returns the same.
  bool Close();

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace qh
