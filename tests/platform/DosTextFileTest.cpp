// DOS text files: CR LF and bare LF line ends, Ctrl+Z as the end, lines of
// any length, fgets-sized pieces, and a writer whose lines read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DosTextFile.h"
#include "platform/PlatformTestSupport.h"

namespace qh::test {
namespace {

// Reads until ReadLine gives false, which happens both at the end of the text and on an error; the
// Failed check tells the two apart, so a read error cannot pass for a short file.
std::vector<std::string> ReadLines(const std::string& path) {
  DosTextReader reader(path);
  std::vector<std::string> lines;
  for (std::string line; reader.ReadLine(line);) lines.push_back(line);
  EXPECT_FALSE(reader.Failed());
  return lines;
}

// A carriage return counts as part of the line end only right before a line feed; elsewhere it
// stays in the line. The last line needs no line end, an empty file has no lines, and a Ctrl+Z
// right after a line end adds no empty line. The literal is split after \x1A because the hex
// escape would otherwise take the "d" of "dropped" as a further digit.
TEST(DosTextFileTest, LinesEndAtLineFeedsAndTheFileAtCtrlZ) {
  TempDir dir;
  const std::string path = dir.File("TEXT.DOC");
  const std::string longLine(5000, 'x');
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},
      {"one\r\n\r\nthree\r\n", {"one", "", "three"}},
      {"cr\rinside\r\n", {"cr\rinside"}},
      {"kept\r\n\x1A"
       "dropped\r\n",
       {"kept"}},
      {"cut\x1Ahere", {"cut"}},
      {longLine + "\r\nend", {longLine, "end"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    WriteFile(path, c.content);
    EXPECT_EQ(ReadLines(path), c.lines) << c.content.substr(0, 20);
  }
}

TEST(DosTextFileTest, PiecesAreCutLikeFgets) {
  TempDir dir;
  const std::string path = dir.File("TEXT.DOC");
  WriteFile(path, "abcdefg\r\nhi\r\n");
  DosTextReader reader(path);
  // Room for four characters and the NUL: "abcdefg" and its CR LF come as "abcd" and then "efg\n",
  // the line end reduced to one line feed.
  char buffer[5];
  std::vector<std::string> pieces;
  while (reader.ReadPiece(buffer, sizeof buffer)) pieces.push_back(buffer);
  EXPECT_EQ(pieces, (std::vector<std::string>{"abcd", "efg\n", "hi\n"}));
}

TEST(DosTextFileTest, MissingAndUnreadableFilesAreReported) {
  TempDir dir;
  DosTextReader missing(dir.File("NONE.DOC"));
  EXPECT_FALSE(missing.IsOpen());
  std::string line;
  // Unlike an empty file, a missing one gives no line and counts as failed.
  EXPECT_FALSE(missing.ReadLine(line));
  EXPECT_TRUE(missing.Failed());

  DosTextReader directory(dir.Path().string());
  // A directory may open for reading and fail only at the first read, so either outcome is
  // accepted here.
  if (directory.IsOpen()) {
    EXPECT_FALSE(directory.ReadLine(line));
    EXPECT_TRUE(directory.Failed());
  }
}

TEST(DosTextFileTest, WrittenLinesEndInCrLfAndReadBack) {
  TempDir dir;
  const std::string path = dir.File("OUT.TXT");
  DosTextWriter writer(path);
  ASSERT_TRUE(writer.IsOpen());
  EXPECT_TRUE(writer.WriteLine("合同"));
  EXPECT_TRUE(writer.WriteLine(""));
  // Write adds no line end, so the form feed reads back as a last, unended line.
  EXPECT_TRUE(writer.Write("\f"));
  EXPECT_TRUE(writer.Close());
  EXPECT_EQ(ReadFile(path), "合同\r\n\r\n\f");
  EXPECT_EQ(ReadLines(path), (std::vector<std::string>{"合同", "", "\f"}));

  DosTextWriter nowhere(dir.File("NO/SUCH/DIR.TXT"));
  EXPECT_FALSE(nowhere.IsOpen());
  EXPECT_FALSE(nowhere.WriteLine("x"));
  EXPECT_FALSE(nowhere.Close());
}

TEST(DosTextFileTest, AFullDiskIsReportedAtClose) {
  DosTextWriter full("/dev/full");
  ASSERT_TRUE(full.IsOpen());
  // The result is not checked: a buffered write may seem to succeed, and the error then shows only
  // when Close flushes it.
  full.WriteLine("a line that cannot be kept");
  EXPECT_FALSE(full.Close());
}

}  // namespace
}  // namespace qh::test
