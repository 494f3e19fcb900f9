#include "platform/Settings.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace qh {
namespace {

constexpr int kLargestScale = 16;
constexpr const char* kKept = "; the default is kept";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// "C" or "C:" names drive C.
bool IsDriveKey(const std::string& key) {
  return (key.size() == 1 || (key.size() == 2 && key[1] == ':')) &&
         std::isalpha(static_cast<unsigned char>(key[0]));
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// One settings file being read; every problem names the file and line.
class SettingsReader {
 public:
  SettingsReader(const std::string& path, Settings& settings) : path_(path), settings_(settings) {}

  void Line(int number, std::string_view text) {
    line_ = number;
    text = Trim(text);
    if (text.empty() || text.front() == ';' || text.front() == '#') return;
    if (text.front() == '[') {
      Section(text);
      return;
    }
    size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
      Problem("cannot read this line (expected KEY = VALUE); it is ignored");
      return;
    }
    std::string key = Lower(Trim(text.substr(0, equals)));
    std::string_view value = Trim(text.substr(equals + 1));
    // Quotes keep spaces at the ends of a value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (key.empty()) {
      Problem("a value without a key; it is ignored");
    } else if (section_.empty()) {
      Problem("key \"" + key + "\" stands before any [section]; it is ignored");
    } else if (!sectionKnown_) {
      return;  // the unknown section was reported once at its heading
    } else {
      Setting(key, value);
    }
  }

 private:
  void Section(std::string_view text) {
    if (text.back() != ']') {
      Problem("cannot read this section heading; the keys under it are ignored");
      section_ = std::string(text);
      sectionKnown_ = false;
      return;
    }
    section_ = Lower(Trim(text.substr(1, text.size() - 2)));
    sectionKnown_ = section_ == "display" || section_ == "printer" || section_ == "programs" ||
                    section_ == "tables" || section_ == "drives";
    if (!sectionKnown_)
      Problem("unknown section [" + section_ + "]; the keys under it are ignored");
  }

  void Setting(const std::string& key, std::string_view value) {
    if (section_ == "display" && key == "scale") {
      Scale(value);
    } else if (section_ == "printer" && key == "target") {
      Text(key, value, settings_.printerTarget);
    } else if (section_ == "programs" && key == "calculator") {
      Text(key, value, settings_.calculatorProgram);
    } else if (section_ == "programs" && key == "calendar") {
      Text(key, value, settings_.calendarProgram);
    } else if (section_ == "tables" && key == "seed1") {
      Seed(key, value, 8, settings_.passwordSeed1);
    } else if (section_ == "tables" && key == "seed2") {
      Seed(key, value, 9, settings_.passwordSeed2);
    } else if (section_ == "drives" && IsDriveKey(key)) {
      char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
      if (value.empty()) {
        Problem(std::string("drive ") + drive + " needs a directory" + kKept);
      } else {
        settings_.driveMap[drive] = std::string(value);
      }
    } else {
      Problem("unknown key \"" + key + "\" in [" + section_ + "]; it is ignored");
    }
  }

  void Scale(std::string_view value) {
    int scale = 0;
    bool good = !value.empty() && value.size() <= 2;
    for (char c : value) {
      good = good && std::isdigit(static_cast<unsigned char>(c));
      scale = scale * 10 + (c - '0');
    }
    if (!good || scale > kLargestScale) {
      Problem("scale must be a whole number from 0 (fit the desktop) to " +
              std::to_string(kLargestScale) + ", not \"" + std::string(value) + "\"" + kKept);
      return;
    }
    settings_.windowScale = scale;
  }

  void Text(const std::string& key, std::string_view value, std::string& into) {
    if (value.empty()) {
      Problem(key + " must not be empty" + kKept);
      return;
    }
    into = std::string(value);
  }

  // A seed's value is a secret: a problem with it names only the key.
  void Seed(const std::string& key, std::string_view value, size_t length, std::string& into) {
    if (value.size() != length) {
      Problem(key + " must be " + std::to_string(length) + " characters long" + kKept);
      return;
    }
    into = std::string(value);
  }

  void Problem(const std::string& what) {
    std::fprintf(stderr, "%s:%d: %s\n", path_.c_str(), line_, what.c_str());
  }

  const std::string& path_;
  Settings& settings_;
  int line_ = 0;
  std::string section_;
  bool sectionKnown_ = false;
};

}  // namespace

void LoadSettings(const std::string& path, Settings& settings) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  std::ifstream in(path, std::ios::binary);
  if (!in || std::filesystem::is_directory(path, ec)) {
    std::fprintf(stderr, "%s: cannot read the settings file; using the defaults\n", path.c_str());
    return;
  }
  SettingsReader reader(path, settings);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) reader.Line(number, line);
}

}  // namespace qh
