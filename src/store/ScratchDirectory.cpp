// The instance's private scratch directory and the removal of those left
// by instances that are gone.
#include "store/ScratchDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include "store/EngineErrors.h"
#include "store/internal/TableLock.h"

namespace qh {

namespace {

constexpr char kInstallationBase[] = ".qiheng-scratch";
constexpr char kRuntimeBase[] = "qiheng-sales";
constexpr char kLockSuffix[] = ".lck";
constexpr int kNameAttempts = 16;

// This instance's directory and the lock that says it is running. The
// process that made it is the one to remove it: a child forked from this
// one and ending must leave it alone.
struct InstanceScratch {
  std::string directory;
  std::string lockPath;
  int lockFd = -1;
  pid_t owner = 0;
};

InstanceScratch& Instance() {
  static InstanceScratch instance;
  return instance;
}

bool g_exitHookSet = false;

// The directories under which instance directories are made, in the order
// they are tried: the installation first, so that every instance of it
// (also on other machines sharing it) sees the others' locks.
std::vector<std::string> Bases() {
  std::vector<std::string> bases;
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (!ec) bases.push_back((here / kInstallationBase).string());
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    bases.push_back((std::filesystem::path(runtime) / kRuntimeBase).string());
  }
  return bases;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() > suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::string InstanceName() {
  static std::random_device device;
  char name[32];
  std::snprintf(name, sizeof name, "%ld-%08x", static_cast<long>(getpid()),
                static_cast<unsigned>(device()));
  return name;
}

// Makes <base>/<name>.lck (locked) and then <base>/<name>/. The lock file
// comes first and is locked before the directory exists, so that a
// directory without a held lock beside it is always one that is gone.
// 0, or the errno of the step that failed (EEXIST when every name tried
// was taken).
int MakeInstance(const std::string& base, InstanceScratch& made) {
  if (mkdir(base.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = InstanceName();
    const std::string lockPath = base + "/" + name + kLockSuffix;
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    // Another start that is clearing up may have taken it for a leftover.
    if (!TryLockWholeFile(fd, true) || !SameFile(fd, lockPath)) {
      close(fd);
      continue;
    }
    const std::string directory = base + "/" + name;
    if (mkdir(directory.c_str(), 0700) != 0) {
      const int error = errno;
      unlink(lockPath.c_str());
      close(fd);
      if (error == EEXIST) continue;
      return error;
    }
    // Table paths in it are composed without resolving it again.
    char* real = realpath(directory.c_str(), nullptr);
    made.directory = real ? real : directory;
    free(real);
    made.lockPath = lockPath;
    made.lockFd = fd;
    return 0;
  }
  return EEXIST;
}

// The engine's error for a scratch directory that could not be made: a
// disk or directory the program may not write is write-protected (124),
// anything else a directory that cannot be had (114).
ErrorCode ScratchFailure(int error) {
  switch (error) {
    case EROFS:
    case EACCES:
    case EPERM:
      return EngineError::WriteProtected;
    default:
      return EngineError::InvalidDirectory;
  }
}

// Removes what a gone instance left under `base`.
void RemoveAbandonedUnder(const std::string& base) {
  DIR* dir = opendir(base.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    const std::string path = base + "/" + name;
    if (EndsWith(name, kLockSuffix)) {
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) continue;
      // A shared lock is enough to keep a starting instance from taking
      // this name while its directory goes.
      if (TryLockWholeFile(fd, false) && SameFile(fd, path)) {
        RemoveTree(path.substr(0, path.size() - (sizeof kLockSuffix - 1)));
        unlink(path.c_str());
      }
      close(fd);
      continue;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    struct stat lock;
    if (lstat((path + kLockSuffix).c_str(), &lock) != 0 && errno == ENOENT) RemoveTree(path);
  }
}

}  // namespace

std::string ScratchDirectory(ErrorCode* failure) {
  InstanceScratch& instance = Instance();
  if (!instance.directory.empty() && instance.owner == getpid()) return instance.directory;
  // A forked child makes its own.
  instance = InstanceScratch();
  // The installation's reason counts: the runtime directory is only the
  // place tried when the installation cannot be written.
  int firstError = 0;
  for (const std::string& base : Bases()) {
    const int error = MakeInstance(base, instance);
    if (error == 0) break;
    if (firstError == 0) firstError = error;
  }
  if (instance.directory.empty()) {
    if (failure) *failure = ScratchFailure(firstError);
    return "";
  }
  instance.owner = getpid();
  // A run that ends without stopping the engine (the key script ran out)
  // still takes its scratch with it.
  if (!g_exitHookSet) {
    std::atexit(RemoveScratchDirectory);
    g_exitHookSet = true;
  }
  return instance.directory;
}

std::string ScratchFilePath(const char* name) {
  if (!name || name[0] == '\0') return "";
  const std::string directory = ScratchDirectory();
  return directory.empty() ? "" : directory + "/" + name;
}

bool IsScratchTableName(const std::string& name) {
  if (name == "TMPTABLE" || name == "RLTTABLE" || name == "DELTABLE") return true;
  return name.size() == 8 && name.compare(4, 4, "TEMP") == 0;
}

void RemoveScratchDirectory() {
  InstanceScratch& instance = Instance();
  if (instance.directory.empty() || instance.owner != getpid()) return;
  RemoveTree(instance.directory);
  unlink(instance.lockPath.c_str());
  close(instance.lockFd);
  instance = InstanceScratch();
}

void RemoveAbandonedScratch() {
  for (const std::string& base : Bases()) RemoveAbandonedUnder(base);
}

}  // namespace qh
