// Damaged copies of real tables: bit flips, cuts, header fields and block
// links set to other values, bytes overwritten or added. Every copy is
// opened; it gives an error, or a table whose record count and record size
// are the ones its header states and which writes back and reads back
// unchanged. Each table's copies run in a child process under an alarm, so
// that a crash or a hang fails the test instead of ending it.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "store/ParadoxFileTestSupport.h"
#include "store/internal/ParadoxFile.h"

namespace qh::test {
namespace {

constexpr int kCopiesPerTable = 1000;
constexpr int kWrittenBackPerTable = 25;  // each write syncs the disk: a sample suffices
constexpr unsigned kSecondsPerTable = 60;

const std::vector<FieldSpec> kFields = {{"Number", 'A', 10}, {"Amount", 'N', 8}, {"Day", 'D', 4},
                                        {"Cnt", 'S', 2},     {"Money", '$', 8},  {"备注", 'A', 30}};

struct Seed {
  const char* name;
  uint16_t keyFields;
  size_t records;
  uint16_t blockKiB;
  uint8_t version;
  const char* password;
};

unsigned Le16(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8);
}
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return Le16(b, at) | (static_cast<uint32_t>(Le16(b, at + 2)) << 16);
}

// Header fields as (offset, width): the common header and the data header.
const std::pair<size_t, int> kHeaderFields[] = {
    {0x00, 2}, {0x02, 2}, {0x04, 1}, {0x05, 1}, {0x06, 4}, {0x0A, 2}, {0x0C, 2}, {0x0E, 2},
    {0x10, 2}, {0x1E, 2}, {0x20, 1}, {0x21, 2}, {0x23, 2}, {0x25, 4}, {0x29, 1}, {0x39, 1},
    {0x3A, 2}, {0x49, 4}, {0x51, 2}, {0x5C, 4}, {0x6A, 2}, {0x78, 2}, {0x7A, 2}, {0x7C, 2}};

class Damager {
 public:
  explicit Damager(unsigned seed) : random_(seed) {}

  // One damaged copy of `file`, and what was done to it.
  std::vector<uint8_t> Copy(const std::vector<uint8_t>& file, std::string* what) {
    std::vector<uint8_t> b = file;
    const size_t headerSize = std::min<size_t>(Le16(file, 2), file.size());
    const size_t blockSize = file[5] * 1024u;
    const size_t blocks = (file.size() - headerSize) / blockSize;
    std::ostringstream note;
    switch (Below(7)) {
      case 0: {  // bits flipped anywhere
        const size_t flips = 1 + Below(8);
        note << flips << " bit flips";
        for (size_t i = 0; i < flips; ++i)
          b[Below(b.size())] ^= static_cast<uint8_t>(1u << Below(8));
        break;
      }
      case 1: {  // bits flipped in the header
        const size_t flips = 1 + Below(4);
        note << flips << " header bit flips";
        for (size_t i = 0; i < flips; ++i)
          b[Below(headerSize)] ^= static_cast<uint8_t>(1u << Below(8));
        break;
      }
      case 2: {  // cut short
        b.resize(Below(b.size()));
        note << "cut to " << b.size();
        break;
      }
      case 3: {  // a header field set to a random or a nearby value
        const auto [at, width] = kHeaderFields[Below(std::size(kHeaderFields))];
        uint32_t value = static_cast<uint32_t>(random_());
        if (Below(2)) {
          uint32_t old = width == 1 ? b[at] : width == 2 ? Le16(b, at) : Le32(b, at);
          value = old + static_cast<uint32_t>(Below(5)) - 2u;
        }
        for (int i = 0; i < width; ++i)
          b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        note << "header field 0x" << std::hex << at << " = 0x" << value;
        break;
      }
      case 4: {  // a block's link or record offset changed
        if (blocks == 0) break;
        const size_t block = Below(blocks);
        const size_t at = headerSize + block * blockSize + 2 * Below(3);
        const unsigned value = Below(2) ? static_cast<unsigned>(Below(blocks + 3))
                                        : static_cast<unsigned>(random_() & 0xFFFF);
        b[at] = static_cast<uint8_t>(value);
        b[at + 1] = static_cast<uint8_t>(value >> 8);
        note << "block " << block + 1 << " head byte " << (at - headerSize) % blockSize << " = "
             << value;
        break;
      }
      case 5: {  // a run of random bytes
        const size_t at = Below(b.size());
        const size_t length = std::min(b.size() - at, 1 + Below(64));
        for (size_t i = 0; i < length; ++i) b[at + i] = static_cast<uint8_t>(random_());
        note << length << " random bytes at " << at;
        break;
      }
      default: {  // bytes added at the end
        const size_t added = 1 + Below(3000);
        for (size_t i = 0; i < added; ++i) b.push_back(static_cast<uint8_t>(random_()));
        note << added << " bytes added";
      }
    }
    *what = note.str();
    return b;
  }

