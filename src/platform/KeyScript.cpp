/*
 * Turns a key script into a flat list of steps and then plays that list as the keyboard.
 * ParseKeyScript cuts the text into lines and ParseLine appends the steps of each, or gives a
 * message. ScriptKeySource walks the list with an index that only moves forward: WaitKey and
 * KeyReady first run the actions that stand before the next key, so a shot shows what the program
 * had drawn when it asked for input. Keys of a committed text wait in a queue that must be empty
 * before later steps run.
 */
#include "platform/KeyScript.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/Charset.h"
#include "platform/Keystrokes.h"

namespace qh {
namespace {

// More repeats than any screen needs are a typing mistake.
constexpr long kMostRepeats = 10000;

struct NamedKey {
  std::string_view name;
  BiosKey key;
};

// Each pair is the character code and the scan code; keys that type no character have code 0.
// Names are compared exactly, so "enter" is not a key.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", {13, 0x1C}},    {"Esc", {27, 0x01}},      {"Tab", {9, 0x0F}},
    {"Backspace", {8, 0x0E}}, {"Space", {32, 0x39}},    {"F1", {0, 0x3B}},
    {"F2", {0, 0x3C}},        {"F3", {0, 0x3D}},        {"F4", {0, 0x3E}},
    {"F5", {0, 0x3F}},        {"F6", {0, 0x40}},        {"F7", {0, 0x41}},
    {"F8", {0, 0x42}},        {"F9", {0, 0x43}},        {"F10", {0, 0x44}},
    {"Home", {0, 0x47}},      {"End", {0, 0x4F}},       {"PgUp", {0, 0x49}},
    {"PgDn", {0, 0x51}},      {"Up", {0, 0x48}},        {"Down", {0, 0x50}},
    {"Left", {0, 0x4B}},      {"Right", {0, 0x4D}},     {"Ins", {0, 0x52}},
    {"Del", {0, 0x53}},       {"Ctrl+Left", {0, 0x73}}, {"Ctrl+Right", {0, 0x74}},
};

// Lines whose text after the word is taken as it stands.
constexpr std::pair<std::string_view, ScriptStep::Kind> kTextCommands[] = {
    {"compose", ScriptStep::Kind::Compose},
    {"commit", ScriptStep::Kind::Commit},
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Cuts a trailing "# comment" (a '#' after a blank) off a line.
std::string_view WithoutComment(std::string_view s) {
  // Starting at 1 leaves a byte before the '#' to test. "F1 # help" becomes "F1", while a '#'
  // inside a word stays.
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '#' && IsBlank(s[i - 1])) return TrimBlanks(s.substr(0, i));
  }
  return s;
}

// Splits off the first blank-separated word.
std::string_view FirstWord(std::string_view s, std::string_view* rest) {
  // s is a copy of the caller's view, so a caller may pass the same view as s and as rest, as the
  // loops over the remaining words do.
  size_t end = 0;
  while (end < s.size() && !IsBlank(s[end])) ++end;
  *rest = TrimBlanks(s.substr(end));
  return s.substr(0, end);
}

bool ParseKeyName(std::string_view word, BiosKey* key) {
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == word) {
      *key = named.key;
      return true;
    }
  }
  // Printable ASCII without the space. Where char is signed a high byte fails the first
  // comparison, elsewhere the second. "A" gives code 65 with scan code 0x1E.
  if (word.size() == 1 && word[0] > ' ' && word[0] < 127) {
    *key = {static_cast<uint8_t>(word[0]), ScanCodeOfAscii(word[0])};
    return true;
  }
  return false;
}

// "xN" with 1 <= N <= kMostRepeats.
bool ParseRepeat(std::string_view word, long* count) {
  // Six bytes are the 'x' and five digits, so n stays below 100000 and cannot overflow before the
  // range check: "x10000" passes, "x10001" does not.
  if (word.size() < 2 || word.size() > 6 || word[0] != 'x') return false;
  long n = 0;
  for (char c : word.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > kMostRepeats) return false;
  *count = n;
  return true;
}

