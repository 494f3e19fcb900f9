// Resolving DOS-style table paths to the files of a table.
#include "store/internal/TablePath.h"

#include <dirent.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <vector>

#include "store/ScratchDirectory.h"
#include "store/TableStore.h"

namespace qh {

namespace {

constexpr size_t kMaxTableName = 8;

std::map<char, std::string>& DriveMap() {
  static std::map<char, std::string> map;
  return map;
}

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperAscii(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

// The characters DOS allows in a file name: letters, digits, the marks
// below and every byte from 128 (GB2312).
bool ValidNameCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

// The table name of the last path component, without a ".DB" extension;
// empty when it is not a valid name.
std::string TableNameOf(const std::string& component) {
  std::string name = component;
  const size_t dot = name.find('.');
  if (dot != std::string::npos) {
    const std::string extension = UpperAscii(name.substr(dot + 1));
    if (extension != "DB" && !extension.empty()) return "";
    name.resize(dot);
  }
  if (name.empty() || name.size() > kMaxTableName) return "";
  for (char c : name) {
    if (!ValidNameCharacter(c)) return "";
  }
  return UpperAscii(name);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// Names in `directory` equal to `name` without regard to case, sorted.
std::vector<std::string> MatchesNoCase(const std::string& directory, const std::string& name) {
  std::vector<std::string> matches;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return matches;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) matches.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(matches.begin(), matches.end());
  return matches;
}

// The subdirectory `name` of `directory`, found without regard to case; ""
// when there is none.
std::string FindDirectory(const std::string& directory, const std::string& name) {
  if (IsDirectory(Join(directory, name))) return Join(directory, name);
  for (const std::string& match : MatchesNoCase(directory, name)) {
    if (IsDirectory(Join(directory, match))) return Join(directory, match);
  }
  return "";
}

// The files of the table resolved.name in `directory` as this engine names
// them.
void SetTableFiles(const std::string& directory, bool exists, TablePath& resolved) {
  resolved.directory = directory;
  resolved.directoryExists = exists;
  resolved.lockPath = Join(directory, resolved.name + ".LCK");
  resolved.key = Join(directory, resolved.name);
  resolved.dbPath = Join(directory, resolved.name + ".DB");
}

// The scratch table resolved.name in the instance's own directory, which
// is absolute and free of links when made, and whose files only this
// engine names (in upper case): its path is composed without a look into
// the directory.
ErrorCode ResolveScratchTable(TablePath& resolved) {
  ErrorCode failure = EngineError::InvalidDirectory;
  const std::string directory = ScratchDirectory(&failure);
  if (directory.empty()) return failure;
  resolved.scratch = true;
  SetTableFiles(directory, true, resolved);
  resolved.dbExists = IsFile(resolved.dbPath);
  return 0;
}

}  // namespace

void SetDriveMap(const std::map<char, std::string>& driveMap) {
  DriveMap().clear();
  for (const auto& [letter, directory] : driveMap) DriveMap()[UpperAscii(letter)] = directory;
}

ErrorCode ResolveTablePath(const char* path, TablePath& resolved) {
  resolved = TablePath();
  if (!path) return EngineError::InvalidTableName;
  std::string text(path);
  // DOS ignores blanks around a name typed into a field.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return EngineError::InvalidTableName;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }

  std::string directory;  // "" is the current directory
  bool onDrive = false;
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
    auto drive = DriveMap().find(UpperAscii(text[0]));
    if (drive == DriveMap().end() || drive->second.empty()) return EngineError::InvalidDirectory;
    directory = drive->second;
    onDrive = true;
    text.erase(0, 2);
  } else if (!text.empty() && text[0] == '/') {
    directory = "/";
  }

  std::vector<std::string> components;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('/', at);
    if (end == std::string::npos) end = text.size();
    components.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  const std::string name = TableNameOf(components.back());
  if (name.empty()) return EngineError::InvalidTableName;
  components.pop_back();
  resolved.name = name;
  if (directory.empty() && components.empty() && IsScratchTableName(name)) {
    return ResolveScratchTable(resolved);
  }

  bool exists = directory.empty() || IsDirectory(directory);
  // Directories below a drive's root: "..", as on DOS, goes no higher than
  // the root of its drive.
  size_t belowDrive = 0;
  for (const std::string& component : components) {
    if (component.empty() || component == ".") continue;
    if (onDrive && component == "..") {
      if (belowDrive == 0) continue;
      --belowDrive;
    } else if (onDrive) {
      ++belowDrive;
    }
    if (!exists || component == "..") {
      directory = Join(directory, component);
      if (exists) exists = IsDirectory(directory);
      continue;
    }
    std::string found = FindDirectory(directory, component);
    exists = !found.empty();
    directory = exists ? found : Join(directory, component);
  }

  if (exists) {
    char* real = realpath(directory.empty() ? "." : directory.c_str(), nullptr);
    if (real) {
      directory = real;
      free(real);
    } else {
      exists = false;
    }
  }
  SetTableFiles(directory.empty() ? "." : directory, exists, resolved);
  if (!exists) return 0;
  if (IsFile(resolved.dbPath)) {
    resolved.dbExists = true;
    return 0;
  }
  for (const std::string& match : MatchesNoCase(resolved.directory, resolved.name + ".DB")) {
    if (IsFile(Join(resolved.directory, match))) {
      resolved.dbPath = Join(resolved.directory, match);
      resolved.dbExists = true;
      break;
    }
  }
  return 0;
}

}  // namespace qh
