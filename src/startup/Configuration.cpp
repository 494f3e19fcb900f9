// Start-up configuration: the table passwords, the three group directories
// from CONFIG and the rewrite of the catalog's grouped slots.
#include "startup/Configuration.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "platform/Machine.h"
#include "screen/MessageBox.h"
#include "store/TableCatalog.h"
#include "store/TableStore.h"
#include "store/TableWithBuffer.h"

namespace qh {

uint8_t configFailed = 0;

namespace {

constexpr int kGroups = 3;
constexpr uint16_t kDirectorySize = 25;
constexpr int kRewrittenSlots = 41;  // slots 0-40; 41 and 42 carry no digit

// Every engine call after the open goes through here: a failure is shown
// and remembered for the rest of the run.
ErrorCode Checked(ErrorCode code) {
  if (code != 0) {
    ShowError(code);
    configFailed = 1;
  }
  return code;
}

// Registers the password of one seed; an empty seed registers nothing. The
// password is a secret: it is wiped as soon as the engine has it.
void RegisterPassword(const std::string& seed) {
  if (seed.empty()) return;
  std::string password(seed.size() + 1, '\0');
  BuildPassword(seed.c_str(), password.data());
  Checked(PasswordAdd(password.c_str()));
  explicit_bzero(password.data(), password.size());
}

// Slot "<digit><name>" becomes the group's directory followed by the name.
void RewriteCatalog(const char (&directories)[kGroups][kDirectorySize]) {
  for (int slot = 0; slot < kRewrittenSlots; ++slot) {
    char* text = TableCatalog[slot];
    if (text[0] < '1' || text[0] > '3') continue;
    std::string path = std::string(directories[text[0] - '1']) + (text + 1);
    path.resize(std::min<size_t>(path.size(), kCatalogSlotSize - 1));
    std::memcpy(text, path.c_str(), path.size() + 1);
  }
}

}  // namespace

void BuildPassword(const char* seed, char* password) {
  size_t i = 0;
  for (; seed[i] != '\0'; ++i) {
    password[i] = static_cast<char>(static_cast<uint8_t>(seed[i]) + i);
  }
  password[i] = '\0';
}

namespace {

// The configuration's steps; every engine result goes to `check`, and
// `failedSoFar` says whether the run is to stop short.
void Configure(const Settings& settings, const std::function<ErrorCode(ErrorCode)>& check,
               const std::function<bool()>& failedSoFar) {
  RegisterPassword(settings.passwordSeed1);
  RegisterPassword(settings.passwordSeed2);

  TableWithBuffer config;
  check(config.Open("CONFIG"));
  if (failedSoFar()) {
    // Only after an earlier failed run in the same process can the open
    // have succeeded here; the table is not left open.
    if (config.IsOpen()) Checked(config.Close());
    return;
  }

  // A group whose field 2 cannot be read keeps an empty directory, so its
  // tables are looked for in the current directory.
  char directories[kGroups][kDirectorySize] = {};
  bool stoppedEarly = false;
  for (int group = 0; group < kGroups; ++group) {
    if (check(RecordGoto(config.Table(), group + 3)) != 0 ||
        check(RecordGet(config.Table(), config.Buffer())) != 0) {
      stoppedEarly = true;
      break;
    }
    if (check(FieldGetText(config.Buffer(), 2, kDirectorySize, directories[group])) != 0) {
      directories[group][0] = '\0';
    }
    directories[group][kDirectorySize - 1] = '\0';
  }
  if (!stoppedEarly) RewriteCatalog(directories);
  check(config.Close());
}

}  // namespace

void LoadConfiguration() {
  Configure(TheMachine().settings, Checked, [] { return configFailed != 0; });
}

ErrorCode ConfigureWithoutScreen(const Settings& settings) {
  ErrorCode first = 0;
  Configure(
      settings,
      [&first](ErrorCode code) {
        if (first == 0) first = code;
        return code;
      },
      [&first] { return first != 0; });
  return first;
}

}  // namespace qh