// A status byte: 0xHH or decimal, 0-255.
bool ParseByte(std::string_view word, uint8_t* byte) {
  int base = 10;
  // A bare "0x" is too short to count as a prefix, stays decimal and fails at the 'x'.
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    word.remove_prefix(2);
  }
  // Three digits at most keep value small (4095 in hexadecimal) until the check against 255.
  // "0x1F" gives 1 * 16 + 15 = 31.
  if (word.empty() || word.size() > 3) return false;
  int value = 0;
  for (char c : word) {
    int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : base == 16 && std::isxdigit(static_cast<unsigned char>(c))
                    ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                    : -1;
    if (digit < 0) return false;
    value = value * base + digit;
  }
  if (value > 255) return false;
  *byte = static_cast<uint8_t>(value);
  return true;
}

// A file name for DIR/NAME.png or DIR/NAME.txt: no directories, no blanks.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || IsBlank(c) || static_cast<unsigned char>(c) < ' ') return false;
  }
  return true;
}

// Reads one line into steps; a message when it cannot be read.
bool ParseLine(std::string_view raw, int number, std::vector<ScriptStep>& steps,
               std::string* problem) {
  std::string_view line = TrimBlanks(raw);
  if (line.empty() || line.front() == '#') return true;
  // The text of a text line is taken as it stands, '#' included.
  if (line.substr(0, 5) == "text " || line.substr(0, 5) == "text\t") {
    // Cut from raw and not from the trimmed line, so that blanks at the end are typed too. The 5
    // skips the word and one blank; further blanks belong to the text.
    std::string_view text = raw.substr(raw.find("text") + 5);
    std::string dropped;
    std::vector<BiosKey> keys = TextKeystrokes(text, &dropped);
    // An untypable character fails the line before any of its steps is added; in a commit line it
    // is found only when the step is played.
    if (!dropped.empty()) {
      *problem = "no keystroke for \"" + dropped + "\" in this text";
      return false;
    }
    for (BiosKey key : keys) steps.push_back({ScriptStep::Kind::Key, key, {}, {}, number});
    return true;
  }
  // The text of compose and commit is taken as it stands too.
  for (const auto& [word, kind] : kTextCommands) {
    // The index is in range: a line that starts with the word but differs from it has at least one
    // more byte.
    if (line != word && !(line.substr(0, word.size()) == word && IsBlank(line[word.size()]))) {
      continue;
    }
    const size_t end = raw.find(word) + word.size();
    // Just one blank is skipped. A bare "compose" gives an empty text, which clears the
    // composition when played.
    const std::string_view text = end < raw.size() ? raw.substr(end + 1) : std::string_view();
    if (kind == ScriptStep::Kind::Commit && text.empty()) {
      *problem = "commit needs the text the input method hands over";
      return false;
    }
    steps.push_back({kind, {}, std::string(text), {}, number});
    return true;
  }
  // Comments are cut only from here on, since the text commands above keep their '#'.
  line = WithoutComment(line);
  std::string_view rest;
  std::string_view word = FirstWord(line, &rest);
  if (word == "shot" || word == "dump") {
    if (!IsPlainName(rest)) {
      *problem = std::string(word) + " needs a plain file name (no slash, no blanks)";
      return false;
    }
    auto kind = word == "shot" ? ScriptStep::Kind::Shot : ScriptStep::Kind::Dump;
    steps.push_back({kind, {}, std::string(rest), {}, number});
    return true;
  }
  if (word == "printer") {
    ScriptStep step{ScriptStep::Kind::Printer, {}, {}, {}, number};
    while (!rest.empty()) {
      uint8_t byte = 0;
      // rest shrinks by one word each time round, which ends the loop.
      if (!ParseByte(FirstWord(rest, &rest), &byte)) {
        *problem = "printer status bytes are 0x00 to 0xFF";
        return false;
      }
      step.statuses.push_back(byte);
    }
    if (step.statuses.empty()) {
      *problem = "printer needs at least one status byte";
      return false;
    }
    steps.push_back(std::move(step));
    return true;
  }
  BiosKey key;
  if (!ParseKeyName(word, &key)) {
    *problem = "unknown key script line \"" + std::string(line) + "\"";
    return false;
  }
  // Without a repeat word the key is pressed once; "Down x3" adds three equal steps. Anything
  // after the count is refused.
  long count = 1;
  std::string_view repeat = FirstWord(rest, &rest);
  if (!repeat.empty() && (!ParseRepeat(repeat, &count) || !rest.empty())) {
    *problem =
        "after a key only a repeat count xN (1 to " + std::to_string(kMostRepeats) + ") may follow";
    return false;
  }
  for (long i = 0; i < count; ++i) steps.push_back({ScriptStep::Kind::Key, key, {}, {}, number});
  return true;
}

}  // namespace

