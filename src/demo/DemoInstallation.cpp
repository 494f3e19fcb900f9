// Writes the demo installation: the directories, every table, the two
// protected tables, the settings with the password seeds and the help text.
//
// The table layouts are in DemoLayout.cpp (and listed in data/demo-tables.md);
// the sample data in DemoData.cpp and the table writers beside it.
#include "demo/DemoInstallation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "demo/DemoData.h"
#include "demo/DemoLayout.h"
#include "demo/DemoTableWriter.h"
#include "demo/HelpText.h"
#include "startup/Configuration.h"
#include "store/TableFileStamps.h"
#include "store/TableStore.h"

namespace qh {

namespace {

// The seeds of the suite's two table passwords (8 and 9 characters). The
// demo is the one place that knows them: it writes them into the settings
// and protects its tables with the passwords built from them.
constexpr char kSeed1[] = "Qh7kP2ma";
constexpr char kSeed2[] = "Sd4Lx9eRt";

std::string Password(const char* seed) {
  std::string password(std::char_traits<char>::length(seed) + 1, '\0');
  BuildPassword(seed, password.data());
  password.pop_back();
  return password;
}

// Rewrites a table written by the engine as a protected one.
ErrorCode Protect(const std::string& root, const char* table, const char* seed) {
  const DemoTable& layout = *FindDemoTable(table);
  std::string file = FindTableFile(root + "/" + DemoPlaceDirectory(layout.place), table);
  if (file.empty()) return EngineError::TableNotFound;
  return ProtectTableFile(file, Password(seed));
}

// The table files carry the time they were written; the demo's tables
// carry noon of today instead, so that the same today gives the same bytes.
ErrorCode FixWriteTime(EngineDate today) {
  EngineDate epoch = 0;
  if (ErrorCode error = DateEncode(1, 1, 1970, &epoch)) return error;
  SetTableWriteTime(static_cast<uint32_t>(today - epoch) * 86400u + 12u * 3600u);
  return 0;
}

ErrorCode WriteTextFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  file.close();
  return file ? 0 : EngineError::DiskFull;
}

// The settings hold the table-password seeds: readable by their owner
// alone, from the moment the file is made (and also when it was there).
ErrorCode WriteOwnerOnlyFile(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return EngineError::DiskFull;
  bool written = fchmod(fd, 0600) == 0;
  for (size_t done = 0; written && done < content.size();) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  return close(fd) == 0 && written ? 0 : EngineError::DiskFull;
}

ErrorCode MakeDirectories(const std::string& root) {
  for (DemoPlace place : {DemoPlace::Current, DemoPlace::System, DemoPlace::Codes, DemoPlace::Data,
                          DemoPlace::Rates}) {
    std::error_code error;
    std::filesystem::create_directories(root + "/" + DemoPlaceDirectory(place), error);
    if (error) return EngineError::InvalidDirectory;
  }
  return 0;
}

ErrorCode WriteEverything(const std::string& root, EngineDate today, int lines) {
  if (ErrorCode error = WriteDemoSystemTables(root)) return error;
  if (ErrorCode error = WriteDemoCodeTables(root)) return error;
  if (ErrorCode error = WriteDemoMasterTables(root, today)) return error;
  if (ErrorCode error = WriteDemoSuiteTables(root, today)) return error;
  if (ErrorCode error = WriteDemoContractTables(root, today, lines)) return error;
  // Staff records carry salaries and the organisation's data is the
  // suite's own; both are kept behind the suite's passwords.
  if (ErrorCode error = Protect(root, "STAFF", kSeed1)) return error;
  if (ErrorCode error = Protect(root, "ORGANIZE", kSeed2)) return error;
  std::string settings = std::string("[tables]\nseed1=") + kSeed1 + "\nseed2=" + kSeed2 + "\n";
  if (ErrorCode error = WriteOwnerOnlyFile(root + "/qiheng-sales.ini", settings)) return error;
  return WriteTextFile(root + "/SWHELP.DOC", DemoHelpText());
}

}  // namespace

ErrorCode WriteDemoInstallation(const std::string& dir, const DateTime& today, int lines) {
  if (ErrorCode error = MakeDirectories(dir)) return error;
  ErrorCode started = EngineInit();
  if (started != 0 && started != EngineError::AlreadyInitialized) return started;
  EngineDate day = kBlankDate;
  ErrorCode error = DateEncode(static_cast<int16_t>(today.month), static_cast<int16_t>(today.day),
                               static_cast<int16_t>(today.year), &day);
  if (error == 0) error = FixWriteTime(day);
  if (error == 0) error = WriteEverything(dir, day, lines > 0 ? lines : 0);
  SetTableWriteTime(0);
  // Leaving the engine writes back what is still to be written.
  if (started == 0) {
    const ErrorCode exited = EngineExit();
    if (error == 0) error = exited;
  }
  return error;
}

}  // namespace qh
