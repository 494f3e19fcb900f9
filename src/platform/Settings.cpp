/*
 * Reads INI text into Settings and rewrites the window section of the same file. LoadSettings
 * passes each line with its number to SettingsReader, which remembers the current section between
 * lines and checks a value before storing it, so a rejected value leaves its field as it was.
 * SaveWindowPlace goes the other way: it takes the file's present text, builds the new text in
 * memory and hands it to WriteFileWhole only when the two differ. Both directions recognise the
 * window keys through IsWindowKey.
 */
#include "platform/Settings.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/WholeFile.h"

namespace qh {
namespace {

constexpr int kLargestScale = 16;
// No desktop reaches further than this many pixels in any direction.
constexpr int kFarthest = 100000;
// Reading accepts these keys and saving drops their old lines. A name added here also needs its
// own case in WindowKey, whose last choice is the height, and a line in WindowSection, or saving
// would lose it.
constexpr std::string_view kWindowKeys[] = {"x", "y", "width", "height", "fullscreen"};

bool IsWindowKey(std::string_view key) {
  for (std::string_view known : kWindowKeys) {
    if (key == known) return true;
  }
  return false;
}
constexpr const char* kKept = "; the default is kept";

// The result is a view into the caller's text and lives no longer than that text. The casts matter
// because isspace is undefined for negative char values, which bytes above 127 can be. A carriage
// return counts as space, so lines ending in CR LF read like the others.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// "C" or "C:" names drive C.
bool IsDriveKey(const std::string& key) {
  // The size tests come first so that key[0] and key[1] are read only when they exist.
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

  // Comments are recognised only at the start of a line; a ';' after a value belongs to the value.
  void Line(int number, std::string_view text) {
    line_ = number;
    text = Trim(text);
    if (text.empty() || text.front() == ';' || text.front() == '#') return;
    if (text.front() == '[') {
      Section(text);
      return;
    }
    // The first '=' splits the line, so a value may hold more of them: "target = |lp -o a=b" gives
    // "|lp -o a=b". Only the key is lower-cased.
    size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
      Problem("cannot read this line (expected KEY = VALUE); it is ignored");
      return;
    }
    std::string key = Lower(Trim(text.substr(0, equals)));
    std::string_view value = Trim(text.substr(equals + 1));
    // Quotes keep spaces at the ends of a value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      // One pair of quotes goes and the inside is not trimmed again. A value of "" becomes empty
      // here.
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
    // The text starts with '[', so a lone "[" fails this test. Past it there are at least two
    // characters and size() - 2 below cannot wrap around.
    if (text.back() != ']') {
      Problem("cannot read this section heading; the keys under it are ignored");
      // The raw heading is stored so that section_ is not empty; otherwise each key below would be
      // reported as standing before any section.
      section_ = std::string(text);
      sectionKnown_ = false;
      return;
    }
    section_ = Lower(Trim(text.substr(1, text.size() - 2)));
    sectionKnown_ = section_ == "display" || section_ == "printer" || section_ == "programs" ||
                    section_ == "tables" || section_ == "drives" || section_ == "window";
    if (!sectionKnown_)
      Problem("unknown section [" + section_ + "]; the keys under it are ignored");
  }