 private:
  size_t Below(size_t n) { return n ? static_cast<size_t>(random_() % n) : 0; }
  std::mt19937 random_;
};

// Opens every damaged copy; returns what went wrong, one line per copy.
std::string OpenDamagedCopies(const TableDir& dir, const std::vector<uint8_t>& file,
                              const char* password, unsigned randomSeed) {
  Damager damager(randomSeed);
  std::ostringstream problems;
  const std::string path = dir.File("COPY.DB"), again = dir.File("AGAIN.DB");
  int writtenBack = 0;
  for (int copy = 0; copy < kCopiesPerTable; ++copy) {
    std::string what;
    const std::vector<uint8_t> bytes = damager.Copy(file, &what);
    WriteBytes(path, bytes);
    TableImage image;
    const ErrorCode e = ReadTableFile(path, {"other", password}, image);
    if (e != 0) {
      if (e != 6 && e != kTablePasswordError) problems << what << ": error " << e << "\n";
      continue;
    }
    // Opened: the header's own counts, and every record one that the file
    // holds: no sample record is all zero, so such a one was made up.
    const uint32_t counted = Le32(bytes, 6);
    size_t madeUp = 0;
    for (size_t i = 0; i < image.RecordCount(); ++i) {
      const uint8_t* record = image.Record(i);
      madeUp += std::all_of(record, record + image.recordSize, [](uint8_t b) { return b == 0; });
    }
    if (image.RecordCount() != counted || image.recordSize != Le16(bytes, 0) ||
        image.records.size() != image.RecordCount() * image.recordSize || madeUp) {
      problems << what << ": " << image.RecordCount() << " records, header says " << counted << ", "
               << madeUp << " empty\n";
      continue;
    }
    if (++writtenBack > kWrittenBackPerTable) continue;
    TableImage back;
    const ErrorCode written = WriteTableFile(again, image);
    if (written != 0 || ReadTableFile(again, {password}, back) != 0 ||
        back.records != image.records) {
      problems << what << ": opened but did not write back (" << written << ")\n";
    }
  }
  return problems.str();
}

class DamagedCopies : public ::testing::TestWithParam<Seed> {};

TEST_P(DamagedCopies, GiveAnErrorOrTheRecordsTheirHeaderCounts) {
  const Seed& seed = GetParam();
  TableDir dir;
  TableImage image = MakeImage(kFields, seed.keyFields);
  image.maxTableSizeKiB = seed.blockKiB;
  image.fileVersion = seed.version;
  image.password = seed.password;
  FillSampleRecords(image, seed.records);
  ASSERT_EQ(WriteTableFile(dir.File("SEED.DB"), image), 0);
  const std::vector<uint8_t> file = ReadBytes(dir.File("SEED.DB"));

  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeEnds[0]);
    alarm(kSecondsPerTable);
    const std::string problems = OpenDamagedCopies(dir, file, seed.password, 1234u + seed.version);
    ssize_t ignored = write(pipeEnds[1], problems.data(), problems.size());
    (void)ignored;
    _exit(problems.empty() ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the copies ended with signal " << WTERMSIG(status)
                                 << (WTERMSIG(status) == SIGALRM ? " (a hang)" : "");
  EXPECT_EQ(WEXITSTATUS(status), 0) << report;
}

void PrintTo(const Seed& seed, std::ostream* os) {
  *os << seed.name;
}

INSTANTIATE_TEST_SUITE_P(Tables, DamagedCopies,
                         ::testing::Values(Seed{"Plain", 0, 150, 1, 0x0C, ""},
                                           Seed{"Keyed", 1, 400, 2, 0x0C, ""},
                                           Seed{"Protected", 1, 200, 1, 0x0C, "secret"},
                                           Seed{"Paradox3", 0, 120, 1, 0x04, ""},
                                           Seed{"Empty", 1, 0, 2, 0x0B, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qh::test