// Reading goes on after a bad line, so one run reports them all. The steps of the good lines are
// in the list even when the result is false, so the caller must check it before playing them.
bool ParseKeyScript(std::string_view text, const std::string& fileName,
                    std::vector<ScriptStep>& steps, std::string* error) {
  bool good = true;
  int number = 0;
  while (!text.empty()) {
    ++number;
    size_t end = text.find('\n');
    // For a last line without a newline end is npos, and substr then takes all that is left.
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Scripts with CR LF line ends would otherwise carry the CR into texts and names.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string problem;
    if (ParseLine(line, number, steps, &problem)) continue;
    good = false;
    // Without an error string the messages are lost, but the result is still false.
    if (!error) continue;
    if (!error->empty()) *error += "\n";
    *error += fileName + ":" + std::to_string(number) + ": " + problem;
  }
  return good;
}

// Takes over the steps but not actions, printer or screen; these must outlive the key source.
ScriptKeySource::ScriptKeySource(std::vector<ScriptStep> steps, std::string fileName,
                                 ScriptActions* actions, SimulatedPrinter* printer,
                                 Framebuffer& screen)
    : steps_(std::move(steps)),
      fileName_(std::move(fileName)),
      actions_(actions),
      printer_(printer),
      screen_(screen) {}

void ScriptKeySource::RunActionsBeforeNextKey() {
  // A commit that queued keys ends the loop, so a shot after it waits until the program has taken
  // the whole text.
  while (committed_.empty() && next_ < steps_.size()) {
    const ScriptStep& step = steps_[next_];
    if (step.kind == ScriptStep::Kind::Key) return;
    // Moved on before the step runs, so each action is carried out once however often the program
    // polls.
    ++next_;
    switch (step.kind) {
      case ScriptStep::Kind::Key:
        break;
      case ScriptStep::Kind::Compose:
        screen_.composition = Utf8ToGb2312(step.name);
        break;
      // The characters that can be typed are queued even when others are dropped. If none can, the
      // queue stays empty and the loop goes on to the next step.
      case ScriptStep::Kind::Commit: {
        screen_.composition.clear();
        std::string dropped;
        for (BiosKey key : TextKeystrokes(step.name, &dropped)) committed_.push_back(key);
        if (!dropped.empty()) RefuseText();
        break;
      }
      case ScriptStep::Kind::Shot:
        if (actions_) actions_->Shot(step.name);
        break;
      case ScriptStep::Kind::Dump:
        if (actions_) actions_->Dump(step.name);
        break;
      case ScriptStep::Kind::Printer:
        if (printer_) printer_->SetStatusSequence(step.statuses);
        break;
    }
  }
}

BiosKey ScriptKeySource::WaitKey() {
  RunActionsBeforeNextKey();
  if (!committed_.empty()) {
    const BiosKey key = committed_.front();
    committed_.pop_front();
    return key;
  }
  // With the queue empty, the call above stops only at a key step or at the end, so this step is a
  // key.
  if (next_ < steps_.size()) return steps_[next_++].key;
  std::fprintf(stderr, "%s: the key script ran out while the program waits for a key\n",
               fileName_.c_str());
  std::exit(3);
}

bool ScriptKeySource::KeyReady() {
  // A program that polls is waiting too (a busy printer until Esc): the
  // lines before the next key are carried out now, or it would poll forever.
  RunActionsBeforeNextKey();
  // Nothing is taken here; the key stays for WaitKey.
  return !committed_.empty() || next_ < steps_.size();
}

}  // namespace qh
