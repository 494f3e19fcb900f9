// The check of an installation without the screen (qiheng-sales --check),
// which an administrator runs after a power cut before the other subsystems
// of the suite open the shared tables: every catalogued table has an
// interrupted write finished or dropped and is then read whole; one line a
// table on standard output with its name, its records and "ok",
// "recovered" or the error.
#pragma once
#include <cstdio>

#include "platform/Settings.h"

namespace qh {

// Exit code 0 when every table is ok, 1 otherwise (a table recovered, one
// refused or missing, or the engine or the configuration not to be had).
int CheckInstallation(const Settings& settings, std::FILE* out);

}  // namespace qh