  void Setting(const std::string& key, std::string_view value) {
    if (section_ == "display" && key == "scale") {
      Scale(value);
    } else if (section_ == "window" && IsWindowKey(key)) {
      WindowKey(key, value);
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
      // Line has lower-cased the key, so "C:" arrives as "c:" and is stored under 'C'. A later
      // line for the same drive replaces the earlier one.
      char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
      if (value.empty()) {
        Problem(std::string("drive ") + drive + " needs a directory" + kKept);
      } else {
        settings_.driveMap[drive] = std::string(value);
      }
    } else if (section_ == "tables") {
      // A mistyped seed line may carry the seed in its key: no text of
      // this section is shown.
      Problem("unknown key in [tables]; it is ignored");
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
    // "0" and "16" pass; "17" is too large, "-1" has a character that is no digit, and "007" is
    // too long.
    if (!good || scale > kLargestScale) {
      Problem("scale must be a whole number from 0 (fit the desktop) to " +
              std::to_string(kLargestScale) + ", not \"" + std::string(value) + "\"" + kKept);
      return;
    }
    settings_.windowScale = scale;
  }

  // A window coordinate may be negative (a window left of the first
  // screen); sizes must be positive.
  void WindowKey(const std::string& key, std::string_view value) {
    // Each key is stored by itself. Known() needs both width and height above 0, so a position
    // alone does not make a known place.
    WindowPlace& place = settings_.windowPlace;
    if (key == "fullscreen") {
      if (value != "0" && value != "1") {
        Problem("fullscreen must be 0 or 1" + std::string(kKept));
        return;
      }
      place.fullscreen = value == "1";
      return;
    }
    int number = 0;
    // from_chars takes the longest number at the start and reports overflow or a missing number in
    // ec. "12px" gives 12 with end at the 'p', so end must be checked as well.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    const bool size = key == "width" || key == "height";
    if (ec != std::errc() || end != value.data() + value.size() || number < -kFarthest ||
        number > kFarthest || (size && number <= 0)) {
      Problem(key + " must be a whole number" + (size ? " above 0" : "") + kKept);
      return;
    }
    (key == "x"       ? place.x
     : key == "y"     ? place.y
     : key == "width" ? place.width
                      : place.height) = number;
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
    // The length is in bytes, counted after Line has removed outer spaces and quotes; a seed with
    // a space at either end must be quoted.
    if (value.size() != length) {
      Problem(key + " must be " + std::to_string(length) + " characters long" + kKept);
      return;
    }
    into = std::string(value);
  }

  void Problem(const std::string& what) {
    std::fprintf(stderr, "%s:%d: %s\n", path_.c_str(), line_, what.c_str());
  }

  // Both references must outlive the reader; LoadSettings keeps it only for its own call.
  const std::string& path_;
  Settings& settings_;
  int line_ = 0;
  // Lower-cased name of the last readable heading, or the raw text of an unreadable one; empty
  // before the first heading.
  std::string section_;
  bool sectionKnown_ = false;
};

}  // namespace

void LoadSettings(const std::string& path, Settings& settings) {
  // With an error_code the filesystem calls report failure without throwing.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  std::ifstream in(path, std::ios::binary);
  // Opening a directory as a stream can succeed on Linux and fail only on reading, so it is tested
  // for separately.
  if (!in || std::filesystem::is_directory(path, ec)) {
    std::fprintf(stderr, "%s: cannot read the settings file; using the defaults\n", path.c_str());
    return;
  }
  SettingsReader reader(path, settings);
  std::string line;
  // Blank and comment lines are counted too, so reported numbers match the file.
  for (int number = 1; std::getline(in, line); ++number) reader.Line(number, line);
}

namespace {

std::string WindowSection(const WindowPlace& place) {
  return "[window]\nx = " + std::to_string(place.x) + "\ny = " + std::to_string(place.y) +
         "\nwidth = " + std::to_string(place.width) + "\nheight = " + std::to_string(place.height) +
         "\nfullscreen = " + (place.fullscreen ? "1" : "0") + "\n";
}

// The settings text with its [window] section (heading and keys) taken
// out; the new section is put in its place, or at the end.
std::string WithWindowSection(const std::string& old, const WindowPlace& place) {
  std::istringstream in(old);
  std::string out, line;
  bool inWindow = false, written = false;
  while (std::getline(in, line)) {
    std::string_view text = Trim(line);
    if (!text.empty() && text.front() == '[') {
      inWindow = Lower(text) == "[window]";
      // Only the first [window] heading is replaced by the new section. A later one loses its
      // heading and window keys, since the reader lets later lines win and old values would
      // override the new.
      if (inWindow && !written) {
        out += WindowSection(place);
        written = true;
      }
      if (inWindow) continue;
    }
    if (inWindow) {
      const size_t equals = text.find('=');
      const std::string key =
          equals == std::string_view::npos ? "" : Lower(Trim(text.substr(0, equals)));
      // Other lines of the section stay: "; x = 3" yields the key "; x", which is no window key.
      if (IsWindowKey(key)) continue;
    }
    out += line + "\n";
  }
  if (!written) {
    if (!out.empty() && out.substr(out.size() - 2) != "\n\n") out += "\n";
    out += WindowSection(place);
  }
  return out;
}

}  // namespace

bool SaveWindowPlace(const std::string& path, const WindowPlace& place) {
  std::string old;
  mode_t mode = 0644;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    old = text.str();
    // The mask drops the file type bits from st_mode and keeps the permission bits.
    mode = info.st_mode & 07777;
  }
  const std::string text = WithWindowSection(old, place);
  // An unchanged place counts as success without touching the file.
  if (text == old) return true;
  return WriteFileWhole(path, text, mode);
}

}  // namespace qh
